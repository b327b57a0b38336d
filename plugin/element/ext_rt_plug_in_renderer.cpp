// The web-page element's picture source: one renderer process on one frame region at a time.

#include <stdexcept>
#include <system_error>

#include "common/renderer_command_line.h"
#include "platform/com/guid.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/link/renderer_program.h"

namespace element {

HRESULT CVqTMExtRTPlugIn::LaunchRenderer() {
    std::lock_guard lock(m_lock);
    try {
        ReleaseRenderer();
        std::wstring task;
        GetTask(task);
        SIZE size{};
        GetSize(size);
        const frame::FrameGeometry geometry{size.cx,      size.cy,           m_topCrop.load(),
                                            m_bottomCrop, m_leftCrop.load(), m_rightCrop.load()};
        // A size whose region would not fit a 32-bit size is refused once per start request, like a
        // renderer that cannot be started, rather than wrapped into a wrong region.
        if (const std::string refused = frame::GeometryError(geometry); !refused.empty()) {
            m_frameSize = {0, 0};
            m_startRequested = 0;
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
            const DWORD code = platform::Win32ErrorFromErrno(error.code().value());
            return code != 0 ? HRESULT_FROM_WIN32(code) : E_FAIL;
        }
        m_regionHeader = &m_section->Header();

        HRESULT result = S_OK;
        try {
            // The renderer paints at the host's rate, so that it makes no picture the host never takes.
            m_renderer = plugin::link::StartRenderer(m_section->Name(), m_sectionSize, platform::ToUtf8(task),
                                                     m_framesPerSecond.load());
            m_restartPending.exchange(0);
        } catch (const std::system_error&) {
            result =
                ReportError(L"Error at execute " + platform::FromUtf8(frame::kRendererProgram), E_FAIL, true);
            m_regionHeader = nullptr;
            m_section.reset();
        }
        m_startRequested = 0;
        return result;
    } catch (const _com_error& error) {
        return ReportComError(error, true);
    } catch (...) {
        return ReportError(L"Unknown error at Load picture", E_FAIL, true);
    }
}

void CVqTMExtRTPlugIn::ReleaseRenderer() {
    std::lock_guard lock(m_lock);
    // The renderer goes first: it must not be left writing into a region that is gone.
    m_renderer.Terminate();
    m_regionHeader = nullptr;
    m_section.reset();
}

}  // namespace element
