// JSON from outside is refused when it nests deeper than the bound, before any value is built of it,
// and what the history keeps is held to the same bound.

#include "common/bounded_json.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>

#include "common/title_history.h"
#include "tests/support/nested_json.h"

namespace {

using frame::kMaxJsonDepth;
using testing_support::NestedArrays;

// `depth` objects within each other.
std::string NestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t k = 0; k < depth; ++k) text += "{\"a\":";
    text += "1";
    text.append(depth, '}');
    return text;
}

// Appended, not added: GCC 12 at -O3 takes `"literal" + text` for an overlapping copy.
std::string Joined(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += part;
    return text;
}

TEST(BoundedJson, NestingBeyondTheBoundIsRefusedAndUpToItRead) {
    const std::string deepInString = Joined({"[\"", std::string(kMaxJsonDepth + 1, '['), "\"]"});
    const std::string escapedQuote = Joined({"[\"\\\"", std::string(kMaxJsonDepth + 1, '{'), "\"]"});
    const std::string siblings =
        Joined({"[", NestedArrays(kMaxJsonDepth - 1), ",", NestedArrays(kMaxJsonDepth - 1), "]"});
    const struct {
        std::string text;
        bool tooDeep;
        bool json;
    } cases[] = {
        {NestedArrays(kMaxJsonDepth), false, true},
        {NestedObjects(kMaxJsonDepth), false, true},
        {NestedArrays(kMaxJsonDepth / 2, NestedObjects(kMaxJsonDepth / 2)), false, true},
        // Siblings add no depth.
        {siblings, false, true},
        {deepInString, false, true},
        {escapedQuote, false, true},
        {NestedArrays(kMaxJsonDepth + 1), true, true},
        {NestedObjects(kMaxJsonDepth + 1), true, true},
        {NestedArrays(kMaxJsonDepth / 2, NestedObjects(kMaxJsonDepth / 2 + 1)), true, true},
        // A megabyte of openings that never close: a parser would have built them before it failed.
        {std::string(std::size_t{1} << 20, '['), true, false},
        {Joined({"{\"a\": [", std::string(kMaxJsonDepth, '['), " x"}), true, false},
        {"{broken", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(frame::NestsTooDeep(c.text), c.tooDeep);
        EXPECT_EQ(frame::IsBoundedJson(c.text), c.json && !c.tooDeep);
        const nlohmann::json value = frame::ParseBoundedJson(c.text);
        EXPECT_EQ(value.is_discarded(), !c.json || c.tooDeep);
        if (!value.is_discarded()) {
            EXPECT_EQ(value, nlohmann::json::parse(c.text));
        } else {
            EXPECT_EQ(frame::BoundedJsonProblem(c.text),
                      c.tooDeep ? "nests more than 256 arrays and objects deep" : "is not JSON");
        }
    }
}

// A person who wrote broken JSON is told where it breaks and how.
TEST(BoundedJson, ASyntaxErrorIsToldByLineAndColumn) {
    EXPECT_EQ(frame::JsonSyntaxError("{\"a\": 1}"), "");
    EXPECT_TRUE(
        frame::JsonSyntaxError("{\n  \"name\": \"x\",\n}").starts_with("line 3, column 1: syntax error"))
        << frame::JsonSyntaxError("{\n  \"name\": \"x\",\n}");
    EXPECT_TRUE(frame::JsonSyntaxError("1 2").starts_with("line 1, column 3: "));
    EXPECT_EQ(frame::JsonSyntaxError("{\"a\": 1E999}"), "number overflow parsing '1E999'");
    EXPECT_EQ(frame::JsonSyntaxError(NestedArrays(kMaxJsonDepth + 1)),
              "nests more than 256 arrays and objects deep");
}

TEST(BoundedJson, TheHistoryKeepsNoDataTooDeepToRead) {
    const std::string deep = NestedArrays(kMaxJsonDepth + 1);
    const std::string deepest = NestedArrays(kMaxJsonDepth);
    frame::TitleHistory history;
    history.SetData(deep);
    EXPECT_EQ(history.Data(), std::nullopt);
    history.SetData(deepest);
    EXPECT_EQ(history.Data(), deepest);
    history.Record({{"action", "update"}, {"text", "{\"n\":1}"}});
    history.Record({{"action", "call"}, {"name", "f"}, {"text", ""}});
    // Refused by the graphic, so the page still shows the last update, and its calls since.
    history.Record({{"action", "update"}, {"text", deep}});
    EXPECT_EQ(history.Data(), "{\"n\":1}");
    EXPECT_EQ(history.Calls().size(), 1u);

    nlohmann::json begin = history.Begin();
    begin["data"] = deep;
    EXPECT_EQ(frame::TitleHistory::FromBegin(begin).Data(), std::nullopt);
}

TEST(TitleHistory, StepsStayInTheirRangeWhateverTheHostAsks) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    frame::TitleHistory history;
    history.Record({{"action", "play"}, {"goto", kMost}});
    history.Record({{"action", "next"}});
    EXPECT_EQ(history.Step(), kMost);
    history.Record({{"action", "play"}, {"delta", kMost}});
    EXPECT_EQ(history.Step(), kMost);
    history.Record({{"action", "play"}, {"goto", 0}});
    history.Record({{"action", "play"}, {"delta", std::numeric_limits<std::int64_t>::min()}});
    EXPECT_EQ(history.Step(), std::numeric_limits<std::int64_t>::min());
    // A count above the signed range is no goto: the step moves on by one from where it was.
    history.Record({{"action", "play"}, {"goto", 3}});
    history.Record({{"action", "play"}, {"goto", std::numeric_limits<std::uint64_t>::max()}});
    EXPECT_EQ(history.Step(), 4);
}

}  // namespace
