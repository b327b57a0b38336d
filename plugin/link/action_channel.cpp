/*
 * Carries page actions to a renderer over a socket and brings its answers back, with one thread
 * per attached socket. Callers put actions into the queue under the mutex and wake the thread
 * through an eventfd; the thread then reads what has come and writes what waits. Answers and log
 * lines are gathered in a Said under the mutex and handed to the sinks once it is released. Attach
 * starts a renderer's connection; Detach ends it and reports what stayed unanswered as lost.
 */
#include "plugin/link/action_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/bounded_json.h"

namespace plugin::link {

namespace {

platform::UniqueFd NewWake() {
    platform::UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) throw std::system_error(errno, std::generic_category(), "eventfd");
    return wake;
}

}  // namespace

ActionChannel::ActionChannel(AnswerSink onAnswer, LineSink onLine)
    : m_onAnswer(std::move(onAnswer)),
      m_onLine(std::move(onLine)),
      m_wake(NewWake()),
      m_framer([this](std::string message) { m_arrived.push_back(std::move(message)); }) {}

ActionChannel::~ActionChannel() {
    StopThread();
}

// Joins the thread, so it must not be reached from a sink running on that thread. The flag is set
// before the wake, so the woken loop sees it after one last exchange, and is cleared for the next
// Attach.
void ActionChannel::StopThread() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    Wake();
    m_thread.join();
    m_stopping = false;
}

void ActionChannel::Wake() {
    const std::uint64_t one = 1;
    // The result can be ignored: a full eventfd counter refuses the write, but is then readable
    // already and wakes the poll anyway.
    [[maybe_unused]] const ssize_t written = write(m_wake.Get(), &one, sizeof one);
}

std::optional<std::uint64_t> ActionChannel::Ask(const frame::PageAction& action,
                                                std::optional<std::int64_t> atUs) {
    std::optional<std::uint64_t> id;
    {
        std::lock_guard lock(m_mutex);
        id = m_queue.Push(action, atUs);
    }
    if (id) Wake();
    return id;
}

void ActionChannel::NewPage() {
    Said said;
    {
        std::lock_guard lock(m_mutex);
        Lose(m_queue.Clear(), "a new task came before it reached the page", said);
    }
    Deliver(said);
}

void ActionChannel::SetData(std::string json) {
    std::lock_guard lock(m_mutex);
    m_queue.SetData(std::move(json));
}

void ActionChannel::SetHistory(const nlohmann::json& begin) {
    std::lock_guard lock(m_mutex);
    m_queue.SetHistory(begin);
}

std::size_t ActionChannel::Waiting() const {
    std::lock_guard lock(m_mutex);
    return m_queue.Waiting();
}

void ActionChannel::Attach(platform::UniqueFd socket) {
    // The old thread uses the socket and framer without expecting them to change, so it must be
    // gone before they are replaced.
    StopThread();
    {
        std::lock_guard lock(m_mutex);
        m_queue.Restart();
        // A fresh framer drops any half message left by the previous renderer, which would corrupt
        // the first one of this stream.
        m_framer =
            frame::MessageFramer([this](std::string message) { m_arrived.push_back(std::move(message)); });
        m_arrived.clear();
        m_socket = std::move(socket);
        m_socketEnded = !m_socket;
    }
    // A thread for each renderer: between renderers nothing is to be read or written.
    if (m_socket) m_thread = std::thread([this] { Run(); });
}

void ActionChannel::Detach(std::chrono::milliseconds disposeLimit) {
    {
        std::unique_lock lock(m_mutex);
        if (m_thread.joinable() && !m_socketEnded && disposeLimit.count() > 0) {
            m_disposed = false;
            m_queue.PushDispose();
            Wake();
            // The wait releases the mutex, which the thread needs to send the dispose request and
            // read its reply. A socket that ends also stops the wait.
            m_changed.wait_for(lock, disposeLimit, [&] { return m_disposed || m_socketEnded; });
        }
    }
    StopThread();
    Said said;
    {
        std::lock_guard lock(m_mutex);
        // What the renderer said up to its end still counts; nothing more is written to it.
        Read(said);
        m_socket.Reset();
        m_socketEnded = true;
        // Comes after the final read: with three actions out and two answers still in the socket,
        // only the third is left to be lost.
        Lose(m_queue.CutOff(), "the renderer ended before the page answered", said);
    }
    Deliver(said);
}

void ActionChannel::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const int socket = m_socketEnded ? -1 : m_socket.Get();
        // POLLOUT is asked for only while bytes wait, since a writable socket would otherwise end
        // every poll at once. An ended socket is left out for the same reason.
        pollfd watched[2] = {{m_wake.Get(), POLLIN, 0},
                             {socket, static_cast<short>(POLLIN | (m_queue.Unwritten() ? POLLOUT : 0)), 0}};
        lock.unlock();
        const int ready = poll(watched, socket >= 0 ? 2 : 1, -1);
        std::uint64_t count = 0;
        if (ready > 0 && (watched[0].revents & POLLIN) != 0) [[maybe_unused]]
            const ssize_t drained = read(m_wake.Get(), &count, sizeof count);
        lock.lock();
        if (ready < 0 && errno != EINTR) continue;
        Said said;
        Exchange(said);
        if (said.answers.empty() && said.lines.empty()) continue;
        lock.unlock();
        Deliver(said);
        lock.lock();
    }
}

void ActionChannel::Exchange(Said& said) {
    Read(said);
    if (m_socket && !m_socketEnded && !m_queue.Flush(m_socket.Get())) m_socketEnded = true;
    if (m_socketEnded || m_disposed) m_changed.notify_all();
}

void ActionChannel::Read(Said& said) {
    if (!m_socket || m_socketEnded) return;
    char buffer[16384];
    for (;;) {
        // Must not block, as the mutex is held; the loop runs until the socket is empty. A
        // 40000-byte message needs at least three rounds, and the framer joins the pieces.
        const ssize_t got = recv(m_socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (!m_framer.Feed({buffer, static_cast<std::size_t>(got)})) {
                said.lines.push_back("the renderer's answers broke off: " + m_framer.Error());
                // A broken stream is not read further, but messages completed before the break are
                // still taken below.
                m_socketEnded = true;
                break;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_socketEnded = true;
        break;
    }
    for (const std::string& message : m_arrived) Take(message, said);
    m_arrived.clear();
}

void ActionChannel::Take(const std::string& message, Said& said) {
    const nlohmann::json object = frame::ParseBoundedJson(message);
    if (!object.is_object()) return;
    if (const auto answer = object.find("answer"); answer != object.end()) {
        std::optional<frame::ActionAnswer> taken = frame::AnswerFromJson(*answer);
        if (!taken) return;
        // Only an answer to an action the renderer was given counts, once, under the verb it was given.
        std::optional<std::string> verb = m_queue.Answered(taken->id);
        // An unknown or repeated id ends here, so a second answer to one action is dropped.
        if (!verb) return;
        taken->action = std::move(*verb);
        said.answers.push_back(std::move(*taken));
        return;
    }
    if (const auto line = object.find("line"); line != object.end() && line->is_string()) {
        said.lines.push_back(line->get<std::string>());
        return;
    }
    if (const auto disposed = object.find("disposed"); disposed != object.end() && disposed->is_boolean())
        m_disposed = m_disposed || disposed->get<bool>();
}

void ActionChannel::Lose(const std::vector<AskedAction>& actions, const char* why, Said& said) {
    for (const AskedAction& action : actions)
        said.answers.push_back(frame::MakeAnswer(action.id, action.verb, frame::AnswerStatus::Lost, why));
}

// Call without the mutex, so that a sink may call Ask. Sinks run on the channel's thread or on
// that of a NewPage or Detach caller, possibly at the same time.
void ActionChannel::Deliver(const Said& said) {
    for (const std::string& line : said.lines) m_onLine(line);
    for (const frame::ActionAnswer& answer : said.answers) m_onAnswer(answer);
}

}  // namespace plugin::link
