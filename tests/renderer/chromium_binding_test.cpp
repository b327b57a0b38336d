// The Chromium binding's own parts that need no browser: the protocol's framing and routing over a
// socket, our schemes' addresses on the shell, the engine's error names, and the bound on the page's
// console lines.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "renderer/engine/chromium/devtools_connection.h"
#include "renderer/engine/chromium/net_errors.h"
#include "renderer/engine/chromium/scheme_address.h"
#include "renderer/engine/line_budget.h"

namespace {

using engine::chromium::DevToolsConnection;
using nlohmann::json;

// Qt keeps referring to argc and argv for as long as the application lives, so they are static
// like the application itself. It is made on the first call and shared by the later ones, as a
// process may have only one.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "chromium_binding_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the Qt event loop on the test's own thread, where the connection does its work, for at most
// 5 seconds. The condition is asked once more after the loop, so its state at the end decides the
// result and not the clock.
template <class Done>
bool RunUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class Connection : public ::testing::Test {
protected:
    // Also called directly by the test that needs a fresh connection in each round. It replaces
    // the shell's end and the connection but leaves the recorded events alone.
    void SetUp() override {
        App();
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        m_shell.Reset(ends[1]);
        // The connection takes two descriptors, here both for the same socket. dup gives each
        // UniqueFd a number of its own to close; sharing one would close it twice.
        m_connection = std::make_unique<DevToolsConnection>(platform::UniqueFd(dup(ends[0])),
                                                            platform::UniqueFd(ends[0]));
        m_connection->SetEventHandler(
            [this](const std::string& method, const json& params, const std::string& session) {
                // Each event becomes one line, such as Page.loadEventFired@S1:{"t":1}. An empty
                // method is how the connection says that it has ended, recorded as (gone).
                events.push_back(method.empty() ? std::string("(gone)")
                                                : method + "@" + session + ":" + params.dump());
            });
    }
    // What the shell side has been sent, split at the NULs.
    std::vector<json> Sent() {
        // Takes only what is already in the socket, without waiting and without running the event
        // loop, so it relies on Send having written before it returned. What is read is used up: a
        // second call gives only newer messages. Bytes after the last NUL are dropped.
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = recv(m_shell.Get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(n));
        std::vector<json> messages;
        for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
             start = end + 1)
            messages.push_back(json::parse(bytes.substr(start, end - start)));
        return messages;
    }
    void Reply(const std::string& bytes) {
        // Adds no NUL, which lets a test cut a message wherever it likes. The connection reads on
        // this same thread, so a text larger than the socket holds would block here for good; such
        // texts are sent from a second thread. MSG_NOSIGNAL turns a closed far end into an error
        // instead of a signal that kills the process.
        ASSERT_EQ(send(m_shell.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    platform::UniqueFd m_shell;
    std::unique_ptr<DevToolsConnection> m_connection;
    std::vector<std::string> events;
};

TEST_F(Connection, AnswersFindTheirCommandsAndEventsTheirSessionsHoweverTheBytesArrive) {
    std::vector<std::string> answers;
    m_connection->Send("Browser.getVersion", json::object(), {},
                       [&](const json& result, const std::string& error) {
                           answers.push_back("version:" + result.value("product", std::string()) + error);
                       });
    m_connection->Send(
        "Page.navigate", {{"url", "about:blank"}}, "S1",
        [&](const json&, const std::string& error) { answers.push_back("navigate:" + error); });
    // The answers below use the ids found in these messages, so the test does not depend on how
    // the connection numbers its commands.
    const std::vector<json> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["sessionId"], "S1");
    EXPECT_EQ(sent[1]["params"]["url"], "about:blank");
    // A command sent with an empty session has no sessionId at all, rather than an empty one.
    EXPECT_FALSE(sent[0].contains("sessionId"));

    // Out of order, an event between them, a message split across writes and two in one.
    const std::string second = json{{"id", sent[1]["id"]}, {"error", {{"message", "no"}}}}.dump();
    Reply(second.substr(0, 5));
    ASSERT_TRUE(RunUntil([] { return true; }));
    Reply(second.substr(5) + '\0' + R"({"method":"Page.loadEventFired","params":{"t":1},"sessionId":"S1"})" +
          '\0' + json{{"id", sent[0]["id"]}, {"result", {{"product", "Chrome/156"}}}}.dump() + '\0' +
          R"({"id":999,"result":{}})" + '\0');
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
    // The callbacks run in the order the answers arrive, not the order of the commands. The answer
    // with id 999 belongs to no command and changes nothing.
    EXPECT_EQ(answers, (std::vector<std::string>{"navigate:no", "version:Chrome/156"}));
    EXPECT_EQ(events, std::vector<std::string>{R"(Page.loadEventFired@S1:{"t":1})"});
    EXPECT_FALSE(m_connection->Gone());

    // An event a page made too deep to read is passed over; the connection goes on.
    Reply(R"({"method":"Runtime.consoleAPICalled","params":{"args":)" + std::string(300, '[') +
          std::string(300, ']') + R"(},"sessionId":"S1"})" + '\0' +
          R"({"method":"Page.frameNavigated","params":{},"sessionId":"S1"})" + '\0');
    ASSERT_TRUE(RunUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], "Page.frameNavigated@S1:{}");
    EXPECT_FALSE(m_connection->Gone());
}

// A flood of events nobody reads is passed over before it is parsed, and the answers amid it still come.
TEST_F(Connection, WhatIsPassedOverIsNeverReadAndTheRestComesThrough) {
    int asked = 0;
    // The filter is given the raw text of a message, before any parsing, and true drops it. It
    // counts its calls so the test can show that each message was put to it once.
    m_connection->SetPassOver([&](std::string_view text) {
        ++asked;
        return text.find("flood") != std::string_view::npos;
    });
    bool answered = false;
    m_connection->Send("Runtime.evaluate", json::object(), "S1",
                       [&](const json&, const std::string&) { answered = true; });
    // Taken before the flood is built, because the answer hidden behind the flood has to carry the
    // id of this command.
    const json id = Sent().back()["id"];
    std::string flood;
    for (int k = 0; k < 20000; ++k)
        flood +=
            R"({"method":"Runtime.consoleAPICalled","params":{"args":[{"value":"flood"}]},"sessionId":"S1"})" +
            std::string(1, '\0');
    // Not JSON at all, which would end the connection if it were read.
    flood += std::string("{flood") + '\0';
    const std::string bytes = flood + json{{"id", id}, {"result", json::object()}}.dump() + '\0' +
                              R"({"method":"Page.loadEventFired","params":{},"sessionId":"S1"})" + '\0';
    // More than the socket holds: written while the connection reads.
    std::thread shell([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            // send may take only part of the bytes, so the loop goes on from where it stopped. An
            // error ends the thread, so that it can still be joined.
            const ssize_t sent = send(m_shell.Get(), bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (sent <= 0) return;
            at += static_cast<std::size_t>(sent);
        }
    });
    // EXPECT and not ASSERT, since leaving the test before the join would destroy a running
    // thread, which ends the process.
    EXPECT_TRUE(RunUntil([&] { return answered && events.size() == 1; }));
    shell.join();
    EXPECT_EQ(events, std::vector<std::string>{"Page.loadEventFired@S1:{}"});
    // The 20000 flood events, the text that is not JSON, the answer and the load event.
    EXPECT_EQ(asked, 20003);
    EXPECT_FALSE(m_connection->Gone());
}

TEST_F(Connection, APictureOfMegabytesArrivesWholeWhereverItStandsInItsAnswer) {
    std::vector<std::string> pictures;
    // Sends one request and returns its id. The callback records the picture and the damage flag
    // as one text, ending in |1 or |0; a missing flag counts as false, as in the third answer.
    const auto ask = [&] {
        m_connection->Send("HeadlessExperimental.beginFrame", json::object(), "S",
                           [&](const json& result, const std::string&) {
                               pictures.push_back(result.value("screenshotData", std::string("(none)")) +
                                                  "|" + std::to_string(result.value("hasDamage", false)));
                           });
        return Sent().back()["id"].get<long long>();
    };
    // Three mebibytes, 3145728 characters. The plus near the start and the equals sign near the
    // end differ from the rest, so a shifted or cut copy would not compare equal.
    std::string big(3 << 20, 'A');
    big[7] = '+';
    big[big.size() - 2] = '=';
    const long long first = ask(), second = ask(), third = ask();
    // As the shell writes it, the field after another; before it; and a text with an escape in it. More
    // than the socket holds: written beside the loop that reads it.
    std::string replies;
    // Hides the fixture's Reply inside this test: it only collects the text, which the thread
    // below then sends in pieces.
    const auto Reply = [&replies](const std::string& text) { replies += text; };
    Reply(R"({"id":)" + std::to_string(first) + R"(,"result":{"hasDamage":true,"screenshotData":")" + big +
          R"("},"sessionId":"S"})" + '\0');
    Reply(R"({"id":)" + std::to_string(second) + R"(,"result":{"screenshotData":")" + big +
          R"(","hasDamage":false}})" + '\0');
    Reply(R"({"id":)" + std::to_string(third) + R"(,"result":{"screenshotData":"a\/b)" + big + R"("}})" +
          '\0');
    std::thread writer([&] {
        for (std::size_t sent = 0; sent < replies.size();) {
            const ssize_t n = send(m_shell.Get(), replies.data() + sent, replies.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    });
    // The result is kept and checked after the join, as a failed ASSERT before it would leave with
    // the thread still running.
    const bool all = RunUntil([&] { return pictures.size() == 3; });
    writer.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(pictures[0], big + "|1");
    EXPECT_EQ(pictures[1], big + "|0");
    // The escaped slash of the third answer has to be decoded, so a\/b comes out as a/b, while the
    // long rest stays unchanged.
    EXPECT_EQ(pictures[2], "a/b" + big + "|0");
}

TEST_F(Connection, AShellThatGoesOrSpeaksNoJsonIsGoneOnce) {
    for (const bool garbage : {false, true}) {
        // Gives each round a new socket pair and connection, as the previous one is gone for good.
        // In the first round it replaces what the framework had already set up.
        SetUp();
        bool answered = false;
        m_connection->Send("Page.reload", json::object(), "S",
                           [&](const json&, const std::string&) { answered = true; });
        if (garbage)
            Reply(std::string("not json") + '\0');
        else
            m_shell.Reset();
        ASSERT_TRUE(RunUntil([&] { return m_connection->Gone(); })) << garbage;
        // Closing the socket and sending something that is not JSON end alike: one (gone) event,
        // and the callback of the command still waiting is not called.
        EXPECT_EQ(events, std::vector<std::string>{"(gone)"});
        EXPECT_FALSE(answered);
        m_connection->Send("Page.reload", json::object());  // nothing is written, nothing is raised
        // SetUp does not empty this list, so the next round would otherwise count two (gone)
        // events.
        events.clear();
    }
}

TEST(SchemeAddress, OurSchemesTravelAsUnresolvableSecureAddressesAndComeBack) {
    const std::vector<std::string> schemes{"vitrel-graphic"};
    struct Case {
        std::string own, shell;
    };
    // The host becomes the first label and the scheme the second, under .invalid, a top level
    // domain reserved so that it never resolves. Path, query and fragment are carried over
    // unchanged.
    for (const Case& c : std::vector<Case>{
             {"vitrel-graphic://graphic/", "https://graphic.vitrel-graphic.invalid/"},
             {"vitrel-graphic://graphic", "https://graphic.vitrel-graphic.invalid/"},
             {"vitrel-graphic://graphic/a/b.mjs?x=1#y",
              "https://graphic.vitrel-graphic.invalid/a/b.mjs?x=1#y"},
         }) {
        EXPECT_EQ(engine::chromium::ToShellAddress(c.own, schemes), c.shell) << c.own;
        // An address without a path comes back with a slash, because both forms share one shell
        // address. The test for a final c picks out just that case, the one ending in "graphic".
        EXPECT_EQ(engine::chromium::FromShellAddress(c.shell, schemes),
                  c.own.back() == 'c' ? c.own + "/" : c.own);
    }
    // Addresses that are not ours pass through unchanged both ways. The third has no host label
    // before the scheme, and the fourth has our ending only in the middle of its host name.
    for (const std::string other :
         {"https://example.org/", "file:///tmp/a.html", "https://vitrel-graphic.invalid/",
          "https://x.vitrel-graphic.invalid.evil/"}) {
        EXPECT_EQ(engine::chromium::ToShellAddress(other, schemes), other);
        EXPECT_EQ(engine::chromium::FromShellAddress(other, schemes), other);
        EXPECT_FALSE(engine::chromium::ParseShellAddress(other, schemes)) << other;
    }
    const auto asked = engine::chromium::ParseShellAddress(
        "https://graphic.vitrel-graphic.invalid/fonts/My%20Font.woff2?v=2#x", schemes);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->scheme, "vitrel-graphic");
    // The path is percent-decoded and comes without query and fragment, so My%20Font.woff2?v=2#x
    // ends as My Font.woff2. A broken escape such as %zz gives no address at all.
    EXPECT_EQ(asked->path, "/fonts/My Font.woff2");
    EXPECT_FALSE(engine::chromium::ParseShellAddress("https://graphic.vitrel-graphic.invalid/%zz", schemes));
    EXPECT_EQ(engine::chromium::ShellAddressPattern("vitrel-graphic"), "https://*.vitrel-graphic.invalid/*");
}

TEST(NetErrors, NamesGiveChromiumsNumbers) {
    EXPECT_EQ(engine::chromium::NetErrorCode("net::ERR_NAME_NOT_RESOLVED"), -105);
    EXPECT_EQ(engine::chromium::NetErrorCode("net::ERR_ABORTED"), -3);
    EXPECT_EQ(engine::chromium::NetErrorCode("net::ERR_FILE_NOT_FOUND"), -6);
    // A name the table does not know gives -2, Chromium's general failure, so a new error still
    // counts as one.
    EXPECT_EQ(engine::chromium::NetErrorCode("net::ERR_SOMETHING_NEW"), -2);
}

// A page that writes without end is heard a few lines a second, and each line after a pause says how
// many were left out before it.
TEST(LineBudget, LetsAFewLinesASecondThroughAndCountsTheRest) {
    // The budget asks this variable for the time through the function below, so the test moves the
    // clock itself and never sleeps.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    engine::LineBudget budget(3, [&] { return now; });
    std::vector<std::size_t> heldBackBefore;
    for (int second = 0; second < 3; ++second) {
        for (int k = 0; k < 1000; ++k) {
            // A value the expected list does not contain: if Spend let a line through without
            // setting the count, 99 would show up there.
            std::size_t heldBack = 99;
            if (budget.Spend(heldBack)) heldBackBefore.push_back(heldBack);
            now += std::chrono::microseconds(900);
        }
        now += std::chrono::milliseconds(100);
    }
    // Each second lets 3 of its 1000 lines through. The 997 left out are reported by the first
    // line of the next second and then start again from 0. Those of the last second do not appear,
    // as no line follows them.
    EXPECT_EQ(heldBackBefore, (std::vector<std::size_t>{0, 0, 0, 997, 0, 0, 997, 0, 0}));
}

}  // namespace
