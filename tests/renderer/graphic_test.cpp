// A graphic's manifest, its folder as the renderer serves it, and its actions as the scripts they become,
// through the fake engine.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "common/bounded_json.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/graphic/graphic_document.h"
#include "renderer/graphic/graphic_folder.h"
#include "renderer/graphic/graphic_manifest.h"
#include "renderer/graphic/graphic_page.h"
#include "tests/renderer/answer_socket.h"
#include "tests/renderer/page_jobs.h"

namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, so a nested file such as lib/a b.js can be named straight
// away. Binary mode keeps the bytes as given, and a file already there is replaced whole, which
// lets `Manifest` rewrite its file for each case.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// What an answer's body holds: its text, or the bytes of its file that it names.
std::string Body(const engine::SchemeResponse& response) {
    // Either way of delivering content is accepted, so the tests on the folder need not know
    // whether an answer came as text or as an open file.
    if (!response.file) return response.body;
    std::string bytes(response.fileSize, '\0');
    // pread reads from offset 0 whatever the descriptor's position is, and leaves that position
    // alone.
    const ssize_t got = pread(response.file.Get(), bytes.data(), bytes.size(), 0);
    // A failed read gives -1 and a cut one fewer bytes; both become a text that matches no
    // expected content, so the comparison fails visibly instead of meeting a string padded with
    // zeros.
    return got == static_cast<ssize_t>(bytes.size()) ? bytes : "(short read)";
}

// Puts a real graphic folder on disk for each test, with things inside it that may be served and
// things in and around it that may not. The tests read it through the real file system; no engine
// takes part.
class GraphicFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // get the same path, so each has to start from a cleared folder.
        m_root = fs::temp_directory_path() / ("graphic-test-" + std::to_string(getpid()));
        // A run that ended before TearDown leaves its files behind, and creating the symbolic link
        // below would throw if it still existed.
        fs::remove_all(m_root);
        m_folder = m_root / "graphic";
        Write(m_folder / "main.mjs", "export default class extends HTMLElement {}");
        Write(m_folder / "lib" / "a b.js", "export const a = 1;");
        // Lies beside the graphic's folder, not in it: the target of the paths with ".." and of
        // the link below.
        Write(m_root / "secret.txt", "not the graphic's");
        // The link's own path is inside the folder while its target is not, so a check of the
        // path's text alone would let it through.
        fs::create_symlink(m_root / "secret.txt", m_folder / "link.txt");
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, so a
        // server that simply opened it would hang this test instead of answering.
        mkfifo((m_folder / "pipe").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // A manifest with every required field, changed by `edit`.
    fs::path Manifest(const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json manifest{
            {"$schema", "https://ograf.ebu.io/v1/specification/json-schemas/graphics/schema.json"},
            {"id", "test"},
            {"name", "Test"},
            {"main", "main.mjs"},
            {"supportsRealTime", true},
            {"supportsNonRealTime", false}};
        // The edit comes after the valid fields are set, so a case differs from a good manifest by
        // its own change and a refusal can be put down to that change.
        edit(manifest);
        // The name is the same on each call: a second manifest overwrites the first, and a path
        // returned earlier then names the newer content.
        const fs::path file = m_folder / "test.ograf.json";
        Write(file, manifest.dump());
        return file;
    }

    fs::path m_root;
    fs::path m_folder;
};

// The test creates none of these files, so the answers rest on the text of the task. For a file
// address the host localhost is dropped, %20 becomes a space, and the query and fragment are cut
// off; a broken escape such as %zz gives no path. Relative paths and http addresses give none
// either, nor does a manifest suffix with no name before it.
TEST(ManifestPath, TakesPathsAndFileAddressesOfManifestsOnly) {
    const struct {
        const char* task;
        std::optional<std::string> path;
    } cases[] = {
        {"/srv/titles/l3.ograf.json", "/srv/titles/l3.ograf.json"},
        {"file:///srv/my%20titles/l3.ograf.json", "/srv/my titles/l3.ograf.json"},
        {"file://localhost/srv/l3.ograf.json", "/srv/l3.ograf.json"},
        {"file:///srv/l3.ograf.json?x=1#y", "/srv/l3.ograf.json"},
        {"file:///srv/%zz.ograf.json", std::nullopt},
        {"http://example.org/l3.ograf.json", std::nullopt},
        {"l3.ograf.json", std::nullopt},
        // Meant as a manifest, and refused as one by its name (below).
        {"/srv/l3.json", "/srv/l3.json"},
        {"/.ograf.json", std::nullopt},
        {"/srv/page.html", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<fs::path> path = renderer::ManifestPath(c.task);
        // Compared as optional texts, so that "no path" stays distinct from an empty path and a
        // failure prints readable values.
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path) << c.task;
    }
}

// A schema of objects within objects whose manifest nests `depth` arrays and objects deep.
nlohmann::json Schema(std::size_t depth) {
    // The manifest and the innermost schema are two; each property within a property two more.
    nlohmann::json schema{{"default", depth % 2 == 1 ? nlohmann::json::array({1}) : nlohmann::json(1)}};
    // `level` is the depth reached so far, counting the manifest itself. For 256 it starts at 2
    // and 127 wrappings bring it to 256; for 257 it starts at 3, because of the array, and 127
    // wrappings bring it to 257. A depth below 2 cannot be had, since the loop only adds.
    for (std::size_t level = 2 + depth % 2; level < depth; level += 2)
        schema = nlohmann::json{{"properties", {{"a", std::move(schema)}}}};
    return schema;
}

// ReadManifest gives either the manifest or a text saying what is wrong with it. The table changes
// one field at a time; the cases after it need files of their own, such as a link, a broken text
// or another file name.
TEST_F(GraphicFiles, AManifestIsCheckedBeforeAnythingOfTheGraphicIsLoaded) {
    const struct {
        std::function<void(nlohmann::json&)> edit;
        const char* problem;  // empty: shown
    } cases[] = {
        {[](nlohmann::json&) {}, ""},
        {[](nlohmann::json& m) { m.erase("id"); }, "has no \"id\" text"},
        {[](nlohmann::json& m) { m["name"] = 3; }, "has no \"name\" text"},
        {[](nlohmann::json& m) { m.erase("supportsNonRealTime"); },
         "has no \"supportsNonRealTime\" true or false"},
        {[](nlohmann::json& m) { m["main"] = "../secret.txt"; }, "is not a path inside its folder"},
        {[](nlohmann::json& m) { m["main"] = "/etc/passwd"; }, "is not a path inside its folder"},
        {[](nlohmann::json& m) { m["main"] = "missing.mjs"; }, "is not there"},
        // Defaults are read from a schema as deep as the bound, and a deeper one is never built.
        {[](nlohmann::json& m) { m["schema"] = Schema(frame::kMaxJsonDepth); }, ""},
        {[](nlohmann::json& m) { m["schema"] = Schema(frame::kMaxJsonDepth + 1); },
         "nests more than 256 arrays and objects deep"},
    };
    for (const auto& c : cases) {
        const auto read = renderer::ReadManifest(Manifest(c.edit));
        if (*c.problem == '\0') {
            // Has to be an ASSERT: the std::get calls below would throw on the other alternative.
            // The streamed std::get of the text is evaluated only when the assertion fails, which
            // is when the text is there.
            ASSERT_TRUE(std::holds_alternative<renderer::GraphicManifest>(read))
                << std::get<std::string>(read);
            // The temporary folder may itself be reached through a link, so the expected side is
            // resolved too before the two are compared.
            EXPECT_EQ(std::get<renderer::GraphicManifest>(read).folder, fs::canonical(m_folder));
            EXPECT_EQ(std::get<renderer::GraphicManifest>(read).main, "main.mjs");
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.problem;
            // Only the telling part of the message is looked for, as the rest may hold the path,
            // which changes with the process id.
            EXPECT_NE(std::get<std::string>(read).find(c.problem), std::string::npos)
                << std::get<std::string>(read);
        }
    }
    // A main module that is a link out of the folder would be refused when it is imported: it is refused
    // here, with its own line.
    const fs::path outside = m_folder.parent_path() / ("outside-" + m_folder.filename().string() + ".mjs");
    Write(outside, "export default class extends HTMLElement {}");
    fs::create_symlink(outside, m_folder / "linked.mjs");
    const auto linked = renderer::ReadManifest(Manifest([](nlohmann::json& m) { m["main"] = "linked.mjs"; }));
    // Removed only after the manifest was read: with its target gone the link would dangle, and
    // the refusal under test is the one for a file that exists but lies outside.
    fs::remove(outside);
    ASSERT_TRUE(std::holds_alternative<std::string>(linked));
    EXPECT_NE(std::get<std::string>(linked).find("its main module linked.mjs leads out of its folder"),
              std::string::npos)
        << std::get<std::string>(linked);
    // JSON that breaks off and a file that does not exist both have to come back as a text, not as
    // an exception.
    Write(m_folder / "broken.ograf.json", "{\"id\": ");
    EXPECT_TRUE(std::holds_alternative<std::string>(renderer::ReadManifest(m_folder / "broken.ograf.json")));
    EXPECT_TRUE(std::holds_alternative<std::string>(renderer::ReadManifest(m_folder / "none.ograf.json")));
    // A copy of a valid manifest, so that its name is the one thing left to refuse.
    fs::copy_file(Manifest([](nlohmann::json&) {}), m_folder / "misnamed.json");
    const auto misnamed = renderer::ReadManifest(m_folder / "misnamed.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(misnamed));
    EXPECT_NE(std::get<std::string>(misnamed).find(
                  "misnamed.json is not named as one: a graphic's manifest is named NAME.ograf.json"),
              std::string::npos)
        << std::get<std::string>(misnamed);
}

// RenderingProblem returns an empty text when the graphic can be rendered in the asked way. A
// graphic made for real time alone passes offline too, whereas one made for non-real time alone is
// refused live. With both flags false the same refusal comes in both modes.
TEST_F(GraphicFiles, AGraphicIsRenderedLiveOrOfflineAsItsManifestSays) {
    const struct {
        bool realTime, nonRealTime, offline;
        const char* problem;  // empty: rendered
    } cases[] = {
        {true, false, false, ""},
        {true, false, true, ""},  // offline on the page's own clock
        {false, true, true, ""},
        {true, true, false, ""},
        {false, true, false, "is not made for real-time rendering (supportsRealTime is false)"},
        {false, false, true, "is made for no rendering"},
        {false, false, false, "is made for no rendering"},
    };
    for (const auto& c : cases) {
        const fs::path path = Manifest([&](nlohmann::json& m) {
            m["supportsRealTime"] = c.realTime;
            m["supportsNonRealTime"] = c.nonRealTime;
        });
        const auto read = renderer::ReadManifest(path);
        // Reading succeeds even when both flags are false: a manifest may be well formed and still
        // not fit the way it is to be rendered, which is a separate question asked below.
        ASSERT_TRUE(std::holds_alternative<renderer::GraphicManifest>(read)) << std::get<std::string>(read);
        const std::string problem =
            renderer::RenderingProblem(std::get<renderer::GraphicManifest>(read), path, c.offline);
        // Names the case by three digits: "010" is a graphic not made for real time, made for
        // non-real time, and rendered live.
        SCOPED_TRACE(std::to_string(c.realTime) + std::to_string(c.nonRealTime) + std::to_string(c.offline));
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// "note" has no default and is left out of the result altogether, not set to null. "style" has
// none of its own either, yet appears because its properties have some.
TEST(DefaultData, EveryDefaultOfTheSchemaNestedObjectsIncluded) {
    const nlohmann::json schema = nlohmann::json::parse(R"({"type": "object", "properties": {
        "name": {"type": "string", "default": "Jane"},
        "note": {"type": "string"},
        "style": {"type": "object", "properties": {"color": {"default": "#fff"}, "size": {"default": 3}}},
        "list": {"type": "array", "default": [1, 2]}}})");
    EXPECT_EQ(
        renderer::DefaultData(schema),
        nlohmann::json::parse(R"({"name": "Jane", "style": {"color": "#fff", "size": 3}, "list": [1, 2]})"));
    // An object schema without defaults gives an empty object, and a null schema gives null: the
    // two stay distinct.
    EXPECT_EQ(renderer::DefaultData(nlohmann::json::parse(R"({"type": "object", "properties": {}})")),
              nlohmann::json::object());
    EXPECT_TRUE(renderer::DefaultData(nullptr).is_null());
    // The deepest schema a manifest may hold is still walked to its innermost default.
    EXPECT_FALSE(renderer::DefaultData(Schema(frame::kMaxJsonDepth)).is_null());
}

// What the host left out of its data is taken from the schema's defaults, field by field and within
// objects; what it gave stands, whatever its type.
TEST(DefaultData, TheHostsDataIsFilledInFromTheDefaults) {
    const nlohmann::json defaults = nlohmann::json::parse(
        R"({"name": "Jane", "style": {"color": "#fff", "size": 3}, "list": [1, 2], "tag": {"a": 1}})");
    // "style" is an object on both sides and is merged: the host's size 5 stands and the color
    // comes from the defaults. The empty "list" counts as given, so it is not filled, and "tag"
    // stays a text although its default is an object.
    EXPECT_EQ(renderer::WithDefaults(
                  nlohmann::json::parse(R"({"name": "John", "style": {"size": 5}, "list": [], "tag": "x"})"),
                  defaults),
              nlohmann::json::parse(
                  R"({"name": "John", "style": {"color": "#fff", "size": 5}, "list": [], "tag": "x"})"));
    EXPECT_EQ(renderer::WithDefaults(nlohmann::json::object(), defaults), defaults);
    // Data that is not an object has no fields to fill in and comes back unchanged.
    EXPECT_EQ(renderer::WithDefaults(nlohmann::json::parse("[1]"), defaults), nlohmann::json::parse("[1]"));
    // Null defaults, which DefaultData gives for a null schema, add nothing.
    EXPECT_EQ(renderer::WithDefaults(nlohmann::json::parse(R"({"a": 1})"), nullptr),
              nlohmann::json::parse(R"({"a": 1})"));
}

// What counts is where a path ends up: "/lib/../main.mjs" stays inside and is served, while
// "/../secret.txt" and the link lead out and get 403. Something missing, a folder or a pipe gets
// 404, and the writing methods get 405 even for a file that exists.
TEST_F(GraphicFiles, TheFolderIsServedReadOnlyAndNothingOutsideIt) {
    // The second argument is the document answered for "/", which is not a file of the folder.
    const renderer::GraphicFolder folder(fs::canonical(m_folder), "<!DOCTYPE html>document");
    const struct {
        const char* path;
        const char* method;
        int status;
        const char* type;
    } cases[] = {
        {"/", "GET", 200, "text/html"},
        {"/main.mjs", "GET", 200, "text/javascript"},
        {"/lib/a b.js", "GET", 200, "text/javascript"},
        {"/lib/../main.mjs", "GET", 200, "text/javascript"},
        {"/../secret.txt", "GET", 403, ""},
        {"/lib/../../secret.txt", "GET", 403, ""},
        {"/link.txt", "GET", 403, ""},
        {"/missing.js", "GET", 404, ""},
        {"/lib", "GET", 404, ""},
        {"/pipe", "GET", 404, ""},
        {"/main.mjs", "POST", 405, ""},
        {"/main.mjs", "PUT", 405, ""},
    };
    for (const auto& c : cases) {
        const engine::SchemeResponse response = folder.Serve(c.path, c.method);
        EXPECT_EQ(response.status, c.status) << c.path << " " << c.method;
        EXPECT_EQ(response.mimeType, c.type) << c.path;
        // A refusal must carry neither text nor an open file, or content could travel along with
        // the error status.
        if (c.status != 200) {
            EXPECT_TRUE(response.body.empty()) << c.path;
            EXPECT_FALSE(response.file) << c.path;
        }
    }
    EXPECT_EQ(Body(folder.Serve("/", "GET")), "<!DOCTYPE html>document");
    EXPECT_EQ(Body(folder.Serve("/main.mjs", "GET")), "export default class extends HTMLElement {}");
    EXPECT_EQ(Body(folder.Serve("/lib/a b.js", "HEAD")), "export const a = 1;");
}

// The parameters a graphic call script hands to the graphic, read back from its base 64.
nlohmann::json ParamsOf(const std::string& script) {
    // Parsing without exceptions turns a missing or undecodable field into a discarded value,
    // which equals no expected parameters, so the comparison fails rather than the test being
    // thrown out of.
    return nlohmann::json::parse(testing_support::JobText(script, "params"), nullptr, false);
}

// std::get throws when the message was not accepted as an action, so a mistyped message in a test
// shows up at once.
frame::PageAction Parsed(const nlohmann::json& message) {
    return std::get<frame::PageAction>(frame::ActionFromMessage(message));
}

// Stands in for both ends of a graphic's page: the fake frame records the scripts that are run,
// and the test plays the graphic by feeding answer lines to the awaited answers. What the host
// would receive is then read from the stream.
class GraphicPageTest : public ::testing::Test {
protected:
    // The graphic answers the job of script `k` with `body`.
    void Tell(std::size_t k, const std::string& body) {
        // The line is built with the secret found in the script itself, so it is the answer to
        // that very job. `at` throws when fewer than k + 1 scripts have run.
        EXPECT_TRUE(m_answers->Take(testing_support::AnswerLineOf(m_frame.Scripts().at(k).code, body)));
    }
    const testing_support::AnswerStream& Stream() { return m_socket.Stream(); }

    testing_support::AnswerSocket m_socket;
    // Shared with the page under test, which registers its jobs here; the test must hold the same
    // object to hand in their answers.
    std::shared_ptr<renderer::AwaitedAnswers> m_answers = std::make_shared<renderer::AwaitedAnswers>();
    engine::fake::FakeFrame m_frame{"vitrel-graphic://graphic/"};
};

TEST_F(GraphicPageTest, ActionsBecomeTheGraphicsMethodsWithTheirParametersNeverAsScript) {
    renderer::GraphicPage page(m_answers, {{"name", "default"}}, 1280, 720, 50);
    // Has the characters that would end a string, a script element or a line of script if the text
    // were pasted into code: quotes, a backslash, a closing tag and U+2028.
    const std::string hostile = "\"</script><script>alert(1)</script>\\'\u2028";
    frame::TitleHistory history;
    history.Record({{"action", "play"}, {"goto", 1}});
    // Restoring runs the first two scripts, the load under id 9 and the recorded play, before any
    // new action. The empty text says that the document loaded; the recorded play is expected with
    // skipAnimation true, so the graphic returns to its step without animating.
    page.Restore(history, m_frame, {9, ""});
    const struct {
        nlohmann::json message;
        std::uint64_t id;
    } actions[] = {
        {{{"action", "update"}, {"text", nlohmann::json{{"name", hostile}}.dump()}, {"skipAnimation", true}},
         10},
        {{{"action", "play"}, {"delta", 2}, {"goto", nullptr}}, 11},
        {{{"action", "play"}, {"delta", 1}, {"goto", 4}}, 12},
        {{{"action", "stop"}, {"skipAnimation", false}}, 13},
        {{{"action", "custom"}, {"name", "setColor"}, {"payload", "{\"color\": \"red\"}"}}, 14},
    };
    for (const auto& action : actions) EXPECT_TRUE(page.Carry(Parsed(action.message), action.id, m_frame));
    // The load, the restored play and the five actions. The loop below indexes `expected` by
    // script, so a different count must stop the test here.
    ASSERT_EQ(m_frame.Scripts().size(), 7u);
    // A null "goto" is dropped and the delta of 2 goes through, while a "goto" of 4 pushes out the
    // delta beside it. The update's text and the custom action's payload arrive as parsed JSON,
    // not as texts, and a skipAnimation not given becomes false.
    const struct {
        const char* method;
        nlohmann::json params;
    } expected[] = {
        {"load",
         {{"data", {{"name", "default"}}},
          {"renderType", "realtime"},
          {"renderCharacteristics",
           {{"resolution", {{"width", 1280}, {"height", 720}}}, {"frameRate", 50.0}}}}},
        {"playAction", {{"goto", 1}, {"skipAnimation", true}}},
        {"updateAction", {{"data", {{"name", hostile}}}, {"skipAnimation", true}}},
        {"playAction", {{"delta", 2}, {"skipAnimation", false}}},
        {"playAction", {{"goto", 4}, {"skipAnimation", false}}},
        {"stopAction", {{"skipAnimation", false}}},
        {"customAction", {{"id", "setColor"}, {"payload", {{"color", "red"}}}}},
    };
    for (std::size_t k = 0; k < m_frame.Scripts().size(); ++k) {
        const std::string& script = m_frame.Scripts()[k].code;
        EXPECT_EQ(testing_support::JobText(script, "method"), expected[k].method) << k;
        EXPECT_EQ(ParamsOf(script), expected[k].params) << k;
        EXPECT_EQ(script.find("</script>"), std::string::npos) << k;
    }
    // What the graphic answers is the answer, its result passed on; the play that brought the document
    // back is nobody's.
    for (std::size_t k = 0; k < m_frame.Scripts().size(); ++k)
        Tell(k, std::string(R"({"status":"done","statusCode":200,"statusMessage":"step )") +
                    std::to_string(k) + R"(","result":{"k":)" + std::to_string(k) + "}}");
    // Scripts 2 to 6 belong to ids 10 to 14, script 0 to id 9. Script 1 is answered like the
    // others but yields no line here, so the steps jump from 0 to 2.
    std::vector<std::string> answers;
    for (const frame::ActionAnswer& answer : Stream().Answers())
        answers.push_back(std::to_string(answer.id) + " " + answer.action + " " + answer.statusMessage + " " +
                          answer.result);
    EXPECT_EQ(answers,
              (std::vector<std::string>{R"(9 load step 0 {"k":0})", R"(10 update step 2 {"k":2})",
                                        R"(11 play step 3 {"k":3})", R"(12 play step 4 {"k":4})",
                                        R"(13 stop step 5 {"k":5})", R"(14 custom step 6 {"k":6})"}));
}

TEST_F(GraphicPageTest, DataThatIsNotJsonAndCallsAreRefused) {
    renderer::GraphicPage page(m_answers, nullptr, 64, 36, 25);
    EXPECT_FALSE(page.Carry(Parsed({{"action", "update"}, {"text", "not json"}}), 1, m_frame));
    EXPECT_FALSE(page.Carry(Parsed({{"action", "call"}, {"name", "update"}, {"text", "x"}}), 2, m_frame));
    // Not through the stream, which refuses it earlier: the graphic's own bound holds as well.
    frame::PageAction deep;
    deep.verb = frame::Verb::Update;
    // A mebibyte of opening brackets that are never closed. The expected answer names the nesting
    // and not bad JSON, so the depth has to be noticed before the end of the text is reached.
    deep.text = std::string(std::size_t{1} << 20, '[');
    EXPECT_FALSE(page.Carry(deep, 3, m_frame));
    // Each refusal has to come before a script is run; the graphic must not see part of a refused
    // action.
    EXPECT_TRUE(m_frame.Scripts().empty());
    using frame::AnswerStatus;
    EXPECT_EQ(Stream().Answers(),
              (std::vector<frame::ActionAnswer>{
                  frame::MakeAnswer(1, "update", AnswerStatus::Refused, "its data is not JSON"),
                  frame::MakeAnswer(2, "call", AnswerStatus::Refused,
                                    "a graphic has no functions to call: use its custom actions"),
                  frame::MakeAnswer(3, "update", AnswerStatus::Refused,
                                    "its data nests more than 256 arrays and objects deep")}));
}

TEST_F(GraphicPageTest, ADocumentThatFailedToLoadAnswersItsLoadAndIsNotAsked) {
    renderer::GraphicPage page(m_answers, nullptr, 64, 36, 25);
    frame::TitleHistory history;
    history.Record({{"action", "play"}});
    // The text in the second field marks the load as failed. Neither a load nor the recorded play
    // then becomes a script, and id 5 gets a single answer with that text as its message.
    page.Restore(history, m_frame, {5, "cannot load vitrel-graphic://graphic/: no (-2)"});
    EXPECT_TRUE(m_frame.Scripts().empty());
    EXPECT_EQ(Stream().Answers(),
              std::vector<frame::ActionAnswer>{frame::MakeAnswer(
                  5, "load", frame::AnswerStatus::Failed, "cannot load vitrel-graphic://graphic/: no (-2)")});
}

// The driver is the one script of the document, before anything of the graphic; the module's path in it
// is base 64, so no file name ends the script. The graphic can read its document: the key that lets our
// answers past the console's budget is not in it.
TEST(GraphicDocument, HoldsTheDriverAndTheModulesPathOnlyAsBase64) {
    const std::string main = "lib/</script><b>.mjs";
    const std::string document = renderer::GraphicDocument(main);
    const std::size_t open = document.find("<script>"), close = document.find("</script>");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // Searched without the closing bracket, so a second script element with attributes would be
    // found as well.
    EXPECT_EQ(document.find("<script", open + 1), std::string::npos);
    EXPECT_EQ(document.find("</script>", close + 1), std::string::npos);
    // 8 is the length of "<script>", which leaves just the text between the two tags.
    const std::string script = document.substr(open + 8, close - open - 8);
    EXPECT_EQ(testing_support::JobOf(script)["job"], "driver");
    EXPECT_EQ(testing_support::JobText(script, "main"), main);
    EXPECT_EQ(document.find(renderer::AnswerPassKey()), std::string::npos);
}

}  // namespace
