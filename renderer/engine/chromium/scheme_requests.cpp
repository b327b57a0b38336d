/*
 * Answers each paused request with one protocol message: it is failed, continued to another
 * address, or fulfilled with a body. Serve finds the handler through the parsed address and then
 * chooses the way back: a file goes to the file server when there is one, otherwise FulfillWhole
 * reads it into memory. Both in-memory ways end in Fulfill. Each path carries the request's id and
 * the session it came from, because the shell holds a paused request until it is answered.
 */
#include "renderer/engine/chromium/scheme_requests.h"

#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <optional>
#include <utility>

#include "renderer/engine/chromium/devtools_connection.h"
#include "renderer/engine/chromium/file_server.h"
#include "renderer/engine/chromium/scheme_address.h"

namespace engine::chromium {

namespace {

using Json = nlohmann::json;

// The largest file sent in one message: in base 64 with the message around it, within the 100 MiB the
// shell reads of one message.
constexpr std::uint64_t kLargestWholeFile = std::uint64_t{64} << 20;

// The first `size` bytes of `file`; nothing when it has fewer.
std::optional<std::string> ReadWhole(int file, std::uint64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t at = 0; at < bytes.size();) {
        // pread may return fewer bytes than asked, so the loop goes on from `at`; it takes its own
        // offset and leaves the descriptor's position alone.
        const ssize_t got = pread(file, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before `size` bytes, so a file shorter than announced yields
        // nothing rather than a body padded with zero bytes.
        if (got <= 0) return std::nullopt;
        at += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace

void SchemeRequests::Serve(const Json& params, const std::string& sessionId,
                           const std::vector<std::string>& schemes) {
    const std::string requestId = params.value("requestId", std::string());
    const Json& request = params.value("request", Json::object());
    const std::string address = request.value("url", std::string());
    const std::optional<SchemeRequest> asked = ParseShellAddress(address, schemes);
    // An address of none of the schemes and a scheme without a handler both end up as end(), and
    // are refused alike.
    const auto handler = asked ? m_handlers.find(asked->scheme) : m_handlers.end();
    if (handler == m_handlers.end()) {
        m_connection.Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "AccessDenied"}},
                          sessionId);
        return;
    }
    SchemeResponse response = handler->second(asked->path, request.value("method", std::string("GET")));
    // Only a 200 answer that holds a file goes on to the file ways; any other is sent from its
    // body in memory.
    if (response.status != 200 || !response.file) {
        Fulfill(requestId, sessionId, response);
        return;
    }
    if (m_files == nullptr) {
        FulfillWhole(requestId, sessionId, response);
        return;
    }
    // The file is moved into the offer, so from here on `response` can no longer be used to answer
    // with it.
    const std::optional<std::string> served =
        m_files->Offer({std::move(response.file), response.fileSize, response.mimeType});
    if (!served) {
        // The page asks for more files at once than may wait.
        m_connection.Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Failed"}},
                          sessionId);
        return;
    }
    // The page sees the address it asked for; the shell fetches the file's.
    m_connection.Send("Fetch.continueRequest", {{"requestId", requestId}, {"url", *served}}, sessionId);
}

void SchemeRequests::FulfillWhole(const std::string& requestId, const std::string& sessionId,
                                  SchemeResponse& response) {
    std::optional<std::string> body;
    // The size is checked before anything is allocated. A file of exactly 64 MiB still passes and
    // grows by a third in base 64, to about 85.3 MiB.
    if (response.fileSize <= kLargestWholeFile) body = ReadWhole(response.file.Get(), response.fileSize);
    response.file.Reset();
    // A file too large or cut short is answered with a default SchemeResponse, never with part of
    // its bytes.
    if (body)
        response.body = std::move(*body);
    else
        response = SchemeResponse{};
    Fulfill(requestId, sessionId, response);
}

void SchemeRequests::Fulfill(const std::string& requestId, const std::string& sessionId,
                             const SchemeResponse& response) {
    Json headers = Json::array();
    if (!response.mimeType.empty())
        headers.push_back({{"name", "Content-Type"}, {"value", response.mimeType}});
    // fromRawData copies nothing: it borrows the body's bytes, which `response` keeps alive until
    // toBase64 has made its own copy.
    const QByteArray body =
        QByteArray::fromRawData(response.body.data(), static_cast<qsizetype>(response.body.size()))
            .toBase64();
    m_connection.Send("Fetch.fulfillRequest",
                      {{"requestId", requestId},
                       {"responseCode", response.status},
                       {"responseHeaders", std::move(headers)},
                       {"body", body.toStdString()}},
                      sessionId);
}

}  // namespace engine::chromium
