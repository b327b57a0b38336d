// Our own URL schemes on Qt WebEngine: registered before the application starts, served from the profile.

#include "renderer/engine/qt/qt_scheme.h"

#include <QBuffer>
#include <QByteArray>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include "renderer/engine/qt/engine_context.h"
#include "renderer/engine/qt/qt_runtime.h"
#include "renderer/engine/scheme.h"

namespace engine {

namespace qt {

namespace {

class SchemeServer : public QWebEngineUrlSchemeHandler {
public:
    explicit SchemeServer(SchemeHandler handler) : m_handler(std::move(handler)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const SchemeResponse response = m_handler(job->requestUrl().path(QUrl::FullyDecoded).toStdString(),
                                                  job->requestMethod().toStdString());
        switch (response.status) {
            case 200: {
                // The job owns the buffer and ends it with itself.
                auto* body = new QBuffer(job);
                body->setData(QByteArray::fromStdString(response.body));
                job->reply(QByteArray::fromStdString(response.mimeType), body);
                return;
            }
            case 403:
            case 405:
                job->fail(QWebEngineUrlRequestJob::RequestDenied);
                return;
            default:
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
        }
    }

private:
    SchemeHandler m_handler;
};

}  // namespace

void RegisterSchemes(const std::vector<std::string>& schemes) {
    for (const std::string& name : schemes) {
        QWebEngineUrlScheme scheme(QByteArray::fromStdString(name));
        // An origin of its own per host, so a graphic's modules are same-origin with its document.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

void SetSchemeHandler(const std::string& scheme, SchemeHandler handler) {
    EngineContext* context = Context();
    if (context == nullptr) return;
    auto* profile = qobject_cast<QQuickWebEngineProfile*>(context->profile);
    if (profile == nullptr) return;
    auto server = std::make_unique<SchemeServer>(std::move(handler));
    const QByteArray name = QByteArray::fromStdString(scheme);
    if (const QWebEngineUrlSchemeHandler* old = profile->urlSchemeHandler(name))
        profile->removeUrlSchemeHandler(const_cast<QWebEngineUrlSchemeHandler*>(old));
    profile->installUrlSchemeHandler(name, server.get());
    context->schemeHandlers.push_back(std::move(server));
}

}  // namespace qt

}  // namespace engine
