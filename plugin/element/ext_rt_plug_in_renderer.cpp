// The web-page element's picture source: one renderer process on one frame region at a time, started
// again when it ends by itself.

#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "common/renderer_command_line.h"
#include "platform/com/guid.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/link/renderer_program.h"

namespace element {

namespace {

// Regions of a server or host that was killed before its renderer had opened them still have their
// names: the first launch of each process removes them. Younger ones may belong to a creator that is
// still making them.
constexpr std::chrono::seconds kAbandonedRegionAge{10};

// How long a renderer may take to dispose of its graphic before it is ended. The wait holds the picture
// source's lock (a picture asked for meanwhile waits too), so it is kept to a few periods: a page that
// answers at all answers within one.
constexpr std::chrono::milliseconds kDisposeWait{300};

void RemoveAbandonedRegionsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { plugin::link::FrameSection::RemoveAbandoned(kAbandonedRegionAge); });
}

}  // namespace

HRESULT CVqTMExtRTPlugIn::LaunchRenderer() {
    std::lock_guard lock(m_lock);
    // Taken under the lock that a stop takes too: a stop that came first has withdrawn the request, one
    // that comes later waits and then ends this renderer. A start asked for during the launch stays for
    // the next one.
    if (m_startRequested.exchange(0) == 0) return S_FALSE;
    try {
        RemoveAbandonedRegionsOnce();
        ReleaseRenderer();
        std::wstring task;
        GetTask(task);
        if (task.empty()) {
            // A renderer has nothing to show without a page and would end at once. The start request
            // waits for the next task, which makes the restart pending again.
            m_startRequested = 1;
            m_frameSize = {0, 0};
            ReportError(L"The task is empty: no renderer is started until a page is set", E_INVALIDARG, true);
            return kNoTask;
        }
        SIZE size{};
        GetSize(size);
        const frame::FrameGeometry geometry{size.cx,      size.cy,           m_topCrop.load(),
                                            m_bottomCrop, m_leftCrop.load(), m_rightCrop.load()};
        // A size whose region would not fit a 32-bit size, or that the engine cannot render, is refused
        // once per start request, like a renderer that cannot be started, rather than wrapped into a
        // wrong region or left to take gigabytes.
        if (const std::string refused = frame::RenderableError(geometry); !refused.empty()) {
            m_frameSize = {0, 0};
            return ReportError(L"The element cannot be shown: " + platform::FromUtf8(refused), E_INVALIDARG,
                               true);
        }
        m_frameSize = size;
        m_sectionName = com::GuidToString(com::NewGuid());
        m_sectionSize = frame::RegionSize(geometry);
        try {
            m_section.emplace(plugin::link::FrameSection::Create(platform::ToUtf8(m_sectionName), geometry));
        } catch (const std::system_error& error) {
            // Tried again at the next tick: the start request stays.
            m_startRequested = 1;
            const DWORD code = platform::Win32ErrorFromErrno(error.code().value());
            return code != 0 ? HRESULT_FROM_WIN32(code) : E_FAIL;
        }
        m_regionHeader = &m_section->Header();

        platform::UniqueFd actionSocket;
        try {
            // The renderer paints at the host's rate, so that it makes no picture the host never takes.
            // A run goes on where the host is: a renderer that follows one that ended makes the next
            // picture not taken.
            m_offlineRun = m_offline;
            if (m_offlineRun) m_offlineRun->first = m_offlineTaken;
            m_runsOffline = m_offlineRun.has_value();
            m_offlineAnnounced = false;
            m_renderer = plugin::link::StartRenderer(m_section->Name(), m_sectionSize, platform::ToUtf8(task),
                                                     PictureRate(), m_engine, actionSocket, m_offlineRun);
            m_channel.Attach(std::move(actionSocket));
        } catch (const std::system_error&) {
            m_regionHeader = nullptr;
            m_section.reset();
            return ReportError(L"Error at execute " + platform::FromUtf8(frame::kRendererProgram), E_FAIL,
                               true);
        }
        m_restartPacing.Started(std::chrono::steady_clock::now());
        return S_OK;
    } catch (const _com_error& error) {
        m_startRequested = 1;
        return ReportComError(error, true);
    } catch (...) {
        m_startRequested = 1;
        return ReportError(L"Unknown error at Load picture", E_FAIL, true);
    }
}

HRESULT CVqTMExtRTPlugIn::SetEngine(BSTR name) {
    const std::string engine = platform::ToUtf8(com::BstrView(name));
    if (!frame::IsRendererEngine(engine)) {
        std::wstring known;
        for (const std::string_view each : frame::kRendererEngines) known += platform::FromUtf8(each) + L", ";
        return ReportError(L"SetEngine: the renderer has no engine \"" + platform::FromUtf8(engine) +
                               L"\" (" + known + L"or an empty text for its default)",
                           E_INVALIDARG, true);
    }
    // Under the launch's lock: a launch under way keeps the engine it started with, the next one takes
    // this.
    std::lock_guard lock(m_lock);
    m_engine = engine;
    return S_OK;
}

HRESULT CVqTMExtRTPlugIn::GetEngine(BSTR* name) {
    if (name == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    *name = com::MakeBstr(platform::FromUtf8(m_engine)).release();
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

void CVqTMExtRTPlugIn::ReleaseRenderer() {
    std::lock_guard lock(m_lock);
    m_runsOffline = false;
    // A graphic is disposed of before its renderer is ended, for a bounded time: one that does not answer
    // is ended all the same.
    m_channel.Detach(m_renderer.Id() > 0 ? kDisposeWait : std::chrono::milliseconds(0));
    // The renderer goes first: it must not be left writing into a region that is gone.
    m_renderer.Terminate();
    m_regionHeader = nullptr;
    m_section.reset();
    m_restartAt.reset();
}

void CVqTMExtRTPlugIn::WatchRenderer() {
    std::lock_guard lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (const std::optional<platform::ExitStatus> ended = m_renderer.Ended()) {
        const plugin::link::RestartPacing::Decision next = m_restartPacing.Ended(*ended, now);
        m_regionHeader = nullptr;
        m_section.reset();
        m_channel.Detach(std::chrono::milliseconds(0));
        m_restartAt = now + next.pause;
        if (next.report) {
            ReportError(L"The renderer " + platform::FromUtf8(ended->Describe()) +
                            L"; it is started again in " + std::to_wstring(next.pause.count()) + L" ms",
                        E_FAIL, true);
        }
    }
    if (m_restartAt && now >= *m_restartAt) {
        m_restartAt.reset();
        m_startRequested = 1;
        m_restartPending.exchange(1);
    }
}

}  // namespace element
