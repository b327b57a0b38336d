/*
 * Runs a thread that polls the action stream together with a stop pipe and feeds what it reads to
 * a framer. Each complete message is parsed and goes to one of three sinks: action, refused or
 * problem. However the loop returns, the ended sink, if set, is called last on that same thread.
 */
#include "renderer/shell/action_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/message_framer.h"

namespace renderer {

ActionReader::ActionReader(int fd, Sinks sinks) : m_fd(fd), m_sinks(std::move(sinks)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    m_stopRead = ends[0];
    m_stopWrite = ends[1];
    // Started last, because Run polls m_stopRead and uses the sinks straight away.
    m_thread = std::thread([this] { Run(); });
}

ActionReader::~ActionReader() {
    const char stop = 0;
    while (write(m_stopWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    // The thread may still be polling the pipe, so both ends stay open until it has returned.
    m_thread.join();
    close(m_stopRead);
    close(m_stopWrite);
}

void ActionReader::Run() {
    ReadUntilEnd();
    if (m_sinks.ended) m_sinks.ended();
}

void ActionReader::ReadUntilEnd() {
    frame::MessageFramer framer([this](std::string message) {
        auto parsed = ParseAction(message);
        if (auto* action = std::get_if<Action>(&parsed)) {
            m_sinks.action(std::move(*action));
            return;
        }
        Refusal& refusal = std::get<Refusal>(parsed);
        if (refusal.id != 0)
            m_sinks.refused(std::move(refusal));
        else
            m_sinks.problem("an action message is ignored: " + refusal.why);
    });
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        std::array<pollfd, 2> watched{{{m_fd, POLLIN, 0}, {m_stopRead, POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            m_sinks.problem(std::string("cannot wait for actions: ") + std::strerror(errno));
            return;
        }
        // Stop is looked at before the stream, so a steady flow of actions cannot delay the
        // destructor; bytes not yet read stay unread.
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        const ssize_t got = read(m_fd, buffer.data(), buffer.size());
        if (got < 0) {
            // Neither is an end of the stream: the loop goes back to poll.
            if (errno == EINTR || errno == EAGAIN) continue;
            m_sinks.problem(std::string("cannot read actions: ") + std::strerror(errno));
            return;
        }
        if (got == 0) {
            if (!framer.Finish()) m_sinks.problem(framer.Error());
            return;
        }
        if (!framer.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            m_sinks.problem(framer.Error());
            return;
        }
    }
}

}  // namespace renderer
