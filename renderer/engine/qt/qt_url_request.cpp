// Background URL requests on Qt's network access.

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "renderer/engine/url_request.h"

namespace engine {

namespace {

constexpr qint64 kReadAhead = 256 * 1024;

// A snapshot of the HTTP status, 0 when no HTTP answer has been recorded.
class QtResponse : public Response {
public:
    explicit QtResponse(int status) : m_status(status) {}
    int GetStatus() const override { return m_status; }

private:
    int m_status;
};

// One request with its own network manager. The status goes from IoPending to Success, Failed or
// Canceled and then stays there; whichever it is, the client hears of the end through the finished
// signal.
class QtURLRequest : public URLRequest, public std::enable_shared_from_this<QtURLRequest> {
public:
    QtURLRequest(const RefPtr<Request>& request, RefPtr<URLRequestClient> client)
        : m_client(std::move(client)) {
        QNetworkRequest networkRequest(QUrl(QString::fromStdString(request->GetURL())));
        // Without the flag, Manual keeps stored cookies out of the request.
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                    (request->GetFlags() & kUrlRequestFlagAllowStoredCredentials)
                                        ? QNetworkRequest::Automatic
                                        : QNetworkRequest::Manual);
        m_reply.reset(
            m_network.sendCustomRequest(networkRequest, QByteArray::fromStdString(request->GetMethod())));
        // Qt reads ahead of its consumer without bound by default; a slow consumer then holds the backlog.
        m_reply->setReadBufferSize(kReadAhead);
        m_status = UrlRequestStatus::IoPending;
    }

    // Separate from the constructor because weak_from_this and shared_from_this work only once a
    // shared_ptr owns the object. The request is already sent by then, but its signals wait for
    // the event loop, so connecting here misses none.
    void Start() {
        // The object owns the reply and the reply's connections own these lambdas; a strong
        // pointer in them would be a cycle that nothing breaks.
        std::weak_ptr<QtURLRequest> weak = weak_from_this();
        QObject::connect(m_reply.get(), &QNetworkReply::readyRead, m_reply.get(), [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Read even after a cancel, so the buffer is emptied, but the bytes are then dropped.
            // The client gets a pointer into this local array and must copy what it wants to keep.
            const QByteArray data = self->m_reply->readAll();
            if (self->m_status == UrlRequestStatus::Canceled) return;
            if (!data.isEmpty())
                self->m_client->OnDownloadData(self, data.constData(), static_cast<std::size_t>(data.size()));
        });
        // Qt gives a total of -1 when the size is not known.
        QObject::connect(m_reply.get(), &QNetworkReply::downloadProgress, m_reply.get(),
                         [weak](qint64 now, qint64 total) {
                             if (auto self = weak.lock())
                                 self->m_client->OnDownloadProgress(self, now, total);
                         });
        QObject::connect(m_reply.get(), &QNetworkReply::uploadProgress, m_reply.get(),
                         [weak](qint64 now, qint64 total) {
                             if (auto self = weak.lock()) self->m_client->OnUploadProgress(self, now, total);
                         });
        // The running request keeps itself alive until it has reported its end.
        RefPtr<QtURLRequest> keepAlive = shared_from_this();
        QObject::connect(m_reply.get(), &QNetworkReply::finished, m_reply.get(), [keepAlive]() mutable {
            QNetworkReply* reply = keepAlive->m_reply.get();
            keepAlive->m_error = reply->error();
            // Aborting also ends in this signal, with an error set; the check keeps Canceled from
            // turning into Failed. HTTP errors count as errors too: a 404 gives Failed, with 404
            // still readable through GetResponse.
            if (keepAlive->m_status != UrlRequestStatus::Canceled)
                keepAlive->m_status = reply->error() == QNetworkReply::NoError ? UrlRequestStatus::Success
                                                                               : UrlRequestStatus::Failed;
            // Without an HTTP answer, as when the host is not found, the attribute is empty and
            // toInt gives 0.
            keepAlive->m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            keepAlive->m_client->OnRequestComplete(keepAlive);
            // Nothing more reaches the client after OnRequestComplete.
            reply->disconnect();
            // Let go of the request once this signal has been delivered, not while inside it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [ending = std::move(keepAlive)] {}, Qt::QueuedConnection);
        });
    }

    // Takes effect once and only while pending. The status changes at once, but OnRequestComplete
    // follows later, when the queued abort makes the reply finish.
    void Cancel() override {
        if (m_status != UrlRequestStatus::IoPending) return;
        m_status = UrlRequestStatus::Canceled;
        // Not from inside the reply's own signal that may have led here: from the next turn of the loop.
        QMetaObject::invokeMethod(m_reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    }

    UrlRequestStatus GetRequestStatus() const override { return m_status; }
    int GetRequestError() const override { return m_error; }
    RefPtr<Response> GetResponse() const override { return std::make_shared<QtResponse>(m_httpStatus); }

private:
    RefPtr<URLRequestClient> m_client;
    QNetworkAccessManager m_network;
    // Declared after m_network so that it is destroyed first: the manager is the reply's parent
    // and would otherwise delete it before this pointer does.
    std::unique_ptr<QNetworkReply> m_reply;
    UrlRequestStatus m_status = UrlRequestStatus::Unknown;
    int m_error = 0;
    int m_httpStatus = 0;
};

}  // namespace

// The caller may drop the returned pointer: the running request holds itself until it has reported
// its end.
RefPtr<URLRequest> URLRequest::Create(const RefPtr<Request>& request,
                                      const RefPtr<URLRequestClient>& client) {
    if (!request || !client) return nullptr;
    auto urlRequest = std::make_shared<QtURLRequest>(request, client);
    urlRequest->Start();
    return urlRequest;
}

}  // namespace engine
