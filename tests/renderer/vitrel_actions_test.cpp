// The real renderer carrying out actions that arrive on its standard input, as the element sends them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/action_answer.h"
#include "common/message_framer.h"
#include "common/page_action.h"
#include "tests/renderer/answer_stream.h"
#include "tests/renderer/element_socket.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/vitrel_region.h"

namespace {

using namespace std::chrono_literals;
using frame::AnswerStatus;
using testing_support::ChildProcess;
using testing_support::ElementSocket;
using testing_support::Region;

const std::string kTextHashPage = std::string(TEST_PAGES_DIR) + "/text_hash.html";

std::uint32_t Fnv1a(const std::string& bytes) {
    std::uint32_t hash = 0x811c9dc5u;
    for (unsigned char b : bytes) hash = (hash ^ b) * 0x01000193u;
    return hash;
}

// A JSON string: quotes, backslashes and control characters escaped, everything else as UTF-8 bytes.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The renderer's standard input, written as the element writes it.
class ActionPipe {
public:
    ActionPipe() {
        EXPECT_EQ(pipe2(m_ends, O_CLOEXEC), 0);
        // A renderer that went away shows as a failed write, not as the end of the test process.
        signal(SIGPIPE, SIG_IGN);
    }
    ~ActionPipe() {
        CloseReader();
        close(m_ends[1]);
    }
    int Reader() const { return m_ends[0]; }
    // The child has its own copy now.
    void CloseReader() {
        if (m_ends[0] >= 0) close(m_ends[0]);
        m_ends[0] = -1;
    }
    bool Send(const std::string& json) {
        const auto n = static_cast<std::uint32_t>(json.size());
        std::string message{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                            static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
        message += json;
        for (std::size_t at = 0; at < message.size();) {
            const ssize_t wrote = write(m_ends[1], message.data() + at, message.size() - at);
            if (wrote <= 0) return false;
            at += static_cast<std::size_t>(wrote);
        }
        return true;
    }

private:
    int m_ends[2] = {-1, -1};
};

// The four blocks' red channels, as the hash they paint.
std::uint32_t PaintedHash(const Region& region) {
    std::uint32_t hash = 0;
    for (int k = 0; k < 4; ++k) {
        const unsigned char* pixel = region.PixelBytes(10 * k + 5, 5);
        if (pixel[0] != 64 || pixel[1] != 64 || pixel[3] != 255) return 0;
        hash |= std::uint32_t{pixel[2]} << (8 * k);
    }
    return hash;
}

TEST(VitrelActions, TextsReachThePageExactlyAsGiven) {
    // As long as an action's text may be.
    const std::string piece = "'\"\\</script>\n\xE2\x80\xA8\xF0\x9F\x98\x80 ${x} `";
    std::string big;
    while (big.size() + piece.size() <= frame::kMaxActionText) big += piece;
    big.append(frame::kMaxActionText - big.size(), 'x');
    const std::string texts[] = {
        "it's \"quoted\" and back\\slashed",
        "</script><script>update('owned')</script>",
        "line\nbreak \xE2\x80\xA8 and \xE2\x80\xA9 \xF0\x9F\x98\x80 \xC3\xA9",
        "",
        big,
    };
    Region region({64, 16});
    testing_support::ErrorLog log;
    ActionPipe actions;
    ChildProcess vitrel(testing_support::VitrelArguments(region, kTextHashPage), log.Path(),
                        actions.Reader());
    ASSERT_TRUE(vitrel.Started());
    actions.CloseReader();
    // Sent at once: those that come before the page has loaded wait for it.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_TRUE(
            actions.Send(R"({"action":"update","text":)" + JsonString(text) + R"(,"skipAnimation":false})"));
        const std::uint32_t expected = Fnv1a(text);
        EXPECT_TRUE(region.WaitForPicture([&](const Region& r) { return PaintedHash(r) == expected; }, 30s));
    }
    // A function reached through a path, on its owner.
    ASSERT_TRUE(actions.Send(R"({"action":"call","name":"titles.lower.show","text":"via a path"})"));
    EXPECT_TRUE(
        region.WaitForPicture([](const Region& r) { return PaintedHash(r) == Fnv1a("via a path"); }, 30s));

    // Without the element's socket nobody is answered: failures are one line each, and the next action
    // goes on.
    ASSERT_TRUE(actions.Send(R"({"action":"call","name":"absent.function","text":"x"})"));
    ASSERT_TRUE(actions.Send(R"({"action":"call","name":"refuse","text":"not today","id":7})"));
    ASSERT_TRUE(actions.Send(R"({"action":"dance"})"));
    ASSERT_TRUE(actions.Send(R"({"action":"update","text":"after the failures"})"));
    EXPECT_TRUE(region.WaitForPicture(
        [](const Region& r) { return PaintedHash(r) == Fnv1a("after the failures"); }, 30s));
    EXPECT_TRUE(log.WaitForLine("Vitrel: action 7 (call) failed: status 500 (not today)", 10s));
    EXPECT_EQ(
        log.LinesWith("Vitrel: action call failed: status 500 (absent.function is not a function)").size(),
        1u);
    EXPECT_EQ(log.LinesWith("dance").size(), 1u);
    EXPECT_FALSE(vitrel.WaitForExit(0ms));
}

// A renderer on `page` for an element of its own, begun with the load under id 1.
class BegunRenderer {
public:
    BegunRenderer(const frame::FrameGeometry& geometry, const std::string& page)
        : m_region(geometry),
          m_vitrel(testing_support::VitrelArguments(m_region, page), m_log.Path(), m_element.RendererEnd()) {
        EXPECT_TRUE(m_vitrel.Started());
        m_element.CloseRendererEnd();
        m_element.Send({{"action", "begin"}, {"load", 1}});
    }
    Region& Picture() { return m_region; }
    ElementSocket& Element() { return m_element; }
    testing_support::AnswerStream& Answers() { return m_element.Answers(); }
    ChildProcess& Process() { return m_vitrel; }
    const testing_support::ErrorLog& Log() const { return m_log; }

private:
    Region m_region;
    testing_support::ErrorLog m_log;
    ElementSocket m_element;
    ChildProcess m_vitrel;
};

// One action, as the element sends it (its id added), and the answer it is to get.
struct Asked {
    nlohmann::json message;
    AnswerStatus status;
    int code;
    std::string statusMessage;  // a part of it
    std::string result;         // the JSON text; empty: none
};

// Sends `asked` under ids from `firstId` on and checks that each is answered once as it should be.
void ExpectAnswers(ElementSocket& element, const std::vector<Asked>& asked, std::uint64_t firstId) {
    for (std::size_t k = 0; k < asked.size(); ++k) {
        nlohmann::json message = asked[k].message;
        message[frame::kActionIdField] = firstId + k;
        element.Send(message);
    }
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const std::uint64_t id = firstId + k;
        SCOPED_TRACE(asked[k].message.dump());
        ASSERT_TRUE(element.Answers().WaitForAnswer(id, 30s));
        const std::vector<frame::ActionAnswer> answers = element.Answers().To(id);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, asked[k].status);
        EXPECT_EQ(answers[0].statusCode, asked[k].code);
        EXPECT_NE(answers[0].statusMessage.find(asked[k].statusMessage), std::string::npos)
            << answers[0].statusMessage;
        EXPECT_EQ(answers[0].result, asked[k].result);
    }
}

nlohmann::json Update(const std::string& text) {
    return {{"action", "update"}, {"text", text}};
}
nlohmann::json Call(const std::string& name, const std::string& text) {
    return {{"action", "call"}, {"name", name}, {"text", text}};
}
nlohmann::json Custom(const std::string& name, const std::string& payload) {
    return {{"action", "custom"}, {"name", name}, {"payload", payload}};
}

TEST(VitrelAnswers, EachActionOfAPlainPageIsAnsweredOnceUnderItsId) {
    BegunRenderer run({64, 16}, kTextHashPage);
    Region& region = run.Picture();
    ElementSocket& element = run.Element();
    ExpectAnswers(
        element,
        {
            {Update("first"), AnswerStatus::Done, 200, "", ""},
            {Call("titles.lower.show", "via a path"), AnswerStatus::Done, 200, "", ""},
            {Call("absent.function", "x"), AnswerStatus::Failed, 500, "absent.function is not a function",
             ""},
            {Call("refuse", "not today"), AnswerStatus::Failed, 500, "not today", ""},
            {Custom("wipe", "{}"), AnswerStatus::Refused, 400, "the page is not a graphic", ""},
            {{{"action", "dance"}}, AnswerStatus::Refused, 400, "dance", ""},
            {Call("eval", "alert(1)"), AnswerStatus::Refused, 400, "would run the text as script", ""},
            {{{"action", "reload"}}, AnswerStatus::Done, 200, "", ""},
            {Update("after the reload"), AnswerStatus::Done, 200, "", ""},
        },
        2);
    EXPECT_TRUE(region.WaitForPicture(
        [](const Region& r) { return PaintedHash(r) == Fnv1a("after the reload"); }, 30s));
    // The load, once; what the reloaded document was brought back to answers nothing, and its failures
    // again are lines.
    testing_support::AnswerStream& answers = element.Answers();
    EXPECT_TRUE(answers.WaitFor([](const auto& s) { return s.Lines().size() >= 2; }, 30s));
    ASSERT_EQ(answers.To(1).size(), 1u);
    EXPECT_EQ(answers.To(1)[0], frame::MakeAnswer(1, "load", AnswerStatus::Done));
    EXPECT_EQ(answers.Answers().size(), 10u);
    EXPECT_EQ(answers.Lines(),
              (std::vector<std::string>{
                  "Vitrel: action call failed: status 500 (absent.function is not a function)",
                  "Vitrel: action call failed: status 500 (not today)"}));
    EXPECT_TRUE(answers.Unknown().empty());
    element.Send({{"action", "dispose"}});
    EXPECT_TRUE(answers.WaitFor([](const auto& s) { return s.Disposed() == 1; }, 30s));
}

TEST(VitrelAnswers, APageWhoseMainLoadFailsFailsItsLoad) {
    BegunRenderer run({64, 16}, std::string(TEST_PAGES_DIR) + "/absent.html");
    testing_support::AnswerStream& answers = run.Answers();
    ASSERT_TRUE(answers.WaitForAnswer(1, 30s));
    EXPECT_EQ(answers.To(1)[0].status, AnswerStatus::Failed);
    EXPECT_NE(answers.To(1)[0].statusMessage.find("absent.html"), std::string::npos)
        << answers.To(1)[0].statusMessage;
}

const std::string kAnsweringGraphic = std::string(TEST_PAGES_DIR) + "/answering/answering.ograf.json";

bool Shows(const Region& region, std::uint32_t colour) {
    return region.Centre() == colour;
}

TEST(VitrelAnswers, AGraphicIsAnsweredWithWhatItsMethodsReturnWhateverItDoesToTheConsole) {
    BegunRenderer run({64, 36}, kAnsweringGraphic);
    Region& region = run.Picture();
    ElementSocket& element = run.Element();
    ExpectAnswers(
        element,
        {
            {Update(R"({"color":"#0000ff"})"), AnswerStatus::Done, 200, "", ""},
            {Update(R"({"answer":{"statusCode":404,"statusMessage":"nope","result":{"why":"x"}}})"),
             AnswerStatus::Failed, 404, "nope", R"({"why":"x"})"},
            {Update(R"({"answer":{"statusCode":201,"statusMessage":"made","result":[1,"2"]}})"),
             AnswerStatus::Done, 201, "made", R"([1,"2"])"},
            {Update(R"({"throw":"bad data"})"), AnswerStatus::Failed, 500, "bad data", ""},
            {Update("not json"), AnswerStatus::Refused, 400, "its data is not JSON", ""},
            {{{"action", "play"}}, AnswerStatus::Done, 200, "", R"({"currentStep":0})"},
            {{{"action", "next"}}, AnswerStatus::Done, 200, "", R"({"currentStep":1})"},
            {Custom("fail", R"({"p":1})"), AnswerStatus::Failed, 500, "asked to fail", R"({"p":1})"},
            {Custom("other", "null"), AnswerStatus::Failed, 404, "no such action: other", ""},
            {Call("update", "x"), AnswerStatus::Refused, 400, "use its custom actions", ""},
            {{{"action", "stop"}}, AnswerStatus::Done, 200, "", ""},
            {{{"action", "reload"}}, AnswerStatus::Done, 200, "", ""},
            {Update(R"({"color":"#ff0000"})"), AnswerStatus::Done, 200, "", ""},
        },
        2);
    EXPECT_TRUE(region.WaitForPicture([](const Region& r) { return Shows(r, 0xFFFF0000u); }, 30s));
    testing_support::AnswerStream& answers = element.Answers();
    ASSERT_EQ(answers.To(1).size(), 1u);
    EXPECT_EQ(answers.To(1)[0].status, AnswerStatus::Done);
    EXPECT_EQ(answers.To(1)[0].statusMessage, "loaded");
    EXPECT_EQ(answers.To(1)[0].result, R"({"width":64})");
    // The reloaded document's load() answers nobody.
    EXPECT_EQ(answers.Answers().size(), 14u);
    EXPECT_TRUE(answers.Lines().empty());
    element.Send({{"action", "dispose"}});
    EXPECT_TRUE(answers.WaitFor([](const auto& s) { return s.Disposed() == 1; }, 30s));
    EXPECT_TRUE(answers.Unknown().empty());
}

TEST(VitrelAnswers, AGraphicThatCannotBeShownRefusesItsLoadAndEveryAction) {
    BegunRenderer run({64, 36}, std::string(TEST_PAGES_DIR) + "/answering/not_real_time.ograf.json");
    ElementSocket& element = run.Element();
    ExpectAnswers(
        element,
        {
            {Update("{}"), AnswerStatus::Refused, 400, "is not made for real-time rendering", ""},
            {{{"action", "play"}}, AnswerStatus::Refused, 400, "is not made for real-time rendering", ""},
        },
        2);
    testing_support::AnswerStream& answers = element.Answers();
    ASSERT_EQ(answers.To(1).size(), 1u);
    EXPECT_EQ(answers.To(1)[0].action, "load");
    EXPECT_EQ(answers.To(1)[0].status, AnswerStatus::Refused);
    ASSERT_EQ(answers.Lines().size(), 1u);
    EXPECT_NE(answers.Lines()[0].find("cannot show the graphic"), std::string::npos);
    element.Send({{"action", "dispose"}});
    EXPECT_TRUE(answers.WaitFor([](const auto& s) { return s.Disposed() == 1; }, 30s));
}

// A play that never ends holds neither a stop nor what comes after it: the stop is answered first, the
// play only at its bound.
TEST(VitrelAnswers, AStopGoesAheadOfAPlayThatNeverEnds) {
    BegunRenderer run({64, 36}, kAnsweringGraphic);
    ElementSocket& element = run.Element();
    ExpectAnswers(element, {{Update(R"({"endlessPlay":true})"), AnswerStatus::Done, 200, "", ""}}, 2);
    element.Send({{"action", "play"}, {"id", 3}});
    element.Send({{"action", "stop"}, {"id", 4}});
    element.Send({{"action", "update"}, {"text", R"({"color":"#0000ff"})"}, {"id", 5}});
    testing_support::AnswerStream& answers = element.Answers();
    ASSERT_TRUE(answers.WaitForAnswer(3, 30s));
    ASSERT_EQ(answers.Answers().size(), 5u);
    EXPECT_EQ(answers.Answers()[2], frame::MakeAnswer(4, "stop", AnswerStatus::Done));
    EXPECT_EQ(answers.Answers()[3], frame::MakeAnswer(5, "update", AnswerStatus::Done));
    EXPECT_EQ(answers.Answers()[4].id, 3u);
    EXPECT_EQ(answers.Answers()[4].status, AnswerStatus::Failed);
    EXPECT_NE(answers.Answers()[4].statusMessage.find("playAction() did not finish within 10 s"),
              std::string::npos)
        << answers.Answers()[4].statusMessage;
}

// A module whose import never ends fails the load at the load's bound, naming the import.
TEST(VitrelAnswers, AnImportThatNeverEndsFailsTheLoadAtItsBound) {
    BegunRenderer run({64, 36}, std::string(TEST_PAGES_DIR) + "/answering/endless_import.ograf.json");
    ElementSocket& element = run.Element();
    ChildProcess& vitrel = run.Process();
    testing_support::AnswerStream& answers = element.Answers();
    ASSERT_TRUE(answers.WaitForAnswer(1, 60s));
    EXPECT_EQ(answers.To(1)[0].status, AnswerStatus::Failed);
    EXPECT_NE(
        answers.To(1)[0].statusMessage.find("the import of endless_import.mjs did not finish within 30 s"),
        std::string::npos)
        << answers.To(1)[0].statusMessage;
    EXPECT_FALSE(vitrel.WaitForExit(0ms));
}

// A graphic hidden by its attribute shows nothing, as in a browser, though our document lays it out.
TEST(VitrelAnswers, AGraphicHiddenByItsAttributeShowsNothing) {
    BegunRenderer run({64, 36}, std::string(TEST_PAGES_DIR) + "/hiding/hiding.ograf.json");
    ASSERT_TRUE(run.Answers().WaitForAnswer(1, 30s));
    run.Element().Send({{"action", "play"}, {"id", 2}});
    EXPECT_TRUE(run.Picture().WaitForCentre(0xFF00FF00u, 30s));
    run.Element().Send({{"action", "stop"}, {"id", 3}});
    EXPECT_TRUE(run.Picture().WaitForCentre(0u, 30s)) << "hidden again once stopped";
}

// A page that prints the marks of answers without end forges none: only the actions asked are answered,
// nothing of it reaches the element or standard error, and pictures keep coming. With VITREL_VERBOSE its
// console is heard, a few lines a second.
TEST(VitrelAnswers, APageThatForgesMarksGetsNoAnswersAndKeepsPainting) {
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        const testing_support::ScopedEnvironmentValue setting(
            "VITREL_VERBOSE", verbose ? std::optional<std::string>("1") : std::nullopt);
        Region region({64, 16});
        testing_support::ErrorLog log;
        ElementSocket element;
        ChildProcess vitrel(
            testing_support::VitrelArguments(region, std::string(TEST_PAGES_DIR) + "/forged_marks.html"),
            log.Path(), element.RendererEnd());
        ASSERT_TRUE(vitrel.Started());
        element.CloseRendererEnd();
        element.Send({{"action", "begin"}, {"load", 1}});
        ASSERT_TRUE(element.Answers().WaitForAnswer(1, 30s));
        for (int k = 0; k < 30; ++k) ASSERT_TRUE(region.WaitForPicture(10s)) << k;
        element.Send({{"action", "update"}, {"text", ""}, {"id", 2}});
        EXPECT_TRUE(region.WaitForPicture(
            [](const Region& r) { return r.PixelBytes(5, 5)[0] != 0 && r.PixelBytes(5, 5)[2] == 0; }, 30s));
        ASSERT_TRUE(element.Answers().WaitForAnswer(2, 30s));
        for (int k = 0; k < 30; ++k) ASSERT_TRUE(region.WaitForPicture(10s)) << k;

        const testing_support::AnswerStream& answers = element.Answers();
        EXPECT_EQ(answers.Answers(),
                  (std::vector<frame::ActionAnswer>{frame::MakeAnswer(1, "load", AnswerStatus::Done),
                                                    frame::MakeAnswer(2, "update", AnswerStatus::Done)}));
        EXPECT_EQ(answers.Disposed(), 0);
        EXPECT_TRUE(answers.Unknown().empty());
        // The page's console reaches the element, and only when asked for.
        const std::vector<std::string> lines = answers.Lines();
        const auto consoleLines = static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("js: "); }));
        EXPECT_EQ(consoleLines, lines.size());
        EXPECT_TRUE(log.LinesWith("vitrel:").empty());
        if (!verbose) {
            EXPECT_EQ(consoleLines, 0u);
        } else {
            // Hundreds of thousands written in these seconds.
            EXPECT_GT(consoleLines, 0u);
            EXPECT_LT(consoleLines, 1000u);
        }
        EXPECT_FALSE(vitrel.WaitForExit(0ms));
    }
}

// A page that floods its console is still answered at once, and what it wrote is heard in part and
// counted whole: the lines shown and the counts of those left out add up to what it wrote.
TEST(VitrelAnswers, AFloodingPageIsAnsweredAndItsConsoleCountedWhole) {
    const testing_support::ScopedEnvironmentValue verbose("VITREL_VERBOSE", std::string("1"));
    BegunRenderer run({64, 16}, std::string(TEST_PAGES_DIR) + "/console_counted.html");
    ASSERT_TRUE(run.Answers().WaitForAnswer(1, 30s));
    // A second of flood.
    std::this_thread::sleep_for(1s);
    nlohmann::json ping = Call("ping", "");
    ping["id"] = 2;
    run.Element().Send(ping);
    ASSERT_TRUE(run.Answers().WaitForAnswer(2, 30s));
    EXPECT_EQ(run.Answers().To(2).at(0).status, AnswerStatus::Done);
    nlohmann::json quiet = Call("quiet", "");
    quiet["id"] = 3;
    run.Element().Send(quiet);
    ASSERT_TRUE(run.Answers().WaitForAnswer(3, 30s));

    // The element's lines, and those that found its socket full on standard error.
    constexpr std::string_view kTotal = "the flood wrote ";
    const auto said = [&] {
        std::vector<std::string> lines = run.Log().LinesWith("js: ");
        for (const std::string& line : run.Answers().Lines()) lines.push_back(line);
        return lines;
    };
    const auto with = [&](std::string_view part) {
        std::vector<std::string> found;
        for (const std::string& line : said())
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    };
    ASSERT_TRUE(run.Answers().WaitFor([&](const auto&) { return !with(kTotal).empty(); }, 30s));
    run.Answers().Read(200ms);
    const std::string total = with(kTotal).at(0);
    const long long written = std::stoll(total.substr(total.find(kTotal) + kTotal.size()));
    long long heard = static_cast<long long>(with(": flood line ").size());
    for (const std::string& line : with("more console messages were left out")) {
        const std::size_t open = line.find('(');
        ASSERT_NE(open, std::string::npos) << line;
        heard += std::stoll(line.substr(open + 1));
    }
    EXPECT_GT(written, 2000);
    EXPECT_EQ(heard, written);
}

}  // namespace
