#include "renderer/engine/qt/qt_browser.h"

#include <QEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickRenderTarget>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "renderer/engine/qt/engine_context.h"
#include "renderer/engine/runtime.h"

namespace engine::qt {

namespace {

// Status, domain and popup handling live on the QML side because the view's C++ class is not public.
constexpr char kViewQml[] = R"(
import QtQuick
import QtWebEngine
WebEngineView {
    settings.playbackRequiresUserGesture: !autoplayWithoutGesture
    onTitleChanged: events.titleChanged(title)
    onLoadingChanged: function(info) {
        if (info.status !== WebEngineView.LoadStartedStatus)
            events.loadEnded()
        if (info.status === WebEngineView.LoadFailedStatus)
            events.loadFailed(info.errorDomain === WebEngineView.HttpStatusCodeDomain ? 1 : 0,
                              info.errorCode, info.errorString, info.url.toString())
    }
    onNewWindowRequested: function(request) {
        const view = events.popupView(request.requestedUrl.toString())
        if (view) request.openIn(view)
    }
    function runScript(code) { runJavaScript(code) }
}
)";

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

bool QtBrowser::CreateView(QQuickWindow* window) {
    EngineContext* context = Context();
    if (context == nullptr) return false;
    auto* qmlContext = new QQmlContext(context->qmlEngine.get(), &m_events);
    qmlContext->setContextProperty("events", &m_events);
    qmlContext->setContextProperty("autoplayWithoutGesture", context->autoplayWithoutGesture);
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
        // Pages the server sent with an error status are pages, not failed loads.
        if (!self || self->m_closed || httpDomain) return;
        if (auto load = self->m_client->GetLoadHandler())
            load->OnLoadError(self, self, code, text.toStdString(), url.toStdString());
    };
    m_events.onLoadEnded = [weak] {
        auto self = weak.lock();
        if (!self || self->m_pageShown) return;
        self->m_pageShown = true;
        if (self->m_renderControl) self->ScheduleRender();
    };
    m_events.onPopup = [weak](const QString& url) -> QObject* {
        auto self = weak.lock();
        if (!self || self->m_closed || self->m_renderControl) return nullptr;  // windowless: no popups
        auto lifeSpan = self->m_client->GetLifeSpanHandler();
        if (lifeSpan && lifeSpan->OnBeforePopup(self, url.toStdString())) return nullptr;
        auto popup = CreateWindowed(self->m_client, std::string(), self->m_window->title().toStdString());
        return popup ? popup->m_item : nullptr;
    };
}

RefPtr<QtBrowser> QtBrowser::CreateWindowless(const RefPtr<Client>& client, const std::string& url) {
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
    if (!browser->CreateView(browser->m_window.get())) return nullptr;
    browser->m_item->setSize(size);
    browser->m_item->setProperty("backgroundColor", QColor(Qt::transparent));

    std::weak_ptr<QtBrowser> weak = browser;
    auto schedule = [weak] {
        if (auto self = weak.lock()) self->ScheduleRender();
    };
    QObject::connect(browser->m_renderControl.get(), &QQuickRenderControl::renderRequested,
                     &browser->m_events, schedule);
    QObject::connect(browser->m_renderControl.get(), &QQuickRenderControl::sceneChanged, &browser->m_events,
                     schedule);
    browser->LoadURL(url);
    Context()->browsers.push_back(browser);
    if (auto lifeSpan = client->GetLifeSpanHandler()) lifeSpan->OnAfterCreated(browser);
    return browser;
}

RefPtr<QtBrowser> QtBrowser::CreateWindowed(const RefPtr<Client>& client, const std::string& url,
                                            const std::string& windowName) {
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
    if (!browser->CreateView(browser->m_window.get())) return nullptr;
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
    // The view belongs to the window's content item; the window goes before the render control.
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

std::string QtBrowser::GetURL() const {
    return m_item ? m_item->property("url").toUrl().toString().toStdString() : std::string();
}

void QtBrowser::LoadURL(const std::string& url) {
    if (!m_item) return;
    // Addresses are fixed up as a browser's address bar does: a file path loads that file.
    const QString text = QString::fromStdString(url);
    QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty() || text.startsWith('/'))
        address = QUrl::fromUserInput(text, QString(), QUrl::AssumeLocalFile);
    m_item->setProperty("url", address);
}

void QtBrowser::ExecuteJavaScript(const std::string& code, const std::string&, int) {
    if (m_item) QMetaObject::invokeMethod(m_item, "runScript", Q_ARG(QVariant, QString::fromStdString(code)));
}

void QtBrowser::ScheduleRender() {
    if (m_renderPending || m_closed) return;
    m_renderPending = true;
    std::weak_ptr<QtBrowser> weak = weak_from_this();
    QTimer::singleShot(0, &m_events, [weak] {
        if (auto self = weak.lock()) self->Render();
    });
}

// One render is one picture: the engine releases its next frame only after this.
void QtBrowser::Render() {
    m_renderPending = false;
    if (m_closed || !m_renderControl) return;
    m_renderControl->polishItems();
    m_renderControl->beginFrame();
    m_renderControl->sync();
    m_renderControl->render();
    m_renderControl->endFrame();
    // Until the first page has loaded the view shows the engine's empty start document; those pictures
    // are not the page's, and a first-paint hook must see the page.
    if (!m_pageShown) return;
    if (auto renderHandler = m_client->GetRenderHandler())
        renderHandler->OnPaint(shared_from_this(), PaintElementType::View,
                               {Rect{0, 0, m_image.width(), m_image.height()}}, m_image.constBits(),
                               m_image.width(), m_image.height());
}

}  // namespace engine::qt
