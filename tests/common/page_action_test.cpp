// The one vocabulary of actions: what a line and a message hold, what is refused and why, and that every
// action read comes back the same through either form. Answers: what is taken from a renderer and how it
// is bounded.

#include "common/page_action.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "common/action_answer.h"
#include "common/bounded_json.h"
#include "tests/support/nested_json.h"

namespace {

using frame::PageAction;
using frame::Verb;

// The other fields keep their defaults, so comparing whole actions also shows that reading a line
// set nothing it did not name.
PageAction Of(Verb verb) {
    PageAction action;
    action.verb = verb;
    return action;
}

// A line is either a verb with its argument or, when it starts with a brace, the message form as
// JSON. Each refusal is compared word for word, and the verb before the colon tells which action
// it concerns.
TEST(PageAction, LinesHoldTheirActionOrSayWhyNot) {
    PageAction play = Of(Verb::Play);
    play.delta = 2;
    play.step = 3;
    // The line's "goto" is read into `step`, while "delta" and "skipAnimation" keep their names.
    play.skipAnimation = true;
    PageAction custom = Of(Verb::Custom);
    custom.name = "highlight";
    // A custom action given without a payload holds the JSON text null, not an empty text.
    custom.text = "null";
    PageAction call = Of(Verb::Call);
    call.name = "titles.lower.show";
    // One space ends the name, and the rest is the text byte for byte: the double space and the
    // one at the end must survive.
    call.text = "Jane  Doe ";
    PageAction update = Of(Verb::Update);
    update.text = "{\"name\":\"Jane\"}";
    update.skipAnimation = true;
    const struct {
        const char* line;
        // The alternative held says which outcome is expected: the action itself, or the problem
        // as text. Among the numbers, 18446744073709551615 is whole but above the signed 64-bit
        // range, so it is refused like the quoted "2".
        std::variant<PageAction, std::string> expected;
    } cases[] = {
        {"play {\"delta\":2,\"goto\":3,\"skipAnimation\":true}", play},
        {"custom highlight", custom},
        {"call titles.lower.show Jane  Doe ", call},
        {"{\"action\":\"update\",\"text\":\"{\\\"name\\\":\\\"Jane\\\"}\",\"skipAnimation\":true}", update},
        {"next", Of(Verb::Next)},
        {"jump 3", std::string("unknown action: jump (update, play, next, stop, custom, reload, call)")},
        {"Play", std::string("unknown action: Play (update, play, next, stop, custom, reload, call)")},
        {"play 3", std::string("play: takes a JSON object: {\"delta\":1,\"goto\":2,...}")},
        {"play {\"delta\":\"2\"}", std::string("play: its \"delta\" is not a whole number")},
        {"play {\"goto\":18446744073709551615}", std::string("play: its \"goto\" is not a whole number")},
        {"stop {\"skipAnimation\":1}", std::string("stop: its \"skipAnimation\" is not true or false")},
        {"next now", std::string("next: takes nothing after its name")},
        {"custom", std::string("custom: needs a name")},
        {"custom go {", std::string("custom: the payload is not JSON")},
        {"call eval alert(1)",
         std::string("call: the name is of a function that would run the text as script")},
        {"call 1up x",
         std::string("call: the name is not a path of plain identifiers (such as titles.lower.show)")},
        {"{\"action\":\"call\"}", std::string("call: its \"name\" is not a text")},
        {"{\"action\":7}", std::string("the message names no action")},
        {"{nope", std::string("the line is not JSON")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto read = frame::ParseActionLine(c.line);
        // Checked first and fatally, since std::get on the other alternative would throw and hide
        // which line went wrong.
        ASSERT_EQ(read.index(), c.expected.index());
        if (const auto* problem = std::get_if<std::string>(&c.expected))
            EXPECT_EQ(std::get<std::string>(read), *problem);
        else
            EXPECT_EQ(std::get<PageAction>(read), std::get<PageAction>(c.expected));
    }
    // Update data need not be JSON, yet its nesting is bounded all the same; this is one level too
    // many.
    const std::string deep = "update " + testing_support::NestedArrays(frame::kMaxJsonDepth + 1);
    EXPECT_EQ(std::get<std::string>(frame::ParseActionLine(deep)),
              "update: the data nests more than 256 arrays and objects deep");
    // One byte over the bound. The line below has the same answer for another cause: the byte FF
    // occurs nowhere in UTF-8, so the data is not text.
    EXPECT_EQ(std::get<std::string>(
                  frame::ParseActionLine("update " + std::string(frame::kMaxActionText + 1, 'x'))),
              "update: the data is longer than 1 MiB, or not text");
    EXPECT_EQ(std::get<std::string>(frame::ParseActionLine("update \xff")),
              "update: the data is longer than 1 MiB, or not text");
}

// Writing an action and reading it back must give an equal one, in both forms. The actions chosen
// are those a careless writer would lose something of.
TEST(PageAction, EveryActionComesBackTheSameThroughTheLineAndTheMessage) {
    PageAction spaced = Of(Verb::Custom);
    // Written plainly, "custom two words" would end the name at its first space and take "words"
    // as the payload, so the line has to carry this name another way.
    spaced.name = "two words";
    spaced.text = "[1,{\"a\":null}]";
    PageAction skipped = Of(Verb::Update);
    // An unclosed brace makes this invalid JSON, which is allowed for an update, and it must still
    // come back together with the flag.
    skipped.text = "any text { at all";
    skipped.skipAnimation = true;
    PageAction play = Of(Verb::Play);
    play.delta = -4;
    PageAction stop = Of(Verb::Stop);
    stop.skipAnimation = true;
    PageAction call = Of(Verb::Call);
    // The text stays empty: a call without an argument must not gain one on the way.
    call.name = "a.b";
    for (const PageAction& action : {spaced, skipped, play, stop, call, Of(Verb::Reload), Of(Verb::Next)}) {
        SCOPED_TRACE(frame::ActionLine(action));
        const auto fromLine = frame::ParseActionLine(frame::ActionLine(action));
        // The text after << is evaluated only when the check fails, and then the variant does hold
        // the problem.
        ASSERT_TRUE(std::holds_alternative<PageAction>(fromLine)) << std::get<std::string>(fromLine);
        EXPECT_EQ(std::get<PageAction>(fromLine), action);
        const auto fromMessage = frame::ActionFromMessage(frame::ActionMessage(action));
        ASSERT_TRUE(std::holds_alternative<PageAction>(fromMessage));
        EXPECT_EQ(std::get<PageAction>(fromMessage), action);
    }
}

TEST(ActionAnswer, OnlyWholeAnswersAreTakenAndWhatTheyCarryIsBounded) {
    // In turn: no id, an id of zero, a negative id, an unknown status, no action, and JSON that is
    // not an object. Each gives no answer at all rather than one with gaps filled in.
    for (const char* json :
         {R"({"action":"play","status":"done"})", R"({"id":0,"action":"play","status":"done"})",
          R"({"id":-3,"action":"play","status":"done"})", R"({"id":3,"action":"play","status":"fine"})",
          R"({"id":3,"status":"done"})", "[1]"}) {
        EXPECT_FALSE(frame::AnswerFromJson(nlohmann::json::parse(json))) << json;
    }
    // The codes each status takes when the page gave none; the page's own wins.
    const auto failed =
        frame::AnswerFromJson(nlohmann::json::parse(R"({"id":3,"action":"x","status":"failed"})"));
    // Ends the test here on an empty optional, before the next line reads through it.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->statusCode, frame::kFailedCode);
    const auto own = frame::AnswerFromJson(nlohmann::json::parse(
        R"({"id":3,"action":"x","status":"failed","statusCode":422,"result":{"a":[1]}})"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->statusCode, 422);
    // The result is kept as compact JSON text, not as a parsed value.
    EXPECT_EQ(own->result, "{\"a\":[1]}");
    EXPECT_EQ(frame::AnswerLine(*own), "action 3 (x) failed: status 422");

    // A message over the bound is cut where a character starts; a result over it is left out, and said.
    nlohmann::json big{{"id", 4}, {"action", "x"}, {"status", "failed"}};
    big["statusMessage"] = std::string(frame::kMaxAnswerText - 1, 'm') + "\u00e9\u00e9";
    const auto cut = frame::AnswerFromJson(big);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->statusMessage.size(), frame::kMaxAnswerText - 1);
    // Without a message of its own, the answer's message is free to say that the result was left
    // out.
    big.erase("statusMessage");
    // As JSON text the string gains its two quotes, so a string of just the bound's length is
    // already two bytes over.
    big["result"] = std::string(frame::kMaxAnswerText, 'r');
    const auto dropped = frame::AnswerFromJson(big);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->result.empty());
    EXPECT_EQ(dropped->statusMessage, "its result was longer than 64 KiB and is left out");
    // What is taken comes back the same through its JSON.
    EXPECT_EQ(frame::AnswerFromJson(frame::AnswerJson(*own)), own);
}

}  // namespace
