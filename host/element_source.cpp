#include "host/element_source.h"

#include "host/host_callback.h"

namespace host {

// NOT WIRED YET: the element's run-time side (IVqTitleRunTime, IVqTitleVideoSource) is not part of this
// build. What this function has to do, in this order:
//   1. element::CreateElement(IID_IVqExternalTitle) (plugin/element/element_class.h); Init(grid {1, 1},
//      a HostCallBack (host/host_callback.h), TRUE, language).
//   2. SetPropertyValue for the crop margins, hFilter and vFilter (indexes by name from GetPropertyInfo);
//      put_Size(width, height); QueryInterface IVqTitleRunTime: put_Task(task), put_FramesPerSecond.
//   3. Create the host's named event, run-time Init(event name), Notify(4, 0, 0).
//   4. The source: Announced() = the callback's FrameReady count; FrameSize() = get_FrameSize;
//      Pull() = GetFrame(capacity, &w, &h, &alpha, &flag, pixels) with its result mapped to PullStatus;
//      Problem() = the element's report once it has given up.
//   5. Its destructor: Notify(0, 0, 0), Uninit, release both interfaces.
std::unique_ptr<PictureSource> StartElementSource(const ElementSettings& /*settings*/) {
    throw SourceError("this titlehost cannot drive the element yet; --synthetic runs it on a test picture");
}

}  // namespace host
