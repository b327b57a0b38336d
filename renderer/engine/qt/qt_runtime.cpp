// The engine's start, loop and end on Qt WebEngine.

#include "renderer/engine/qt/qt_runtime.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>
#include <QtPlugin>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "renderer/engine/browser_view.h"
#include "renderer/engine/command_line.h"
#include "renderer/engine/qt/engine_context.h"
#include "renderer/engine/qt/qt_browser.h"
#include "renderer/engine/qt/qt_scheme.h"
#include "renderer/engine/qt/runtime_folder.h"
#include "renderer/engine/qt/windowless_platform.h"
#include "renderer/engine/qt_loop.h"
#include "renderer/engine/renderer_lines.h"
#include "renderer/engine/runtime.h"

// Region mode's platform is built in.
Q_IMPORT_PLUGIN(WindowlessPlatformPlugin)

namespace engine {

namespace qt {
namespace {
std::unique_ptr<EngineContext> g_context;

// Without a display the renderer has no output of its own: the engine's chatter is dropped.
void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

EngineContext* Context() {
    return g_context.get();
}
}  // namespace qt

namespace qt {

EngineVersions Versions() {
    return {qWebEngineChromiumVersion(), qVersion()};
}

bool Initialize(const MainArgs& args, const Settings& settings, const RefPtr<App>& app) {
    g_context = std::make_unique<qt::EngineContext>();
    g_context->settings = settings;
    g_context->app = app;

    auto commandLine = CommandLine::CreateCommandLine();
    commandLine->InitFromArgv(std::vector<std::string>(args.argv, args.argv + args.argc));
    CommandLine::SetGlobalCommandLine(commandLine);

    if (settings.noDisplay) {
        qputenv("QT_QPA_PLATFORM", qt::kWindowlessPlatform);
        if (qEnvironmentVariableIsEmpty("VITREL_VERBOSE")) qInstallMessageHandler(qt::DropMessage);
    }
    if (!qgetenv("XDG_RUNTIME_DIR").startsWith('/')) {
        // Qt wants a private runtime folder; the engine's helpers inherit it. A relative one would mean a
        // different folder in every working directory: it counts as none. One that is not private is not
        // used: Qt then falls back to a folder of its own, which it checks itself.
        const std::string folder = "/tmp/vitrel-runtime-" + std::to_string(getuid());
        if (const std::string refusal = qt::MakePrivateFolder(folder); refusal.empty())
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
        else
            std::fputs(("Vitrel: the runtime folder " + folder + " is not used: " + refusal + "\n").c_str(),
                       stderr);
    }

    // Every switch of our own command line goes on to the engine behind --webEngineArgs.
    std::vector<std::string>& texts = g_context->qtArgumentTexts;
    texts.push_back(args.argc > 0 ? args.argv[0] : "Vitrel");
    texts.emplace_back("--webEngineArgs");
    for (int k = 1; k < args.argc; ++k) texts.emplace_back(args.argv[k]);
    const bool sandboxOff = settings.noSandbox || commandLine->HasSwitch("no-sandbox");
    if (!sandboxOff && geteuid() == 0) {
        // The engine refuses to start sandboxed as root; an ordinary user keeps the sandbox.
        std::fputs("Vitrel: running as root, the browser engine's sandbox is turned off\n", stderr);
        texts.emplace_back("--no-sandbox");
    }
    // A page from a file may load what its markup names from other files, but its scripts may not read
    // them, as in a current Chrome. Qt's setting for it (LocalContentCanAccessFileUrls) cannot say that:
    // off, Qt's own loader refuses a file page every file, its scripts and pictures too. So Qt's loader
    // keeps its default and only the page processes are told that files are foreign to each other (the
    // engine applies this switch after every change of the view's settings); they then refuse file reads
    // as Chrome does: requests, frames' documents, tainted canvases, modules, workers. After the switches
    // of our own command line, it is the one the engine keeps.
    std::string blinkSettings = commandLine->GetSwitchValue("blink-settings");
    if (!blinkSettings.empty()) blinkSettings += ',';
    texts.push_back("--blink-settings=" + blinkSettings + "allowFileAccessFromFileURLs=false");
    if (settings.noDisplay && qt::WindowlessPlatformOffersOpenGl()) {
        // WebGL on the platform's software OpenGL (Qt's switch lets the engine use OpenGL beside the
        // software scene graph). The engine's compositor stays in software, so pictures still arrive as
        // images, and 2D canvases stay with the engine's own rasterizer, which is the faster on a CPU.
        texts.emplace_back("--enable-webgl-software-rendering");
        texts.emplace_back("--disable-gpu-compositing");
        texts.emplace_back("--disable-accelerated-2d-canvas");
    }
    for (std::string& text : texts) g_context->qtArguments.push_back(text.data());
    g_context->qtArguments.push_back(nullptr);
    g_context->autoplayWithoutGesture =
        commandLine->GetSwitchValue("autoplay-policy") == "no-user-gesture-required";

    if (settings.noDisplay)
        std::fputs(("Vitrel: the browser engine is " + std::string(kQtWebEngineName) + " (Qt WebEngine " +
                    QT_VERSION_STR + ", Chromium " + qWebEngineChromiumVersion() + ")\n")
                       .c_str(),
                   stderr);
    qt::RegisterSchemes(settings.schemes);
    QtWebEngineQuick::initialize();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    static int qtArgc;
    qtArgc = static_cast<int>(texts.size());
    g_context->application = std::make_unique<QGuiApplication>(qtArgc, g_context->qtArguments.data());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    g_context->qmlEngine = std::make_unique<QQmlEngine>();

    // One in-memory profile for every view: nothing is stored on disk, so renderers never share files.
    QQmlComponent profile(g_context->qmlEngine.get());
    profile.setData("import QtWebEngine\nWebEngineProfile { offTheRecord: true }", QUrl());
    g_context->profile = profile.create();
    if (g_context->profile) g_context->profile->setParent(g_context->qmlEngine.get());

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
    g_context->browsers.clear();
    g_context->qmlEngine.reset();
    g_context->schemeHandlers.clear();
    g_context->app.reset();
    g_context->application.reset();
    g_context.reset();
    CommandLine::SetGlobalCommandLine(nullptr);
}

bool CreateBrowser(const WindowInfo& windowInfo, const RefPtr<Client>& client, const std::string& url,
                   const BrowserSettings& settings) {
    if (!g_context) return false;
    if (settings.offline) {
        // Its engine gives no hold on the page's clocks: pictures would follow the wall clock.
        WriteLine(
            "Vitrel: the browser engine qtwebengine cannot make an offline run (it cannot keep the "
            "page's time apart from the wall clock): no picture is made; use --engine=chromium");
        return false;
    }
    QTimer::singleShot(0, g_context->application.get(), [windowInfo, client, url, settings] {
        if (windowInfo.windowless)
            qt::QtBrowser::CreateWindowless(client, url, settings);
        else
            qt::QtBrowser::CreateWindowed(client, url, windowInfo.windowName, settings);
    });
    return true;
}

void PostDelayedTask(std::function<void()> task, std::int64_t delayMs) {
    PostToQtLoop(g_context ? g_context->application.get() : nullptr, std::move(task), delayMs);
}

}  // namespace qt

void SetWindowText(WindowHandle window, const std::string& text) {
    if (window) static_cast<QWindow*>(window)->setTitle(QString::fromStdString(text));
}

RefPtr<BrowserView> BrowserView::GetForBrowser(const RefPtr<Browser>&) {
    // Browsers are never placed in views here.
    return nullptr;
}

}  // namespace engine
