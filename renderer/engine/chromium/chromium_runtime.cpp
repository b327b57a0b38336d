// The engine's start, loop and end on the Chromium headless shell: the loop is Qt's (timers, the
// protocol's socket, background requests), the engine is the shell, our child.

#include "renderer/engine/chromium/chromium_runtime.h"

#include <unistd.h>

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "renderer/engine/chromium/chromium_browser.h"
#include "renderer/engine/chromium/chromium_context.h"
#include "renderer/engine/command_line.h"
#include "renderer/engine/qt_loop.h"
#include "renderer/engine/renderer_lines.h"

namespace engine::chromium {

namespace {

std::unique_ptr<EngineContext> g_context;
bool g_shuttingDown = false;

// A line about the page (renderer_lines.h).
void Say(const std::string& text) {
    WriteLine("Vitrel: " + text);
}

// A note about the renderer itself, for its standard error.
void Note(const std::string& text) {
    std::fputs(("Vitrel: " + text + "\n").c_str(), stderr);
}

// The renderer's own switches; every other one goes on to the engine.
bool IsOwnSwitch(const std::string& argument) {
    for (const char* own : {"--regionname=", "--url=", "--fifo-size=", "--frame-rate=", "--engine=",
                            "--page-memory-limit=", "--offline="})
        if (argument.starts_with(own)) return true;
    return false;
}

void OnShellEvent(const std::string& method, const nlohmann::json& params, const std::string& sessionId) {
    if (!g_context) return;
    if (method.empty()) {
        // The shell has gone (killed, or crashed): nothing can be drawn any more. The renderer ends, and
        // the element starts a new one, as for any renderer that ends.
        if (g_shuttingDown) return;
        const std::optional<platform::ExitStatus> status = g_context->shell.process.Ended();
        Say("the browser engine (" + g_context->version + ") has ended" +
            (status ? " (it " + status->Describe() + ")" : std::string()) + "; the renderer ends too");
        ExitProcess(1);
    }
    if (sessionId.empty()) {
        const std::string target = params.value("targetId", std::string());
        if (method == "Target.targetCrashed") {
            for (const RefPtr<ChromiumBrowser>& browser : g_context->browsers)
                if (browser->TargetId() == target)
                    RefPtr<ChromiumBrowser>(browser)->OnProcessEnded(params.value("status", std::string()),
                                                                     params.value("errorCode", 0));
        } else if (method == "Target.targetCreated") {
            // A page a page opened (a popup): nobody would see it, and it would cost as much as the page.
            const nlohmann::json& info = params.value("targetInfo", nlohmann::json::object());
            const std::string opener = info.value("openerId", std::string());
            for (const RefPtr<ChromiumBrowser>& browser : g_context->browsers)
                if (!opener.empty() && browser->TargetId() == opener)
                    g_context->connection->Send("Target.closeTarget",
                                                {{"targetId", info.value("targetId", "")}});
        }
        return;
    }
    for (const RefPtr<ChromiumBrowser>& browser : g_context->browsers) {
        if (browser->SessionId() != sessionId) continue;
        // The browser may be let go while it handles its event.
        const RefPtr<ChromiumBrowser> keep = browser;
        keep->OnEvent(method, params);
        return;
    }
}

// A page's console event that no browser wants is not worth reading: a page may write thousands a
// second. The shell writes the method first.
bool PassOver(std::string_view text) {
    constexpr std::string_view kConsoleEvent = R"({"method":"Runtime.consoleAPICalled")";
    if (!text.starts_with(kConsoleEvent)) return false;
    for (const RefPtr<ChromiumBrowser>& browser : g_context->browsers)
        if (browser->WantsConsole(text)) return false;
    return true;
}

}  // namespace

EngineContext* Context() {
    return g_context.get();
}

bool Available() {
    return FindShellProgram().has_value();
}

EngineVersions Versions() {
    const std::optional<std::string> program = FindShellProgram();
    return {program ? ShellVersion(*program).value_or(std::string()) : std::string(), std::string()};
}

bool Initialize(const MainArgs& args, const Settings& settings, const RefPtr<App>& app) {
    const std::optional<std::string> program = FindShellProgram();
    if (!program) {
        Say(std::string("the browser engine chromium needs ") + kShellProgramName +
            ", which is not installed");
        return false;
    }
    g_context = std::make_unique<EngineContext>();
    g_shuttingDown = false;
    g_context->settings = settings;
    g_context->app = app;

    auto commandLine = CommandLine::CreateCommandLine();
    commandLine->InitFromArgv(std::vector<std::string>(args.argv, args.argv + args.argc));
    CommandLine::SetGlobalCommandLine(commandLine);

    ShellOptions options;
    options.program = *program;
    options.verbose = std::getenv("VITREL_VERBOSE") != nullptr && *std::getenv("VITREL_VERBOSE") != '\0';
    options.noSandbox = settings.noSandbox || commandLine->HasSwitch("no-sandbox");
    if (!options.noSandbox && geteuid() == 0) {
        // The engine refuses to start sandboxed as root; an ordinary user keeps the sandbox.
        Note("running as root, the browser engine's sandbox is turned off");
        options.noSandbox = true;
    }
    for (int k = 1; k < args.argc; ++k) {
        const std::string argument = args.argv[k];
        if (argument.starts_with("--") && argument != "--no-sandbox" && !IsOwnSwitch(argument))
            options.engineSwitches.push_back(argument);
    }

    // Our schemes' files are read from the file server, whose port the shell must know from its start.
    if (!settings.schemes.empty()) {
        try {
            g_context->fileServer = std::make_unique<FileServer>();
            options.engineSwitches.push_back(g_context->fileServer->ShellSwitch());
        } catch (const std::system_error& error) {
            Note(
                std::string("the files of graphics are sent whole, up to 64 MiB each: the file server cannot "
                            "start (") +
                error.what() + ")");
        }
    }

    g_context->argumentTexts.push_back(args.argc > 0 ? args.argv[0] : "Vitrel");
    for (std::string& text : g_context->argumentTexts) g_context->arguments.push_back(text.data());
    g_context->arguments.push_back(nullptr);
    static int argc;
    argc = 1;
    g_context->application = std::make_unique<QCoreApplication>(argc, g_context->arguments.data());

    try {
        g_context->shell = StartShell(options);
    } catch (const std::system_error& error) {
        Say("cannot start the browser engine " + *program + ": " + error.code().message());
        g_context.reset();
        return false;
    }
    g_context->version = "Chromium";
    const int protocol = g_context->shell.protocol.Get();
    g_context->connection = std::make_unique<DevToolsConnection>(platform::UniqueFd(dup(protocol)),
                                                                 std::move(g_context->shell.protocol));
    g_context->connection->SetEventHandler(OnShellEvent);
    g_context->connection->SetPassOver(PassOver);
    g_context->schemeRequests = std::make_unique<SchemeRequests>(
        *g_context->connection, g_context->schemeHandlers, g_context->fileServer.get());
    // The ends of page processes are told with their signal, and pages a page opens are seen.
    g_context->connection->Send("Target.setDiscoverTargets", {{"discover", true}});
    g_context->connection->Send("Browser.getVersion", nlohmann::json::object(), {},
                                [](const nlohmann::json& result, const std::string&) {
                                    if (!g_context) return;
                                    g_context->version = result.value("product", std::string("Chromium"));
                                    Note("the browser engine is " + std::string(kChromiumName) + " (" +
                                         g_context->version + ", Debian's headless shell)");
                                });

    TellContextInitialized(g_context->application.get(), app);
    return true;
}

void RunMessageLoop() {
    RunQtLoop(g_context ? g_context->application.get() : nullptr);
}

void QuitMessageLoop() {
    QuitQtLoop(g_context ? g_context->application.get() : nullptr);
}

void Shutdown() {
    if (!g_context) return;
    g_shuttingDown = true;
    g_context->browsers.clear();
    g_context->connection.reset();
    // After the connection that answers through them; the file server's thread ends here.
    g_context->schemeRequests.reset();
    g_context->fileServer.reset();
    g_context->shell.process.Terminate();
    g_context->schemeHandlers.clear();
    g_context->app.reset();
    g_context->application.reset();
    g_context.reset();
    CommandLine::SetGlobalCommandLine(nullptr);
}

bool CreateBrowser(const WindowInfo& windowInfo, const RefPtr<Client>& client, const std::string& url,
                   const BrowserSettings& settings) {
    if (!g_context) return false;
    if (!windowInfo.windowless) {
        Say("the browser engine chromium draws no windows: start the renderer with --engine=qtwebengine");
        return false;
    }
    QTimer::singleShot(0, g_context->application.get(), [windowInfo, client, url, settings] {
        if (!g_context || !g_context->connection) return;
        Rect view{0, 0, windowInfo.width, windowInfo.height};
        if (auto renderHandler = client ? client->GetRenderHandler() : nullptr)
            renderHandler->GetViewRect(nullptr, view);
        if (view.width <= 0 || view.height <= 0) return;
        auto browser = std::make_shared<ChromiumBrowser>(client, *g_context->connection, settings, view.width,
                                                         view.height, g_context->settings.schemes);
        g_context->browsers.push_back(browser);
        browser->Start(url);
        if (auto lifeSpan = client->GetLifeSpanHandler()) lifeSpan->OnAfterCreated(browser);
    });
    return true;
}

void PostDelayedTask(std::function<void()> task, std::int64_t delayMs) {
    PostToQtLoop(g_context ? g_context->application.get() : nullptr, std::move(task), delayMs);
}

void SetSchemeHandler(const std::string& scheme, SchemeHandler handler) {
    if (g_context) g_context->schemeHandlers[scheme] = std::move(handler);
}

}  // namespace engine::chromium
