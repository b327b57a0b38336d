// A stand-in for the plug-in server: one element put on air the way a host does it, with the renderer
// that QUENVAR_RENDERER names. It prints "painted" once the renderer has painted, then waits to be killed.
//   fake_server TASK

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/kernel/named_event.h"
#include "plugin/element/element_class.h"
#include "plugin/element/host_interfaces.h"

namespace {

class CallBack final : public com::ComObject<CallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override { return S_OK; }
    HRESULT StateChanged(LONG) override { return S_OK; }
    // The first call announces the launch, the second the first picture.
    HRESULT FrameReady() override {
        if (++m_calls == 2) {
            std::puts("painted");
            std::fflush(stdout);
        }
        return S_OK;
    }

private:
    std::atomic<int> m_calls{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string eventName = "quenvar-fake-server-" + std::to_string(getpid());
    platform::NamedEvent event = platform::NamedEvent::Create(eventName);

    com::ComPtr<IVqExternalTitle> title;
    if (FAILED(element::CreateElement(IID_IVqExternalTitle, title.PutVoid()))) return 3;
    const com::ComPtr<CallBack> callBack = com::MakeComObject<CallBack>();
    com::ComPtr<IVqTitleRunTime> runTime;
    if (FAILED(title->Init(SIZE{2, 2}, callBack.Get(), TRUE, 0x0409)) || FAILED(title.As(runTime))) return 4;
    const std::wstring task(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    runTime->put_Task(com::MakeBstr(task).get());
    title->put_Size(SIZE{64, 40});
    if (FAILED(runTime->Init(com::MakeBstr(std::wstring(eventName.begin(), eventName.end())).get())))
        return 5;
    // Held by the element from here on, as titlehost does it: a killed server leaves no name behind.
    event.RemoveName();
    runTime->Notify(4, 0, 0);
    for (;;) pause();
}
