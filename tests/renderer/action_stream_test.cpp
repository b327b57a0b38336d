// The element's action stream: its framing, the actions its messages hold, and the reader on a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/bounded_json.h"
#include "common/message_framer.h"
#include "renderer/shell/action.h"
#include "renderer/shell/action_reader.h"
#include "tests/support/nested_json.h"

namespace {

using renderer::Action;
using renderer::ActionKind;

std::string Framed(const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                    static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    return out + body;
}

TEST(MessageFramer, MessagesComeOutWholeHoweverTheBytesArrive) {
    const std::vector<std::string> bodies{"{\"action\":\"next\"}", "", std::string(70000, 'x'),
                                          "\0\1\2 last"};
    std::string stream;
    for (const std::string& body : bodies) stream += Framed(body);
    // One byte at a time, several messages in one read, and pieces that cut lengths and bodies anywhere.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{4099}, stream.size()}) {
        SCOPED_TRACE(piece);
        std::vector<std::string> got;
        frame::MessageFramer framer([&](std::string message) { got.push_back(std::move(message)); });
        for (std::size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(framer.Feed(std::string_view(stream).substr(at, piece)));
        EXPECT_TRUE(framer.Finish());
        EXPECT_EQ(got, bodies);
    }
}

TEST(MessageFramer, BrokenStreamsEndTheReadingWithAReason) {
    struct Case {
        const char* what;
        std::string stream;
        bool feedFails;  // the fault is seen while feeding, not at the end
        std::size_t messagesBefore;
    };
    const std::string over = Framed("").replace(0, 4, std::string{'\x01', '\x00', '\x20', '\x00'});
    const Case cases[] = {
        {"a length over the bound", Framed("{}") + over + "more", true, 1},
        {"the longest length allowed, then cut",
         Framed("{}") + std::string{'\x00', '\x00', '\x20', '\x00'} + "ab", false, 1},
        {"cut inside a body", Framed("{}") + Framed("{\"action\":\"next\"}").substr(0, 9), false, 1},
        {"cut inside a length", Framed("{}") + std::string("\x05\x00", 2), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t messages = 0;
        frame::MessageFramer framer([&](std::string) { ++messages; });
        EXPECT_EQ(framer.Feed(c.stream), !c.feedFails);
        EXPECT_FALSE(framer.Finish());
        EXPECT_FALSE(framer.Error().empty());
        EXPECT_EQ(messages, c.messagesBefore);
        // Nothing more is taken once the stream is broken.
        EXPECT_FALSE(framer.Feed(Framed("{}")));
        EXPECT_EQ(messages, c.messagesBefore);
    }
}

TEST(ParseAction, EachActionWithItsFields) {
    const auto parse = [](const std::string& json) {
        auto parsed = renderer::ParseAction(json);
        EXPECT_TRUE(std::holds_alternative<Action>(parsed)) << json << ": " << std::get<std::string>(parsed);
        return std::holds_alternative<Action>(parsed) ? std::get<Action>(parsed) : Action{};
    };
    Action update =
        parse(R"({"action":"update","text":"a\"b\\c</script>\n\u2028 é 😀","skipAnimation":true})");
    EXPECT_EQ(update.kind, ActionKind::Update);
    EXPECT_EQ(update.text, "a\"b\\c</script>\n\xE2\x80\xA8 \xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_TRUE(update.skipAnimation);

    Action play = parse(R"({"action":"play","delta":-2,"goto":7,"skipAnimation":false})");
    EXPECT_EQ(play.kind, ActionKind::Play);
    EXPECT_EQ(play.delta, -2);
    EXPECT_EQ(play.gotoStep, 7);
    Action playNull = parse(R"({"action":"play","delta":1,"goto":null,"skipAnimation":false})");
    EXPECT_EQ(playNull.gotoStep, std::nullopt);

    EXPECT_EQ(parse(R"({"action":"next"})").kind, ActionKind::Next);
    EXPECT_EQ(parse(R"({"action":"stop","skipAnimation":false})").kind, ActionKind::Stop);
    EXPECT_EQ(parse(R"({"action":"reload"})").kind, ActionKind::Reload);

    Action custom = parse(R"({"action":"custom","id":"wipe","payload":"{\"x\":1}"})");
    EXPECT_EQ(custom.kind, ActionKind::Custom);
    EXPECT_EQ(custom.id, "wipe");
    EXPECT_EQ(custom.payload, R"({"x":1})");

    Action call = parse(R"({"action":"call","name":"titles.lower.show","text":"x","extra":1})");
    EXPECT_EQ(call.kind, ActionKind::Call);
    EXPECT_EQ(call.name, "titles.lower.show");
    EXPECT_EQ(call.text, "x");
}

TEST(ParseAction, MessagesWithoutAnActionSayWhy) {
    const char* const messages[] = {
        "",
        "not json",
        "[1,2]",
        R"({"text":"no action"})",
        R"({"action":7})",
        R"({"action":"dance"})",
        R"({"action":"update"})",
        R"({"action":"update","text":5})",
        R"({"action":"play","delta":"1"})",
        R"({"action":"play","goto":1.5})",
        R"({"action":"stop","skipAnimation":"no"})",
        R"({"action":"custom","id":"x"})",
        R"({"action":"call","name":"update","text":null})",
        R"j({"action":"call","name":"a.b;alert(1)","text":""})j",
        R"({"action":"call","name":"","text":""})",
        R"({"action":"call","name":"a..b","text":""})",
        R"({"action":"call","name":"1a","text":""})",
        R"({"action":"update","text":"\ud800"})",
        "{\"action\":\"update\",\"text\":\"\xFF\xFE\"}",
    };
    for (const char* message : messages) {
        const auto parsed = renderer::ParseAction(message);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << message;
        EXPECT_FALSE(std::get<std::string>(parsed).empty()) << message;
    }
}

// Messages that would crash or fool the page if carried out, each refused with its own line.
TEST(ParseAction, DeepDataAndScriptMakingCallsAreRefusedWithALine) {
    const std::string deep = testing_support::NestedArrays(frame::kMaxJsonDepth + 1),
                      deepest = testing_support::NestedArrays(frame::kMaxJsonDepth);
    const auto message = [](nlohmann::json fields) { return fields.dump(); };
    std::string deepMessage = R"({"action":"next","extra":)";
    deepMessage += deep;
    deepMessage += '}';
    const struct {
        std::string message;
        std::string problem;  // empty: carried out
    } cases[] = {
        {deepMessage, "the message nests more than 256 arrays and objects deep"},
        {std::string(std::size_t{1} << 20, '['), "the message nests more than 256 arrays and objects deep"},
        {message({{"action", "update"}, {"text", deep}}),
         "action update: its \"text\" nests more than 256 arrays and objects deep"},
        {message({{"action", "custom"}, {"id", "x"}, {"payload", deep}}),
         "action custom: its \"payload\" nests more than 256 arrays and objects deep"},
        {message({{"action", "call"}, {"name", "eval"}, {"text", "alert(1)"}}),
         "action call: \"eval\" would run its text as script"},
        {message({{"action", "call"}, {"name", "window.location.assign"}, {"text", "javascript:alert(1)"}}),
         "action call: \"window.location.assign\" would run its text as script"},
        {message({{"action", "call"}, {"name", "globalThis.document.write"}, {"text", "<script>"}}),
         "action call: \"globalThis.document.write\" would run its text as script"},
        {message({{"action", "update"}, {"text", deepest}}), ""},
        {message({{"action", "custom"}, {"id", "x"}, {"payload", deepest}}), ""},
        {message({{"action", "call"}, {"name", "titles.eval"}, {"text", "x"}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 80));
        const auto parsed = renderer::ParseAction(c.message);
        if (c.problem.empty()) {
            EXPECT_TRUE(std::holds_alternative<Action>(parsed));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_EQ(std::get<std::string>(parsed), c.problem);
    }
}

// What the reader hands on, gathered under a lock: it calls from its own thread.
struct Gathered {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Action> actions;
    std::vector<std::string> problems;

    renderer::ActionReader::Sinks Sinks() {
        return {[this](Action action) {
                    std::lock_guard lock(mutex);
                    actions.push_back(std::move(action));
                    changed.notify_all();
                },
                [this](std::string problem) {
                    std::lock_guard lock(mutex);
                    problems.push_back(std::move(problem));
                    changed.notify_all();
                },
                {}};
    }
    bool WaitFor(std::size_t actionCount, std::size_t problemCount) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return actions.size() >= actionCount && problems.size() >= problemCount;
        });
    }
};

class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(m_ends, O_CLOEXEC), 0); }
    ~Pipe() {
        CloseWriter();
        close(m_ends[0]);
    }
    int Reader() const { return m_ends[0]; }
    void Write(const std::string& bytes) {
        ASSERT_EQ(write(m_ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseWriter() {
        if (m_ends[1] >= 0) close(m_ends[1]);
        m_ends[1] = -1;
    }

private:
    int m_ends[2] = {-1, -1};
};

TEST(ActionReader, HandsOnActionsAndProblemsInOrderUntilTheStreamBreaks) {
    Pipe pipe;
    Gathered gathered;
    renderer::ActionReader reader(pipe.Reader(), gathered.Sinks());
    pipe.Write(Framed(R"({"action":"update","text":"one"})") + Framed("nonsense"));
    pipe.Write(Framed(R"({"action":"next"})"));
    ASSERT_TRUE(gathered.WaitFor(2, 1));
    // A stream cut inside a message ends the reading with one problem; nothing after it is read.
    pipe.Write(Framed(R"({"action":"stop"})").substr(0, 10));
    pipe.CloseWriter();
    ASSERT_TRUE(gathered.WaitFor(2, 2));
    std::lock_guard lock(gathered.mutex);
    ASSERT_EQ(gathered.actions.size(), 2u);
    EXPECT_EQ(gathered.actions[0].text, "one");
    EXPECT_EQ(gathered.actions[1].kind, ActionKind::Next);
    EXPECT_EQ(gathered.problems.size(), 2u);
}

TEST(ActionReader, StopsWhenDestroyedWhileTheStreamIsOpen) {
    Pipe pipe;
    Gathered gathered;
    {
        renderer::ActionReader reader(pipe.Reader(), gathered.Sinks());
        pipe.Write(Framed(R"({"action":"next"})"));
        ASSERT_TRUE(gathered.WaitFor(1, 0));
    }
    std::lock_guard lock(gathered.mutex);
    EXPECT_TRUE(gathered.problems.empty());
}

}  // namespace
