#pragma once

// The renderer's answer socket in the test's own process: what the renderer's classes answer is read back
// as the element reads it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "renderer/shell/action_answers.h"
#include "tests/renderer/answer_stream.h"

namespace testing_support {

class AnswerSocket {
public:
    AnswerSocket() : m_paired(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends) == 0) {
        EXPECT_TRUE(m_paired);
        renderer::SetAnswerSocket(m_ends[0]);
    }
    ~AnswerSocket() {
        renderer::SetAnswerSocket(-1);
        close(m_ends[0]);
        close(m_ends[1]);
    }
    AnswerSocket(const AnswerSocket&) = delete;
    AnswerSocket& operator=(const AnswerSocket&) = delete;

    // Everything answered so far.
    const AnswerStream& Stream() {
        m_stream.Read();
        return m_stream;
    }

private:
    int m_ends[2] = {-1, -1};
    bool m_paired;
    AnswerStream m_stream{m_ends[1]};  // made once the pair is
};

}  // namespace testing_support
