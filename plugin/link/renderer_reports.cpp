/*
 * Reads framed JSON reports from the renderer's socket, and turns them into counts, lines for the
 * sink and a disposed flag. Read drains the socket through the framer, which hands each whole
 * message to Take; WaitForDisposed repeats Read and polls in between until the flag is set, the
 * time is up or the socket ends.
 */
#include "plugin/link/renderer_reports.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "common/bounded_json.h"

namespace plugin::link {

namespace {

// Gives empty text for a missing field or one of another type, on which get<std::string>() would
// throw.
std::string TextField(const nlohmann::json& object, const char* field) {
    const auto found = object.find(field);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

RendererReports::RendererReports(LineSink onLine)
    : m_onLine(std::move(onLine)), m_framer([this](std::string message) { Take(message); }) {}

void RendererReports::Take(std::string_view message) {
    const nlohmann::json object = frame::ParseBoundedJson(message);
    if (!object.is_object()) return;
    const std::string result = TextField(object, "result");
    if (result == "done") ++m_done;
    if (result == "failed") ++m_failed;
    if (const std::string line = TextField(object, "line"); !line.empty()) m_onLine(line);
    // Once set, the flag stays set through later messages until the next WaitForDisposed clears
    // it.
    if (const auto disposed = object.find("disposed"); disposed != object.end() && disposed->is_boolean())
        m_disposed = m_disposed || disposed->get<bool>();
}

bool RendererReports::Read(int socket) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (!m_framer.Feed({buffer, static_cast<std::size_t>(got)})) {
                Restart();
                return false;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // Reached on an orderly close (0 bytes) as well as on an error; the half-read message
        // goes, so that it can't run into the next renderer's first.
        Restart();
        return false;
    }
}

bool RendererReports::WaitForDisposed(int socket, std::chrono::milliseconds limit) {
    m_disposed = false;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The renderer may report and close at once, so the flag decides even when the socket has
        // ended.
        if (!Read(socket)) return m_disposed;
        if (m_disposed) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // The cast cuts fractions off: 0.6 ms left counts as 0 and ends the wait.
        if (left.count() <= 0) return false;
        pollfd watched{socket, POLLIN, 0};
        // An interrupted poll goes round again with the time left worked out anew, so signals
        // don't lengthen the wait.
        if (poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    }
}

void RendererReports::Restart() {
    m_framer = frame::MessageFramer([this](std::string message) { Take(message); });
}

}  // namespace plugin::link
