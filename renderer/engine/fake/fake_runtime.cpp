/*
 * Implements the engine's runtime functions without a browser: calls are recorded in one shared
 * FakeEngine, and the answers come from fields a test can set beforehand. Initialize stores the
 * app, RunMessageLoop then runs its start-up at once, and Shutdown lets the app go while the other
 * records stay readable. As the state is shared by the whole process, Reset is what keeps one
 * test's records out of the next.
 */
#include "renderer/engine/fake/fake_runtime.h"

#include "renderer/engine/browser_view.h"
#include "renderer/engine/command_line.h"

namespace engine {

namespace fake {
FakeEngine& Engine() {
    static FakeEngine engine;
    return engine;
}
void Reset() {
    // Assigning to the one object keeps references from Engine() valid, but empties the containers
    // they lead to.
    Engine() = FakeEngine{};
    // The global command line is kept outside FakeEngine, so it has to be cleared separately.
    CommandLine::SetGlobalCommandLine(nullptr);
}
}  // namespace fake

int ExecuteProcess(const MainArgs&) {
    return fake::Engine().executeProcessResult;
}

bool Initialize(const MainArgs& args, const Settings& settings, const RefPtr<App>& app) {
    auto commandLine = CommandLine::CreateCommandLine();
    commandLine->InitFromArgv(std::vector<std::string>(args.argv, args.argv + args.argc));
    CommandLine::SetGlobalCommandLine(commandLine);
    fake::Engine().initializedWith = settings;
    fake::Engine().app = app;
    return true;
}

// The loop runs the context's start-up and returns: there are no events to wait for.
void RunMessageLoop() {
    fake::Engine().loopRan = true;
    if (auto& app = fake::Engine().app)
        if (auto handler = app->GetBrowserProcessHandler()) handler->OnContextInitialized();
}

// Only counts the call; RunMessageLoop returns by itself and needs no quitting.
void QuitMessageLoop() {
    ++fake::Engine().quitCalls;
}

bool EngineAvailable(EngineKind kind) {
    return kind == EngineKind::QtWebEngine || fake::Engine().chromiumAvailable;
}

EngineVersions GetEngineVersions(EngineKind kind) {
    return kind == EngineKind::Chromium ? fake::Engine().chromiumVersions : fake::Engine().qtVersions;
}

void Shutdown() {
    fake::Engine().shutDown = true;
    fake::Engine().app.reset();
}

bool CreateBrowser(const WindowInfo& windowInfo, const RefPtr<Client>& client, const std::string& url,
                   const BrowserSettings& settings) {
    // No browser object is made and the client isn't told of one: a test that needs OnAfterCreated
    // has to call it itself.
    fake::Engine().browsers.push_back({windowInfo, client, url, settings});
    return true;
}

void PostDelayedTask(std::function<void()> task, std::int64_t delayMs) {
    fake::Engine().delayedTasks.push_back({std::move(task), delayMs});
}

void ExitProcess(int code) {
    throw fake::ProcessExit{code};
}

// A window handle is taken to point to a std::string that receives the title, so a test must pass
// such a pointer or null.
void SetWindowText(WindowHandle window, const std::string& text) {
    if (window) *static_cast<std::string*>(window) = text;
}

RefPtr<BrowserView> BrowserView::GetForBrowser(const RefPtr<Browser>&) {
    return nullptr;
}

// No request is started and the caller gets null. The request and its client are stored at the
// same index of two lists, so a test can pair them and play the answer.
RefPtr<URLRequest> URLRequest::Create(const RefPtr<Request>& request,
                                      const RefPtr<URLRequestClient>& client) {
    fake::Engine().requests.push_back(request);
    fake::Engine().requestClients.push_back(client);
    return nullptr;
}

void SetSchemeHandler(const std::string& scheme, SchemeHandler handler) {
    fake::Engine().schemeHandlers[scheme] = std::move(handler);
}

}  // namespace engine
