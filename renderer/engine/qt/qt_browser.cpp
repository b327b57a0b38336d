#include "renderer/engine/qt/qt_browser.h"

#include <signal.h>

#include <QColor>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickRenderTarget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <utility>

#include "renderer/engine/console_budget.h"
#include "renderer/engine/qt/engine_context.h"
#include "renderer/engine/qt/engine_frame.h"
#include "renderer/engine/qt/page_clock.h"
#include "renderer/engine/qt_address.h"
#include "renderer/engine/runtime.h"
#include "renderer/pacing/display_frames.h"
#include "renderer/pacing/tick_wait.h"

namespace engine::qt {

namespace {

// Status, domain and popup handling live on the QML side because the view's C++ class is not public.
constexpr char kViewQml[] = R"QML(
import QtQuick
import QtWebEngine
WebEngineView {
    settings.playbackRequiresUserGesture: !autoplayWithoutGesture
    settings.errorPageEnabled: engineErrorPages
    onTitleChanged: events.titleChanged(title)
    // A failure is told before the end of its load, as the port has it.
    onLoadingChanged: function(info) {
        if (info.status === WebEngineView.LoadFailedStatus)
            events.loadFailed(info.errorDomain === httpStatusCodeDomain ? 1 : 0,
                              info.errorCode, info.errorString, info.url.toString())
        if (info.status === WebEngineView.LoadStartedStatus)
            events.loadStarted()
        else
            events.loadEnded()
    }
    onJavaScriptConsoleMessage: function(level, message, lineNumber, sourceID) {
        if (firstFrameMark && message === firstFrameMark) events.firstFrame()
        else events.consoleMessage(level, message, lineNumber, sourceID)
    }
    onRenderProcessTerminated: function(status, exitCode) { events.processEnded(status, exitCode) }
    onNavigationRequested: function(request) {
        if (request.isMainFrame && !events.navigationGoesAhead(request.url.toString(), request.navigationType))
            request.reject()
    }
    onNewWindowRequested: function(request) {
        const view = events.popupView(request.requestedUrl.toString())
        if (view) request.openIn(view)
    }
    function runScript(code) { runJavaScript(code) }
    function reloadPage() { reload() }
    // Answered as soon as the page process's main thread is free; the value does not matter.
    function askProcess() {
        runJavaScript("0", WebEngineScript.ApplicationWorld, function() { events.processAnswered() })
    }
    // A document reports its first frame from a world of its own, before the frame reaches the view.
    // The page's clock is the main world's, before any of the page's own scripts.
    Component.onCompleted: {
        const scripts = []
        if (firstFrameMark) scripts.push({
            name: "first-frame",
            sourceCode: "requestAnimationFrame(() => console.debug(" + JSON.stringify(firstFrameMark) + "))",
            injectionPoint: WebEngineScript.DocumentCreation,
            worldId: WebEngineScript.ApplicationWorld,
            runOnSubFrames: false
        })
        if (pageClock) scripts.push({
            name: "page-clock",
            sourceCode: pageClock,
            injectionPoint: WebEngineScript.DocumentCreation,
            worldId: WebEngineScript.MainWorld,
            runOnSubFrames: false
        })
        if (consoleBudget) scripts.push({
            name: "console-budget",
            sourceCode: consoleBudget,
            injectionPoint: WebEngineScript.DocumentCreation,
            worldId: WebEngineScript.MainWorld,
            runOnSubFrames: true
        })
        if (scripts.length) userScripts.collection = scripts
    }
}
)QML";

// Qt's error domain of a page the server sent with an error status, which the view's QML type leaves
// unnamed (the domains in the order of Qt's enumeration: none, internal, connection, certificate, HTTP,
// FTP, DNS, HTTP status code).
constexpr int kHttpStatusCodeDomain = 7;

// The console text of the first-frame report.
constexpr char kFirstFrameMark[] = "vitrel:first-frame";
// How long a first frame may trail its report.
constexpr int kFirstFrameGraceMs = 200;

// Qt's names for how a page process ended, in the order of its enumeration.
enum QtTermination { QtNormal, QtAbnormal, QtCrashed, QtKilled };

// Qt's crash and kill statuses do not tell reliably which is which; the signal does.
TerminationStatus StatusOf(int qtStatus, int exitCode) {
    if (qtStatus != QtCrashed && qtStatus != QtKilled) return TerminationStatus::AbnormalTermination;
    const bool killed = exitCode == SIGKILL || exitCode == SIGTERM || exitCode == SIGINT;
    return killed ? TerminationStatus::ProcessWasKilled : TerminationStatus::ProcessCrashed;
}

class UnresponsiveCallback : public UnresponsiveProcessCallback {
public:
    explicit UnresponsiveCallback(std::weak_ptr<QtBrowser> browser) : m_browser(std::move(browser)) {}
    void Wait() override {
        if (auto browser = m_browser.lock()) browser->Monitor().Wait();
    }
    void Terminate() override {
        if (auto browser = m_browser.lock()) browser->Monitor().Terminate();
    }

private:
    std::weak_ptr<QtBrowser> m_browser;
};

class BrowserWindow : public QQuickWindow {
public:
    using QQuickWindow::QQuickWindow;
    std::function<bool()> onCloseRequest;  // true: keep the window open

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Close && onCloseRequest && onCloseRequest()) {
            event->ignore();
            return true;
        }
        return QQuickWindow::event(event);
    }
};

// A windowed browser's default size (the system's default position and size are asked for).
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 720;

}  // namespace

bool QtBrowser::CreateView(QQuickWindow* window, const BrowserSettings& settings) {
    EngineContext* context = Context();
    if (context == nullptr) return false;
    auto* qmlContext = new QQmlContext(context->qmlEngine.get(), &m_events);
    qmlContext->setContextProperty("events", &m_events);
    qmlContext->setContextProperty("autoplayWithoutGesture", context->autoplayWithoutGesture);
    qmlContext->setContextProperty("engineErrorPages", settings.engineErrorPages);
    qmlContext->setContextProperty("httpStatusCodeDomain", kHttpStatusCodeDomain);
    // Only a windowless view holds pictures back until its page paints.
    qmlContext->setContextProperty("firstFrameMark", m_renderControl ? kFirstFrameMark : "");
    // Only a windowless view takes pictures on the picture clock, and runs the page's animation frames at
    // a display's rate on it.
    qmlContext->setContextProperty(
        "pageClock", m_renderControl ? PageClockScript(settings.windowlessFrameRate) + ";\n" +
                                           QString::fromStdString(
                                               pacing::DisplayFramesScript(settings.windowlessFrameRate))
                                     : QString());
    // Only a page on air has its console held to a budget: a browser window's is the page's own.
    const auto display = m_client->GetDisplayHandler();
    qmlContext->setContextProperty(
        "consoleBudget",
        m_renderControl ? QString::fromStdString(ConsoleBudgetScript(
                              display ? display->ConsolePassKey() : std::string_view(), m_console.Verbose()))
                        : QString());
    QQmlComponent component(context->qmlEngine.get());
    component.setData(kViewQml, QUrl());
    std::unique_ptr<QObject> object(component.beginCreate(qmlContext));
    m_item = qobject_cast<QQuickItem*>(object.get());
    if (m_item == nullptr) {
        qWarning("cannot create the web view: %s", qPrintable(component.errorString()));
        return false;
    }
    object.release();  // from here on the window's content item owns the view
    if (context->profile) m_item->setProperty("profile", QVariant::fromValue(context->profile));
    component.completeCreate();
    m_item->setParent(window->contentItem());
    m_item->setParentItem(window->contentItem());
    m_monitor = std::make_unique<PageProcessMonitor>(m_item, context->settings.renderProcessMemoryLimit);
    ConnectEvents();
    return true;
}

void QtBrowser::ConnectEvents() {
    std::weak_ptr<QtBrowser> weak = weak_from_this();
    m_events.onTitle = [weak](const QString& title) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        if (auto display = self->m_client->GetDisplayHandler())
            display->OnTitleChange(self, title.toStdString());
        // With the Chrome runtime the engine keeps its windows' titles itself, as it does for a client
        // without a display handler.
        const EngineContext* context = Context();
        const bool engineTitles =
            !self->m_client->GetDisplayHandler() || (context && context->settings.chromeRuntime);
        if (engineTitles && self->m_window && !self->m_renderControl) self->m_window->setTitle(title);
    };
    m_events.onLoadFailed = [weak](int httpDomain, int code, const QString& text, const QString& url) {
        auto self = weak.lock();
        // A load cut short by the loss of its page process is reported as that loss.
        if (!self || self->m_closed || self->m_processGone || self->m_inRefusedLoad) return;
        std::string told = text.toStdString();
        if (httpDomain) {
            // On air the server's own page about an error is not the page: the view shows nothing until the
            // next load. A window shows it, as a browser does. Qt's text for a status is markup of its
            // error page: the status is told without it.
            if (!self->m_renderControl || code < kFirstErrorStatus) return;
            self->m_item->setVisible(false);
            self->MarkChanged();
            told.clear();
        }
        if (auto load = self->m_client->GetLoadHandler())
            load->OnLoadError(self, self, code, told, url.toStdString());
    };
    m_events.onConsoleMessage = [weak](int qtLevel, const QString& message, int line, const QString& source) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // Qt's levels in the order of its enumeration: info, warning, error.
        const ConsoleLevel level = qtLevel == 2   ? ConsoleLevel::Error
                                   : qtLevel == 1 ? ConsoleLevel::Warning
                                                  : ConsoleLevel::Info;
        const std::string text = message.toStdString();
        if (const std::optional<std::size_t> heldBack = HeldBackCount(text)) {
            self->m_console.HeldBack(*heldBack);
            return;
        }
        if (std::optional<ConsolePlace> place = PlaceOfNext(text)) {
            self->m_nextConsolePlace = std::move(*place);
            return;
        }
        const auto display = self->m_client->GetDisplayHandler();
        // Qt names the top frame, which for a console call is the console budget's: the page's place
        // came just before, from the budget.
        ConsolePlace place{source.toStdString(), line};
        if (source.startsWith(QStringLiteral("userscript:")))
            place = std::exchange(self->m_nextConsolePlace, ConsolePlace{});
        if (!display || !display->OnConsoleMessage(self, level, text))
            self->m_console.Echo(text, place.source, place.line);
    };
    m_events.onLoadStarted = [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // A refused navigation still starts and ends a load in the view, of the document that stays.
        if (self->m_refusedLoads > 0) {
            --self->m_refusedLoads;
            self->m_inRefusedLoad = true;
            return;
        }
        self->m_item->setVisible(true);
        if (auto load = self->m_client->GetLoadHandler()) load->OnLoadStart(self, self);
        if (!self->m_processGone) return;
        self->m_processGone = false;
        // The engine gives the view of a new page process its default white background.
        if (self->m_renderControl) {
            self->m_item->setProperty("backgroundColor", QColor(Qt::white));
            self->m_item->setProperty("backgroundColor", QColor(Qt::transparent));
        }
    };
    // A document that never reports its first frame (one without scripts, an empty failed load) is
    // shown once its load has ended. A load cut short by the loss of its process is not: the view then
    // shows the start document of the next process.
    m_events.onLoadEnded = [weak] {
        auto self = weak.lock();
        if (!self || std::exchange(self->m_inRefusedLoad, false) || self->m_processGone) return;
        self->ShowPage();
        if (auto load = self->m_client->GetLoadHandler(); load && !self->m_closed)
            load->OnLoadEnd(self, self);
    };
    m_events.onNavigation = [weak](const QString& url, int type) {
        auto self = weak.lock();
        return !self || self->NavigationGoesAhead(url.toStdString(), type);
    };
    m_events.onFirstFrame = [weak] {
        if (auto self = weak.lock()) self->ShowPage();
    };
    m_events.onProcessAnswered = [weak] {
        if (auto self = weak.lock()) self->m_monitor->Answered();
    };
    m_events.onProcessEnded = [weak](int qtStatus, int exitCode) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        const TerminationStatus status = self->m_monitor->TakeEndedForMemory() ? TerminationStatus::ProcessOom
                                                                               : StatusOf(qtStatus, exitCode);
        self->m_processGone = true;
        self->m_gate.Lose();
        // Told from the next turn of the loop: the engine is still inside its own handling of the end.
        QTimer::singleShot(0, &self->m_events, [weak, status, exitCode] {
            auto alive = weak.lock();
            if (!alive || alive->m_closed) return;
            if (auto request = alive->m_client->GetRequestHandler())
                request->OnRenderProcessTerminated(alive, status, exitCode);
        });
    };
    m_monitor->onUnresponsive = [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // Without a handler the engine waits on, without asking again until the process answers.
        if (auto request = self->m_client->GetRequestHandler())
            request->OnRenderProcessUnresponsive(self, std::make_shared<UnresponsiveCallback>(weak));
    };
    m_events.onPopup = [weak](const QString& url) -> QObject* {
        auto self = weak.lock();
        if (!self || self->m_closed || self->m_renderControl) return nullptr;  // windowless: no popups
        auto lifeSpan = self->m_client->GetLifeSpanHandler();
        if (lifeSpan && lifeSpan->OnBeforePopup(self, url.toStdString())) return nullptr;
        auto popup = CreateWindowed(self->m_client, std::string(), self->m_window->title().toStdString(),
                                    BrowserSettings{});
        return popup ? popup->m_item : nullptr;
    };
}

RefPtr<QtBrowser> QtBrowser::CreateWindowless(const RefPtr<Client>& client, const std::string& url,
                                              const BrowserSettings& settings) {
    RefPtr<RenderHandler> renderHandler = client ? client->GetRenderHandler() : nullptr;
    if (!renderHandler) return nullptr;
    auto browser = std::make_shared<QtBrowser>(client);
    Rect view;
    renderHandler->GetViewRect(browser, view);
    // The engine cannot render nothing: an empty view still gets one pixel.
    const QSize size(std::max(view.width, 1), std::max(view.height, 1));

    browser->m_renderControl = std::make_unique<QQuickRenderControl>();
    browser->m_window = std::make_unique<QQuickWindow>(browser->m_renderControl.get());
    browser->m_window->setColor(Qt::transparent);
    browser->m_window->setGeometry(QRect(QPoint(0, 0), size));
    browser->m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    browser->m_image.fill(Qt::transparent);
    browser->m_window->setRenderTarget(QQuickRenderTarget::fromPaintDevice(&browser->m_image));
    if (!browser->CreateView(browser->m_window.get(), settings)) return nullptr;
    browser->m_item->setSize(size);
    browser->m_item->setProperty("backgroundColor", QColor(Qt::transparent));

    // Pictures are rendered on the picture clock only: the engine releases its next frame after a render,
    // so a page paints no faster than the clock, and a page that does not change is not rendered at all.
    browser->m_clock.emplace(settings.windowlessFrameRate);
    browser->m_tickTimer.setSingleShot(true);
    browser->m_tickTimer.setTimerType(Qt::PreciseTimer);
    std::weak_ptr<QtBrowser> weak = browser;
    QObject::connect(&browser->m_tickTimer, &QTimer::timeout, &browser->m_events, [weak] {
        if (auto self = weak.lock()) self->OnTick();
    });
    auto changed = [weak] {
        if (auto self = weak.lock()) self->MarkChanged();
    };
    QObject::connect(browser->m_renderControl.get(), &QQuickRenderControl::renderRequested,
                     &browser->m_events, changed);
    QObject::connect(browser->m_renderControl.get(), &QQuickRenderControl::sceneChanged, &browser->m_events,
                     changed);
    browser->LoadURL(url);
    Context()->browsers.push_back(browser);
    if (auto lifeSpan = client->GetLifeSpanHandler()) lifeSpan->OnAfterCreated(browser);
    return browser;
}

RefPtr<QtBrowser> QtBrowser::CreateWindowed(const RefPtr<Client>& client, const std::string& url,
                                            const std::string& windowName, const BrowserSettings& settings) {
    auto browser = std::make_shared<QtBrowser>(client);
    auto window = std::make_unique<BrowserWindow>();
    std::weak_ptr<QtBrowser> weak = browser;
    window->onCloseRequest = [weak] {
        auto self = weak.lock();
        if (!self) return false;
        auto lifeSpan = self->m_client->GetLifeSpanHandler();
        if (lifeSpan && lifeSpan->DoClose(self)) return true;
        QTimer::singleShot(0, &self->m_events, [weak] {
            if (auto closing = weak.lock()) closing->Close();
        });
        return false;
    };
    browser->m_window = std::move(window);
    browser->m_window->setTitle(QString::fromStdString(windowName));
    browser->m_window->resize(kDefaultWidth, kDefaultHeight);
    if (!browser->CreateView(browser->m_window.get(), settings)) return nullptr;
    QQuickItem* item = browser->m_item;
    QQuickWindow* raw = browser->m_window.get();
    auto fit = [item, raw] { item->setSize(raw->size()); };
    QObject::connect(raw, &QWindow::widthChanged, item, fit);
    QObject::connect(raw, &QWindow::heightChanged, item, fit);
    fit();
    if (!url.empty()) browser->LoadURL(url);
    browser->m_window->show();
    Context()->browsers.push_back(browser);
    if (auto lifeSpan = client ? client->GetLifeSpanHandler() : nullptr) lifeSpan->OnAfterCreated(browser);
    return browser;
}

QtBrowser::~QtBrowser() {
    // The monitor asks the view; the view belongs to the window's content item; the window goes before
    // the render control.
    m_monitor.reset();
    m_window.reset();
    m_renderControl.reset();
}

void QtBrowser::Close() {
    if (m_closed) return;
    m_closed = true;
    if (m_window) m_window->hide();
    RefPtr<QtBrowser> self = shared_from_this();
    if (EngineContext* context = Context()) std::erase(context->browsers, self);
    if (auto lifeSpan = m_client->GetLifeSpanHandler()) lifeSpan->OnBeforeClose(self);
}

WindowHandle QtBrowser::GetWindowHandle() const {
    return m_renderControl ? nullptr : static_cast<QWindow*>(m_window.get());
}

void QtBrowser::Invalidate(PaintElementType type) {
    if (type == PaintElementType::View && m_renderControl) MarkChanged();
}

std::string QtBrowser::GetURL() const {
    return m_item ? m_item->property("url").toUrl().toString().toStdString() : std::string();
}

void QtBrowser::LoadURL(const std::string& url) {
    if (m_item) m_item->setProperty("url", FixedUpAddress(url));
}

bool QtBrowser::NavigationGoesAhead(const std::string& url, int type) {
    // Qt's navigation types in the order of its enumeration. A script's navigation while the page loads
    // comes as a redirect, as does a server's: both count as the page's, a server's redirect of a load of
    // ours going at once unless the page has just loaded itself.
    enum { Typed = 1, Reload = 4 };
    // Our own loads go as asked.
    if (m_closed || type == Typed) return true;
    if (type == Reload && m_ownReloads > 0) {
        --m_ownReloads;
        return true;
    }
    const auto request = m_client->GetRequestHandler();
    const std::chrono::milliseconds pause =
        request ? request->OnPageNavigates(shared_from_this(), url) : std::chrono::milliseconds(0);
    // A newer navigation of the page's ends one that is held.
    const std::uint64_t held = ++m_heldNavigations;
    if (pause.count() <= 0) return true;
    // The view cannot hold a navigation: it is refused, and made later as a load of ours. The page's old
    // document stays on air meanwhile.
    std::weak_ptr<QtBrowser> weak = weak_from_this();
    QTimer::singleShot(static_cast<int>(pause.count()), &m_events, [weak, url, held] {
        auto self = weak.lock();
        if (self && !self->m_closed && held == self->m_heldNavigations) self->LoadURL(url);
    });
    ++m_refusedLoads;
    return false;
}

void QtBrowser::ExecuteJavaScript(const std::string& code, const std::string&, int) {
    if (m_item) QMetaObject::invokeMethod(m_item, "runScript", Q_ARG(QVariant, QString::fromStdString(code)));
}

void QtBrowser::Reload() {
    if (!m_item) return;
    ++m_ownReloads;
    QMetaObject::invokeMethod(m_item, "reloadPage");
}

void QtBrowser::MarkChanged() {
    if (m_closed) return;
    m_changed = true;
    if (!m_tickTimer.isActive()) ArmTick();
}

void QtBrowser::ArmTick() {
    // A frame that missed its tick under load is still shown at that tick's place on the picture clock:
    // rendered at once while the element has yet to look for it, it costs the host no repeated picture.
    // About a third of a period leaves the render itself time to finish before the element looks.
    constexpr double kLateShare = 0.35;
    const auto now = frame::PictureClock::Clock::now();
    const auto at = m_clock->PaintMoment(now, m_lastRender, kLateShare);
    m_tickTimer.start(pacing::WaitUntil(at, now));
}

void QtBrowser::OnTick() {
    if (m_closed || !m_changed) return;
    Render();
    // Whatever changed while rendering waits for the next tick; the engine's next frame arms it itself.
    if (m_changed && !m_tickTimer.isActive()) ArmTick();
}

void QtBrowser::ShowPage() {
    if (!m_gate.Show() || !m_renderControl) return;
    // The report comes before the frame it announces; should the frame have won the race, a page that
    // paints only once would never be shown: after a while the view as it stands is shown instead.
    std::weak_ptr<QtBrowser> weak = weak_from_this();
    QTimer::singleShot(kFirstFrameGraceMs, &m_events, [weak] {
        auto self = weak.lock();
        if (self && self->m_gate.Shown() && !self->m_gate.PaintedSinceShown()) self->MarkChanged();
    });
}

// One render is one picture: the engine releases its next frame only after this.
void QtBrowser::Render() {
    m_changed = false;
    if (m_closed || !m_renderControl) return;
    m_lastRender = frame::PictureClock::Clock::now();
    m_renderControl->polishItems();
    m_renderControl->beginFrame();
    m_renderControl->sync();
    // The engine's frame as it is: the window needs no drawing when the frame fills the view.
    const QImage frame = EngineFrame(m_item);
    const bool takeFrame = frame.size() == m_image.size() && frame.format() == m_image.format() &&
                           frame.bytesPerLine() == m_image.bytesPerLine();
    if (!takeFrame) m_renderControl->render();
    m_renderControl->endFrame();
    // Until the page paints, the view shows the engine's empty start document (white after the loss of a
    // page process); those pictures are not the page's, and a first-paint hook must see the page.
    // Every render is a new picture: the engine releases a frame only when the view has changed.
    if (!m_gate.Let(false)) return;
    const QImage& picture = takeFrame ? frame : m_image;
    QMetaObject::invokeMethod(m_item, "runScript", Q_ARG(QVariant, QString::fromUtf8(kPictureTakenScript)));
    if (auto renderHandler = m_client->GetRenderHandler())
        renderHandler->OnPaint(shared_from_this(), PaintElementType::View,
                               {Rect{0, 0, picture.width(), picture.height()}}, picture.constBits(),
                               picture.width(), picture.height());
}

}  // namespace engine::qt
