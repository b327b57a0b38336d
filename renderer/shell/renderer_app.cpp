/*
 * Starts either a browser window or, when a region name is given, a windowless page that draws
 * into memory shared with the plug-in. The region path checks the shared memory step by step and
 * stops with one report line at the first thing wrong, before a browser exists. It then picks a
 * plain page or a graphic, ties the action runner, the awaited answers and the recovery together
 * in one client, and creates the browser last. Actions are read from a descriptor and passed to
 * the runner as tasks, so the runner is not called from the reader directly.
 */
#include "renderer/shell/renderer_app.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>

#include "common/frame_region.h"
#include "common/renderer_command_line.h"
#include "renderer/engine/command_line.h"
#include "renderer/engine/runtime.h"
#include "renderer/engine/scheme.h"
#include "renderer/engine/url_request.h"
#include "renderer/graphic/graphic_document.h"
#include "renderer/graphic/graphic_folder.h"
#include "renderer/graphic/graphic_manifest.h"
#include "renderer/graphic/graphic_page.h"
#include "renderer/output/frame_render_handler.h"
#include "renderer/shell/action_answers.h"
#include "renderer/shell/action_runner.h"
#include "renderer/shell/awaited_answers.h"
#include "renderer/shell/console_answers.h"
#include "renderer/shell/frame_rate.h"
#include "renderer/shell/load_error_reporter.h"
#include "renderer/shell/load_handlers.h"
#include "renderer/shell/offline_switch.h"
#include "renderer/shell/page_handler.h"
#include "renderer/shell/page_recovery.h"
#include "renderer/shell/plain_page.h"
#include "renderer/shell/prefetch_client.h"
#include "renderer/shell/region_client.h"
#include "renderer/shell/report_line.h"
#include "renderer/shell/start_page.h"

namespace renderer {

engine::RefPtr<engine::Client> RendererApp::GetDefaultClient() {
    return PageHandler::Current();
}

void RendererApp::OnContextInitialized() {
    const engine::RefPtr<engine::CommandLine> commandLine = engine::CommandLine::GetGlobalCommandLine();
    const engine::BrowserSettings settings;
    engine::WindowInfo windowInfo;

    m_regionName = commandLine->GetSwitchValue("regionname");
    if (!m_regionName.empty()) {
        const std::string url = commandLine->GetSwitchValue("url");
        // A region without an address has nothing to show, so the process ends with exit code 0
        // and no report.
        if (url.empty()) engine::ExitProcess(0);
        m_regionSize = frame::ParseAtoi(commandLine->GetSwitchValue("fifo-size"));
        // Set before AttachToRegion, which reads it to choose how a graphic is rendered and to set
        // up the runner and the browser.
        m_offline = OfflineRunOf(*commandLine);
        AttachToRegion(url, HostFrameRate(*commandLine).value_or(engine::kDefaultWindowlessFrameRate));
        return;
    }

    // Made before the start page, which is built with the handler's secret.
    auto pageHandler = std::make_shared<PageHandler>(commandLine->HasSwitch("use-views"));
    windowInfo.SetAsPopup(nullptr, "Marrowind");
    engine::CreateBrowser(windowInfo, pageHandler, StartPage(pageHandler->OpenSecret()), settings);
}

namespace {

// Only the element starts us with a socket for standard input, and it opens the stream with "begin".
bool IsSocket(int fd) {
    // The word struct is needed, since stat is also the name of a function. A negative descriptor
    // is turned down before fstat sees it.
    struct stat status {};
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Gives the commonest failure plain words and leaves the others to the system's own message.
std::string Describe(const std::system_error& error) {
    return error.code() == std::errc::no_such_file_or_directory ? "it does not exist"
                                                                : error.code().message();
}

}  // namespace

void RendererApp::AttachToRegion(const std::string& url, double frameRate) {
    // A region that cannot be used leaves the process idle (the plug-in sees no pictures) after one line
    // that says why.
    const auto refuse = [this](const std::string& reason) {
        ReportLine("cannot use the frame region " + m_regionName + ": " + reason);
    };
    try {
        m_mapping.emplace(platform::SharedMemory::Open(m_regionName));
    } catch (const std::system_error& error) {
        refuse(Describe(error));
        return;
    }
    try {
        // Maps the number of bytes the host gave in fifo-size. The report below uses the same
        // cast, so it names the size that was really asked for.
        m_view = platform::MappedView(*m_mapping, static_cast<std::uint32_t>(m_regionSize));
    } catch (const std::system_error& error) {
        refuse(std::to_string(static_cast<std::uint32_t>(m_regionSize)) + " bytes of its " +
               std::to_string(m_mapping->Size()) + " cannot be mapped: " + error.code().message());
        return;
    }
    // Has to come before the copy below, which would otherwise read past the end of a short
    // mapping.
    if (m_view.Length() < frame::kHeaderSize) {
        refuse("its " + std::to_string(m_view.Length()) + " mapped bytes do not hold the " +
               std::to_string(frame::kHeaderSize) + "-byte header");
        return;
    }
    // The header lives in memory the plug-in writes: judge one copy of it.
    frame::FrameHeader header;
    // The checks and sizes in this method use this copy, so a write by the plug-in in the meantime
    // cannot make a size differ from the one that was checked.
    std::memcpy(&header, m_view.Data(), sizeof header);
    const frame::FrameGeometry geometry = frame::ReadGeometry(header);
    if (header.headerSize != frame::kHeaderSize) {
        refuse("its header gives a header size of " + std::to_string(header.headerSize) + ", not " +
               std::to_string(frame::kHeaderSize));
        return;
    }
    if (const std::string error = frame::GeometryError(geometry); !error.empty()) {
        refuse("its header is wrong: " + error);
        return;
    }
    // Each side is widened before the multiplication. A 50000 x 50000 picture has 2,500,000,000
    // pixels, more than a 32-bit int can hold, even before the bytes per pixel are counted.
    const std::size_t needed = frame::kHeaderSize + static_cast<std::size_t>(geometry.width) *
                                                        static_cast<std::size_t>(geometry.height) *
                                                        frame::kBytesPerPixel;
    if (m_view.Length() < needed) {
        refuse("its " + std::to_string(m_view.Length()) + " mapped bytes do not hold a " +
               std::to_string(geometry.width) + " x " + std::to_string(geometry.height) + " picture (" +
               std::to_string(needed) + " bytes)");
        return;
    }

    engine::WindowInfo windowInfo;
    windowInfo.width = header.width;
    windowInfo.height = header.height;
    windowInfo.SetAsWindowless(nullptr);

    // The lock is optional: when it cannot be opened, the render handler gets a null pointer and
    // the picture is still set up.
    m_frameLock = platform::InterprocessMutex::TryOpen(frame::FrameLockName(m_regionName));
    // Both are open, and each region is made for one renderer alone: their names have done their job.
    // Taken now, they cannot be left in /dev/shm when the server is killed before it takes them itself
    // (this renderer is then killed with it).
    platform::UnlinkSharedMemory(m_regionName);
    if (m_frameLock) platform::UnlinkSharedMemory(frame::FrameLockName(m_regionName));
    // The handler gets bare pointers into m_view and m_frameLock, so both members must stay in
    // place for as long as it draws.
    auto renderHandler = std::make_shared<FrameRenderHandler>(m_view.Data(), m_view.Length(),
                                                              m_frameLock ? &*m_frameLock : nullptr);
    // A graphic is shown in a document of ours, served with the graphic's folder on a scheme of ours; a
    // manifest that cannot be shown leaves the picture empty after one line.
    SetAnswerSocket(m_actionFd);
    // Shared by the page kind, the runner and the console handler: a call registered by the first
    // is settled by what the last one hears.
    const auto answers = std::make_shared<AwaitedAnswers>();
    std::string pageUrl = url;
    std::unique_ptr<PageKind> kind;
    if (const std::optional<std::filesystem::path> manifestPath = ManifestPath(url)) {
        // Holds either the manifest or the reason it cannot be used. A rendering problem is
        // written into the same variant, so the one branch below handles both; that assignment
        // ends the manifest, and the pointer to it must not be used afterwards.
        std::variant<GraphicManifest, std::string> read = ReadManifest(*manifestPath);
        if (const auto* manifest = std::get_if<GraphicManifest>(&read))
            if (std::string problem = RenderingProblem(*manifest, *manifestPath, m_offline.has_value());
                !problem.empty())
                read = std::move(problem);
        if (const auto* problem = std::get_if<std::string>(&read)) {
            const std::string why = "cannot show the graphic: " + *problem;
            ReportPageLine(why);
            // Kept in a member because ReadActions holds its runner only weakly; a local one would
            // be gone on return and the host's actions would get no refusal. It is told to refuse
            // before reading starts, and no browser is created on this path.
            m_pagelessRunner = std::make_shared<ActionRunner>(nullptr, answers, false);
            m_pagelessRunner->RefuseAll(why);
            ReadActions(m_pagelessRunner);
            return;
        }
        const GraphicManifest& manifest = std::get<GraphicManifest>(read);
        // Registered before the browser is created, since the first load already asks this scheme
        // for the document. The handler owns its folder, so it does not depend on the local
        // manifest.
        engine::SetSchemeHandler(
            std::string(kGraphicScheme),
            [folder = GraphicFolder(manifest.folder, GraphicDocument(manifest.main))](
                const std::string& path, const std::string& method) { return folder.Serve(path, method); });
        // Offline, a graphic that can be driven to each picture's time is.
        const GraphicRendering rendering =
            m_offline && manifest.nonRealTime ? GraphicRendering::NonRealTime : GraphicRendering::RealTime;
        kind = std::make_unique<GraphicPage>(answers, DefaultData(manifest.schema), header.width,
                                             header.height, frameRate, rendering);
        // From here on the page's address differs from the host's: recovery reloads this document,
        // and the prefetch below is skipped.
        pageUrl = kGraphicDocumentUrl;
    } else {
        kind = std::make_unique<PlainPage>(answers);
    }
    auto actionRunner = std::make_shared<ActionRunner>(std::move(kind), answers, IsSocket(m_actionFd));
    auto loadHandlers = std::make_shared<LoadHandlers>(std::vector<engine::RefPtr<engine::LoadHandler>>{
        std::make_shared<LoadErrorReporter>(), actionRunner});
    auto recovery = std::make_shared<PageRecovery>(pageUrl, m_pageMemoryLimitMiB);
    // The runner is held weakly, so recovery does not keep it alive; once it is gone, a lost page
    // is simply not passed on.
    recovery->SetOnPageLost([weakRunner = std::weak_ptr<ActionRunner>(actionRunner)] {
        if (auto runner = weakRunner.lock()) runner->PageLost();
    });
    // Set before ReadActions, so no action reaches the runner before it knows whether the run is
    // offline.
    actionRunner->SetOffline(m_offline);
    auto client = std::make_shared<RegionClient>(renderHandler, loadHandlers, recovery,
                                                 std::make_shared<ConsoleAnswers>(answers), actionRunner);
    ReadActions(actionRunner);

    // True for a plain page only. A graphic's url names its manifest, and its document comes from
    // the scheme handler, so there is nothing to fetch.
    if (pageUrl == url) {
        auto request = engine::Request::Create();
        request->SetURL(url);
        request->SetMethod("GET");
        request->SetFlags(engine::kUrlRequestFlagAllowStoredCredentials);
        engine::URLRequest::Create(request, std::make_shared<PrefetchClient>());
    }

    // A failed load leaves the picture transparent; the load error reporter says what failed.
    engine::BrowserSettings settings;
    settings.engineErrorPages = false;
    settings.windowlessFrameRate = frameRate;
    settings.offline = m_offline;
    engine::CreateBrowser(windowInfo, client, pageUrl, settings);
}

void RendererApp::ReadActions(const std::shared_ptr<ActionRunner>& runner) {
    if (m_actionFd < 0) return;
    // Everything the reader finds is handled on the UI thread, in the order it was read.
    std::weak_ptr<ActionRunner> weakRunner = runner;
    // Each sink only posts a task with no delay. Going through the same queue keeps the end of the
    // stream behind the actions that were read before it.
    ActionReader::Sinks sinks;
    sinks.action = [weakRunner](Action action) {
        engine::PostDelayedTask(
            [weakRunner, action = std::move(action)]() mutable {
                if (auto alive = weakRunner.lock()) alive->Receive(std::move(action));
            },
            0);
    };
    // Needs no runner: a refused message is answered straight from its own id and verb, even when
    // the runner has gone.
    sinks.refused = [](Refusal refusal) {
        engine::PostDelayedTask(
            [refusal = std::move(refusal)] {
                Answer(
                    frame::MakeAnswer(refusal.id, refusal.verb, frame::AnswerStatus::Refused, refusal.why));
            },
            0);
    };
    sinks.ended = [weakRunner] {
        engine::PostDelayedTask(
            [weakRunner] {
                if (auto alive = weakRunner.lock()) alive->StreamEnded();
            },
            0);
    };
    sinks.problem = [](std::string problem) {
        engine::PostDelayedTask([problem = OneLine(problem)] { ReportLine(problem); }, 0);
    };
    // A reader that cannot start costs only the actions: the failure is reported and the caller
    // carries on, so a page is still shown.
    try {
        m_actionReader = std::make_unique<ActionReader>(m_actionFd, std::move(sinks));
    } catch (const std::system_error& error) {
        ReportLine(std::string("cannot read actions: ") + error.what());
    }
}

}  // namespace renderer
