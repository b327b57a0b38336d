// A host in a process of its own, for tests of the server's lifetime: creates one element in the Quenvar
// server, starts it on TASK, takes every picture it announces (inside FrameReady, as title engines do),
// and once the first picture has come writes the server-side state it sees into READY_FILE. Then it waits
// to be killed.
//
//   remote_host READY_FILE TASK [hang]
//
// With "hang" the host's callback never returns from its first FrameReady, as a host that hangs would.

#include <semaphore.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"

namespace {

class PullingCallBack final : public com::ComObject<PullingCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override { return S_OK; }
    HRESULT StateChanged(LONG) override { return S_OK; }
    explicit PullingCallBack(bool hang) : m_hang(hang) {}
    HRESULT FrameReady() override {
        std::unique_lock lock(m_mutex);
        if (m_video) {
            LONG width = 0, height = 0, alpha = 0, flag = 0;
            if (m_video->GetFrame(static_cast<LONG>(m_pixels.size() / 4), &width, &height, &alpha, &flag,
                                  m_pixels.data()) == 0)
                ++m_pictures;
        }
        m_changed.notify_all();
        if (m_hang) m_changed.wait(lock, [] { return false; });
        return S_OK;
    }
    void Attach(IVqTitleVideoSource* video) {
        std::lock_guard lock(m_mutex);
        m_video = video;
    }
    bool WaitForPicture() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_pictures > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    IVqTitleVideoSource* m_video = nullptr;
    std::vector<BYTE> m_pixels = std::vector<BYTE>(64 * 64 * 4);
    int m_pictures = 0;
    bool m_hang;
};

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "remote_host: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const bool hang = argc == 4 && std::string(argv[3]) == "hang";
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    com::ComPtr<IVqExternalTitle> title;
    if (const HRESULT hr = CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER,
                                            IID_IVqExternalTitle, title.PutVoid());
        FAILED(hr))
        return Fail("CoCreateInstance", hr);
    const auto callBack = com::MakeComObject<PullingCallBack>(hang);
    com::ComPtr<IVqTitleRunTime> runTime;
    com::ComPtr<IVqTitleVideoSource> video;
    if (FAILED(title->Init(SIZE{2, 2}, callBack.Get(), TRUE, 0x0409)) ||
        FAILED(title->put_Size(SIZE{64, 64})) || FAILED(title.As(runTime)) || FAILED(title.As(video)))
        return Fail("binding", E_FAIL);
    callBack->Attach(video.Get());
    const std::string eventName = "remote-host-" + std::to_string(getpid());
    // A name with our process id can only be left by an ended host that had the same id.
    sem_unlink(("/" + eventName).c_str());
    const platform::NamedEvent event = platform::NamedEvent::Create(eventName);
    if (FAILED(runTime->put_Task(com::MakeBstr(platform::FromUtf8(argv[2])).get())) ||
        FAILED(runTime->Init(com::MakeBstr(platform::FromUtf8(eventName)).get())) ||
        FAILED(runTime->Notify(4, 0, 0)))
        return Fail("starting", E_FAIL);
    // The element holds the event now: its name can go, so that a host killed later leaves nothing.
    sem_unlink(("/" + eventName).c_str());
    if (!callBack->WaitForPicture()) return Fail("waiting for a picture", E_FAIL);
    std::ofstream(argv[1]) << "ready\n";
    for (;;) pause();
}
