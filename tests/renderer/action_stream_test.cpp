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
using renderer::Refusal;

// Builds the wire form by hand: the body's length as four bytes, lowest first, then the body. The
// 17 characters of {"action":"next"} get 11 00 00 00 in hex. The braces make a string of exactly
// four chars, so zero bytes in the length are kept rather than ending it.
std::string Framed(const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                    static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    return out + body;
}

TEST(MessageFramer, MessagesComeOutWholeHoweverTheBytesArrive) {
    // The 70000 character body needs more than two length bytes: 70000 is 0x11170, sent as 70 11
    // 01 00. The empty body is a length of four zero bytes and still has to come out as a message
    // of its own.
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
        // substr shortens the last piece to what is left, so the piece size need not divide the
        // stream. The last size listed is the whole stream, fed in a single call.
        for (std::size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(framer.Feed(std::string_view(stream).substr(at, piece)));
        // Finish holds only when the bytes end exactly between two messages; the test below has
        // the streams that stop elsewhere.
        EXPECT_TRUE(framer.Finish());
        EXPECT_EQ(got, bodies);
    }
}

TEST(MessageFramer, BrokenStreamsEndTheReadingWithAReason) {
    struct Case {
        const char* what;
        std::string stream;
        bool feedFails;  // the fault is seen while feeding, not at the end
        // Messages handed on before the fault. They stay delivered: breaking the stream later
        // takes none of them back.
        std::size_t messagesBefore;
    };
    // Framed("") is four zero bytes, here replaced by 01 00 20 00. Read lowest byte first that is
    // 0x200001, or 2097153, one more than the longest length allowed in the next case (0x200000).
    const std::string over = Framed("").replace(0, 4, std::string{'\x01', '\x00', '\x20', '\x00'});
    // A length over the bound fails as soon as it is read, without waiting for its body. The other
    // streams are valid as far as they go, so Feed accepts them and Finish finds the cut: nine
    // bytes of a framed message are its length and five bytes of body, and 05 00 is half a length.
    // The explicit size 2 keeps that zero byte.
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
        // Both kinds of fault end here alike, with Finish false and a reason to read. In the cut
        // cases this call is what breaks the stream, and so why the Feed below is refused.
        EXPECT_FALSE(framer.Finish());
        EXPECT_FALSE(framer.Error().empty());
        EXPECT_EQ(messages, c.messagesBefore);
        // Nothing more is taken once the stream is broken.
        EXPECT_FALSE(framer.Feed(Framed("{}")));
        EXPECT_EQ(messages, c.messagesBefore);
    }
}

// The actions the element sends, each with its fields and the id its answer carries.
TEST(ParseAction, EachActionWithItsFieldsAndId) {
    // A refusal is recorded as a failure with its reason, and an empty Action is returned so that
    // the remaining cases still run. ASSERT_TRUE would not compile here, since it returns nothing
    // from a lambda that has to return an Action.
    const auto parse = [](const std::string& json) {
        auto parsed = renderer::ParseAction(json);
        EXPECT_TRUE(std::holds_alternative<Action>(parsed)) << json << ": " << std::get<Refusal>(parsed).why;
        return std::holds_alternative<Action>(parsed) ? std::get<Action>(parsed) : Action{};
    };
    // Makes the complete expected action, so that one comparison also catches a field that was set
    // when it should have kept its default. A message that leaves them out gives delta 1, no step
    // and no skipping of the animation.
    const auto page = [](frame::Verb verb, std::string text, std::string name, std::int64_t delta,
                         std::optional<std::int64_t> step, bool skip) {
        frame::PageAction action;
        action.verb = verb;
        action.text = std::move(text);
        action.name = std::move(name);
        action.delta = delta;
        action.step = step;
        action.skipAnimation = skip;
        return action;
    };
    // The goto field lands in step, where null counts as left out, and the payload of a custom
    // action lands in text. Unknown fields such as extra are ignored. The id of the first play
    // message is the largest 64 bit unsigned number, so reading ids as signed or as floating point
    // would lose it.
    const struct {
        std::string message;
        frame::PageAction action;
        std::uint64_t id;
    } cases[] = {
        {R"({"action":"update","text":"a\"b\\c</script>\n\u2028 é 😀","skipAnimation":true,"id":1})",
         page(frame::Verb::Update, "a\"b\\c</script>\n\xE2\x80\xA8 \xC3\xA9 \xF0\x9F\x98\x80", "", 1, {},
              true),
         1},
        {R"({"action":"play","delta":-2,"goto":7,"skipAnimation":false,"id":18446744073709551615})",
         page(frame::Verb::Play, "", "", -2, 7, false), 18446744073709551615u},
        {R"({"action":"play","delta":1,"goto":null,"skipAnimation":false,"id":3})",
         page(frame::Verb::Play, "", "", 1, {}, false), 3},
        {R"({"action":"next","id":4})", page(frame::Verb::Next, "", "", 1, {}, false), 4},
        {R"({"action":"stop","skipAnimation":true,"id":5})", page(frame::Verb::Stop, "", "", 1, {}, true), 5},
        {R"({"action":"reload","id":6})", page(frame::Verb::Reload, "", "", 1, {}, false), 6},
        {R"({"action":"call","name":"titles.lower.show","text":"x","extra":1,"id":7})",
         page(frame::Verb::Call, "x", "titles.lower.show", 1, {}, false), 7},
        {R"({"action":"custom","name":"wipe","payload":"{\"x\":1}","id":8})",
         page(frame::Verb::Custom, R"({"x":1})", "wipe", 1, {}, false), 8},
        // A stream without ids is carried out, and nobody answered.
        {R"({"action":"next"})", page(frame::Verb::Next, "", "", 1, {}, false), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Action action = parse(c.message);
        EXPECT_EQ(action.kind, Action::Kind::Page);
        EXPECT_EQ(action.page, c.action);
        EXPECT_EQ(action.id, c.id);
    }

    // A begin message carries state instead of a page action: its playing and step fields are read
    // back through the history. The negative load in the second message becomes 0 instead of
    // wrapping round to a huge unsigned number.
    const Action begin =
        parse(R"({"action":"begin","data":"{}","playing":true,"step":2,"calls":[],"load":12})");
    EXPECT_EQ(begin.kind, Action::Kind::Begin);
    EXPECT_EQ(begin.load, 12u);
    EXPECT_TRUE(begin.history.Playing());
    EXPECT_EQ(begin.history.Step(), 2);
    EXPECT_EQ(parse(R"({"action":"begin","load":-1})").load, 0u);
    EXPECT_EQ(parse(R"({"action":"dispose"})").kind, Action::Kind::Dispose);
}

// A message that holds no action is refused under its id when it gives one that can be read, and is only
// said when it does not.
TEST(ParseAction, MessagesWithoutAnActionSayWhyUnderTheirId) {
    // An empty verb here means that the case does not fix the verb, only its length. The message
    // with broken UTF-8 has an id of 13 in its text but is expected under 0, because a message
    // that cannot be read as a whole gives no id. The raw string marked with j needs that mark, as
    // its text contains a bracket followed by a quote.
    const struct {
        std::string message;
        std::uint64_t id;
        const char* verb;
    } cases[] = {
        {"", 0, ""},
        {"not json", 0, ""},
        {"[1,2]", 0, ""},
        {R"({"text":"no action","id":1})", 1, ""},
        {R"({"action":7,"id":2})", 2, ""},
        {R"({"action":"dance","id":3})", 3, "dance"},
        {R"({"action":"update","id":4})", 4, "update"},
        {R"({"action":"update","text":5,"id":5})", 5, "update"},
        {R"({"action":"play","delta":"1","id":6})", 6, "play"},
        {R"({"action":"play","goto":1.5,"id":7})", 7, "play"},
        {R"({"action":"stop","skipAnimation":"no","id":8})", 8, "stop"},
        {R"({"action":"custom","name":"x","id":14})", 14, "custom"},
        {R"({"action":"call","name":"update","text":null,"id":9})", 9, "call"},
        {R"j({"action":"call","name":"a.b;alert(1)","text":"","id":10})j", 10, "call"},
        {R"({"action":"call","name":"","text":"","id":11})", 11, "call"},
        {R"({"action":"call","name":"1a","text":"","id":12})", 12, "call"},
        {"{\"action\":\"update\",\"text\":\"\xFF\xFE\",\"id\":13}", 0, ""},
        // An id that is no whole number above 0 is none.
        {R"({"action":"next","id":0})", 0, "next"},
        {R"({"action":"next","id":-4})", 0, "next"},
        {R"({"action":"next","id":1.5})", 0, "next"},
        {R"({"action":"next","id":"4"})", 0, "next"},
        {std::string(R"({"action":")") + std::string(100, 'v') + R"(","id":15})", 15, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto parsed = renderer::ParseAction(c.message);
        // Must stop the test on failure: std::get on the wrong alternative throws.
        ASSERT_TRUE(std::holds_alternative<Refusal>(parsed));
        const Refusal& refusal = std::get<Refusal>(parsed);
        EXPECT_FALSE(refusal.why.empty());
        EXPECT_EQ(refusal.id, c.id);
        if (*c.verb != '\0') {
            EXPECT_EQ(refusal.verb, c.verb);
        } else {
            // Reached by the action name of 100 letters, among others: whatever verb a refusal
            // repeats is held to 64 bytes, so a message cannot make the answer to it grow without
            // limit.
            EXPECT_LE(refusal.verb.size(), 64u);
        }
    }
}

// Messages that would crash or fool the page if carried out, each refused with its own reason.
TEST(ParseAction, DeepDataAndScriptMakingCallsAreRefused) {
    // The two sides of the limit: one level too many, and exactly as many as allowed.
    const std::string deep = testing_support::NestedArrays(frame::kMaxJsonDepth + 1),
                      deepest = testing_support::NestedArrays(frame::kMaxJsonDepth);
    // dump() writes nested data given as text or payload as an escaped string. The message itself
    // then stays shallow, and what these cases test is the depth of the JSON inside the string.
    const auto message = [](nlohmann::json fields) {
        fields["id"] = 1;
        return fields.dump();
    };
    // Here the arrays are spliced in as real JSON, so the message itself is too deep. Its action
    // is valid and an unknown field alone would be ignored, which leaves the depth as the only
    // ground for refusal.
    std::string deepMessage = R"({"action":"next","extra":)";
    deepMessage += deep;
    deepMessage += '}';
    // The run of 2^20 opening brackets is never closed, yet the reason expected is its depth and
    // not its bad syntax. The call to titles.eval is carried out: a name is not refused merely
    // because its last part is eval.
    const struct {
        std::string message;
        std::string problem;  // a part of the reason; empty: carried out
    } cases[] = {
        {deepMessage, "the message nests more than 256 arrays and objects deep"},
        {std::string(std::size_t{1} << 20, '['), "the message nests more than 256 arrays and objects deep"},
        {message({{"action", "update"}, {"text", deep}}), "nests more than 256 arrays and objects deep"},
        {message({{"action", "custom"}, {"name", "x"}, {"payload", deep}}),
         "nests more than 256 arrays and objects deep"},
        {message({{"action", "call"}, {"name", "eval"}, {"text", "alert(1)"}}),
         "would run the text as script"},
        {message({{"action", "call"}, {"name", "window.location.assign"}, {"text", "javascript:alert(1)"}}),
         "would run the text as script"},
        {message({{"action", "call"}, {"name", "globalThis.document.write"}, {"text", "<script>"}}),
         "would run the text as script"},
        {message({{"action", "update"}, {"text", deepest}}), ""},
        {message({{"action", "custom"}, {"name", "x"}, {"payload", deepest}}), ""},
        {message({{"action", "call"}, {"name", "titles.eval"}, {"text", "x"}}), ""},
    };
    for (const auto& c : cases) {
        // Keeps a failure readable, as one of the messages is a mebibyte long.
        SCOPED_TRACE(c.message.substr(0, 80));
        const auto parsed = renderer::ParseAction(c.message);
        if (c.problem.empty()) {
            EXPECT_TRUE(std::holds_alternative<Action>(parsed));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Refusal>(parsed));
        EXPECT_NE(std::get<Refusal>(parsed).why.find(c.problem), std::string::npos)
            << std::get<Refusal>(parsed).why;
    }
}

// What the reader hands on, gathered under a lock: it calls from its own thread.
struct Gathered {
    // Guards the three lists below. A test that reads them while its reader is alive has to hold
    // it too.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Action> actions;
    std::vector<Refusal> refused;
    std::vector<std::string> problems;

    // The functions keep a pointer to this object, so it has to outlive the reader. The tests
    // declare Gathered before the reader, which is therefore destroyed first. The fourth sink is
    // left empty.
    renderer::ActionReader::Sinks Sinks() {
        return {[this](Action action) {
                    std::lock_guard lock(mutex);
                    actions.push_back(std::move(action));
                    changed.notify_all();
                },
                [this](Refusal refusal) {
                    std::lock_guard lock(mutex);
                    refused.push_back(std::move(refusal));
                    changed.notify_all();
                },
                [this](std::string problem) {
                    std::lock_guard lock(mutex);
                    problems.push_back(std::move(problem));
                    changed.notify_all();
                },
                {}};
    }
    // Waits for at least these counts and returns false after 30 seconds. The condition is checked
    // under the lock before the first wait, so what arrived earlier is not missed. Refusals are
    // not counted: a test that needs one waits for an action sent after it.
    bool WaitFor(std::size_t actionCount, std::size_t problemCount) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return actions.size() >= actionCount && problems.size() >= problemCount;
        });
    }
};

// Owns both ends. The reader under test is only lent the read end, so a Pipe has to be declared
// before the reader that uses it.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(m_ends, O_CLOEXEC), 0); }
    ~Pipe() {
        CloseWriter();
        close(m_ends[0]);
    }
    int Reader() const { return m_ends[0]; }
    void Write(const std::string& bytes) {
        // A short write counts as a failure, as the rest would never be sent. The assertion leaves
        // only this method, not the test that called it.
        ASSERT_EQ(write(m_ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The reading side sees the end of the stream only when the write end is closed. Setting it to
    // -1 lets the destructor call this again without closing a descriptor number that may since
    // belong to something else.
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
    // The first message is an action. The second is no JSON and has no id to answer under, so it
    // is reported as a problem, and the reading goes on.
    pipe.Write(Framed(R"({"action":"update","text":"one","id":1})") + Framed("nonsense"));
    pipe.Write(Framed(R"({"action":"dance","id":2})") + Framed(R"({"action":"next","id":3})"));
    // Two actions and one problem. The refusal of id 2 is then in as well, since it stands before
    // the action with id 3 in the stream.
    ASSERT_TRUE(gathered.WaitFor(2, 1));
    // A stream cut inside a message ends the reading with one problem; nothing after it is read.
    pipe.Write(Framed(R"({"action":"stop"})").substr(0, 10));
    pipe.CloseWriter();
    ASSERT_TRUE(gathered.WaitFor(2, 2));
    // Declared after the reader and so released before the reader is destroyed; a sink waiting for
    // the mutex at that moment can still finish.
    std::lock_guard lock(gathered.mutex);
    ASSERT_EQ(gathered.actions.size(), 2u);
    EXPECT_EQ(gathered.actions[0].page.text, "one");
    EXPECT_EQ(gathered.actions[1].page.verb, frame::Verb::Next);
    EXPECT_EQ(gathered.actions[1].id, 3u);
    // The message without an action but with an id is to be answered; the one without either is said.
    ASSERT_EQ(gathered.refused.size(), 1u);
    EXPECT_EQ(gathered.refused[0].id, 2u);
    EXPECT_EQ(gathered.problems.size(), 2u);
}

TEST(ActionReader, StopsWhenDestroyedWhileTheStreamIsOpen) {
    Pipe pipe;
    Gathered gathered;
    {
        // The inner block destroys the reader while the write end is still open, so its thread
        // gets no end of stream to wake it. Waiting for one action first makes sure the thread is
        // already reading.
        renderer::ActionReader reader(pipe.Reader(), gathered.Sinks());
        pipe.Write(Framed(R"({"action":"next","id":1})"));
        ASSERT_TRUE(gathered.WaitFor(1, 0));
    }
    std::lock_guard lock(gathered.mutex);
    // Being stopped from outside is not a fault of the stream, so no problem may be reported for
    // it.
    EXPECT_TRUE(gathered.problems.empty());
}

}  // namespace
