// The names a host may call a page's functions by: plain identifier paths, and none of a function that
// makes script of the text it is given.

#include "common/call_names.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// A name is parts joined by single dots: each part has at least one character and does not start
// with a digit. The longest name allowed is tried here, and one character more among the refused.
TEST(CallNames, PlainIdentifiersJoinedByDots) {
    for (const std::string& good : std::initializer_list<std::string>{
             "update", "a.b.c", "_x.$y", "titles.lower.show", "A9_$", std::string(frame::kMaxCallName, 'a')})
        EXPECT_TRUE(frame::IsIdentifierPath(good)) << good;
    // The name must match to its very end: "a.b\n" is here because a pattern's end anchor may let
    // a last line break pass. Letters outside ASCII are refused, as are brackets and parentheses,
    // so a name can only look something up, never index or call.
    for (const std::string& bad :
         std::initializer_list<std::string>{"", ".", "a.", ".a", "a..b", "9a", "a b", "a-b", "a[0]", "a()",
                                            "é", "a.b\n", std::string(frame::kMaxCallName + 1, 'a')})
        EXPECT_FALSE(frame::IsIdentifierPath(bad)) << bad;
}

// What counts is where a path leads, not whether a word occurs in it. Names such as window, self,
// top or opener lead to a global object, so what follows them is judged as if it stood first:
// "window.self.top.eval" is "eval". From any element, ownerDocument leads back to the document and
// its defaultView to the window. A function's constructor is Function itself, so a path ending
// there is refused too.
TEST(CallNames, FunctionsThatRunTheTextAsScriptAreRefusedHoweverReached) {
    const struct {
        const char* name;
        bool makesScript;
    } cases[] = {
        {"eval", true},
        {"Function", true},
        {"setTimeout", true},
        {"setInterval", true},
        {"location", true},
        {"location.assign", true},
        {"location.replace", true},
        {"location.reload", true},
        {"document.write", true},
        {"document.writeln", true},
        {"document.location.assign", true},
        {"window.eval", true},
        {"self.Function", true},
        {"globalThis.setTimeout", true},
        {"top.setInterval", true},
        {"parent.location.replace", true},
        {"frames.document.write", true},
        {"window.self.top.eval", true},
        {"opener.eval", true},
        {"document.defaultView.eval", true},
        {"document.defaultView.location.assign", true},
        {"titles.box.ownerDocument.write", true},
        {"titles.box.ownerDocument.defaultView.setTimeout", true},
        {"titles.show.constructor", true},
        {"titles.show.constructor.constructor", true},
        {"document.defaultView.update", false},
        {"titles.box.ownerDocument.title.set", false},
        {"update", false},
        {"titles.lower.show", false},
        {"window", false},
        {"window.update", false},
        {"titles.eval", false},
        {"titles.location.set", false},
        {"evaluate", false},
        {"document.writer", false},
        {"document", false},
        {"myWindow.eval", false},
    };
    // Parts are compared whole: "evaluate", "document.writer" and "myWindow.eval" pass although
    // they contain refused words, and "titles.eval" passes as a property of the page's own object.
    for (const auto& c : cases) EXPECT_EQ(frame::MakesScript(c.name), c.makesScript) << c.name;
}

}  // namespace
