#pragma once

// The element's end of the renderer's action socket, for tests that start the real renderer.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "common/message_framer.h"
#include "tests/renderer/answer_stream.h"

namespace testing_support {

// The element's end of the renderer's action socket: actions written as the element writes them, answers
// read as it reads them.
class ElementSocket {
public:
    ElementSocket() : m_paired(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends) == 0) {
        EXPECT_TRUE(m_paired);
        signal(SIGPIPE, SIG_IGN);
    }
    ~ElementSocket() {
        CloseRendererEnd();
        close(m_ends[0]);
    }
    int RendererEnd() const { return m_ends[1]; }
    // The renderer has its own copy now.
    void CloseRendererEnd() {
        if (m_ends[1] >= 0) close(m_ends[1]);
        m_ends[1] = -1;
    }
    void Send(const nlohmann::json& message) {
        const std::string framed = frame::FramedMessage(message.dump());
        ASSERT_EQ(send(m_ends[0], framed.data(), framed.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(framed.size()));
    }
    testing_support::AnswerStream& Answers() { return m_answers; }

private:
    int m_ends[2] = {-1, -1};
    bool m_paired;
    testing_support::AnswerStream m_answers{m_ends[0]};
};

}  // namespace testing_support
