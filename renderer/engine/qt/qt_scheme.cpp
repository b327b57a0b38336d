// Our own URL schemes on Qt WebEngine: registered before the application starts, served from the profile.

#include "renderer/engine/qt/qt_scheme.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngineQuick/QQuickWebEngineProfile>
#include <algorithm>

#include "renderer/engine/qt/engine_context.h"
#include "renderer/engine/qt/qt_runtime.h"
#include "renderer/engine/scheme.h"

namespace engine {

namespace qt {

namespace {

// A file the engine reads on its IO thread, in pieces as large as room in the page's pipe, from the
// offset of the range asked (it seeks there itself): never past the size it was served with, and a file
// that has shrunk since is a failed read, not a wait for more.
class ServedFile : public QFile {
public:
    ServedFile(qint64 size, QObject* parent) : QFile(parent), m_size(size) {}
    qint64 size() const override { return m_size; }
    bool atEnd() const override { return pos() >= m_size; }

protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 wanted = std::min(most, std::max<qint64>(0, m_size - pos()));
        if (wanted == 0) return 0;
        const qint64 got = QFile::readData(data, wanted);
        return got == 0 ? -1 : got;
    }

private:
    qint64 m_size;
};

class SchemeServer : public QWebEngineUrlSchemeHandler {
public:
    explicit SchemeServer(SchemeHandler handler) : m_handler(std::move(handler)) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        SchemeResponse response = m_handler(job->requestUrl().path(QUrl::FullyDecoded).toStdString(),
                                            job->requestMethod().toStdString());
        switch (response.status) {
            case 200: {
                // The job owns its body and ends it with itself, once the IO thread is done with it.
                QIODevice* body = nullptr;
                if (response.file) {
                    auto* file = new ServedFile(static_cast<qint64>(response.fileSize), job);
                    if (!file->open(response.file.Get(), QIODevice::ReadOnly | QIODevice::Unbuffered,
                                    QFileDevice::AutoCloseHandle)) {
                        job->fail(QWebEngineUrlRequestJob::RequestFailed);
                        return;
                    }
                    response.file.Release();
                    body = file;
                } else {
                    auto* buffer = new QBuffer(job);
                    buffer->setData(QByteArray::fromStdString(response.body));
                    body = buffer;
                }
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
