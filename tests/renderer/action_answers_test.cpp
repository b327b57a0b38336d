// The renderer's answers and lines share one socket and come from more than one thread (the engine's UI
// thread, the action reader's): each message must reach the element whole, even when the socket takes it
// in parts.

#include "renderer/shell/action_answers.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "renderer/engine/renderer_lines.h"
#include "tests/renderer/answer_stream.h"

namespace {

using namespace std::chrono_literals;

TEST(ActionAnswers, LinesAndAnswersFromTwoThreadsReachTheElementWholeThroughASmallSocket) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // A buffer smaller than an answer: those go out in parts, and a line may come between them.
    const int small = 4096;
    ASSERT_EQ(setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    renderer::SetAnswerSocket(ends[0]);

    constexpr int kEach = 300;
    const std::string text(40, 'x');
    std::atomic<bool> answering{true};
    // Lines for as long as answers go out: one that finds the socket full goes to standard error.
    std::thread lines([&] {
        for (int i = 0; answering; ++i) {
            engine::WriteLine("line " + std::to_string(i) + " " + text);
            std::this_thread::sleep_for(50us);
        }
    });
    // Answers larger than the buffer, sent in parts; done ones, so that one dropped is said nowhere.
    const std::string result = '"' + std::string(16 << 10, 'y') + '"';
    std::thread answers([&] {
        for (int i = 1; i <= kEach; ++i) {
            frame::ActionAnswer answer =
                frame::MakeAnswer(static_cast<std::uint64_t>(i), "call", frame::AnswerStatus::Done);
            answer.result = result;
            renderer::Answer(answer);
        }
        answering = false;
    });
    testing_support::AnswerStream stream(ends[1]);
    // Read in short bursts, so that the buffer fills again and again while a message is under way.
    while (answering) {
        stream.Read();
        std::this_thread::sleep_for(200us);
    }
    lines.join();
    answers.join();
    // Alone at the end: it can be read only when the stream before it is whole.
    renderer::Answer(frame::MakeAnswer(kEach + 1, "stop", frame::AnswerStatus::Done, ""));
    EXPECT_TRUE(stream.WaitForAnswer(kEach + 1, 5s));
    renderer::SetAnswerSocket(-1);

    EXPECT_TRUE(stream.Unknown().empty()) << stream.Unknown().front().substr(0, 200);
    // A message that found the socket full is left out whole; those that came are each complete.
    EXPECT_GT(stream.Lines().size(), 0u);
    EXPECT_GT(stream.Answers().size(), 1u);
    for (const std::string& line : stream.Lines())
        EXPECT_TRUE(line.starts_with("line ") && line.ends_with(" " + text)) << line.substr(0, 200);
    for (const frame::ActionAnswer& answer : stream.Answers()) {
        if (answer.id <= kEach) {
            EXPECT_EQ(answer.result, result);
        }
    }
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
