// A graphic's manifest, its folder as the renderer serves it, and its actions as the scripts they become,
// through the fake engine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "common/bounded_json.h"
#include "platform/kernel/debug_output.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/graphic/graphic_document.h"
#include "renderer/graphic/graphic_folder.h"
#include "renderer/graphic/graphic_manifest.h"
#include "renderer/graphic/graphic_page.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class GraphicFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("graphic-test-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        m_folder = m_root / "graphic";
        Write(m_folder / "main.mjs", "export default class extends HTMLElement {}");
        Write(m_folder / "lib" / "a b.js", "export const a = 1;");
        Write(m_root / "secret.txt", "not the graphic's");
        fs::create_symlink(m_root / "secret.txt", m_folder / "link.txt");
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
        edit(manifest);
        const fs::path file = m_folder / "test.ograf.json";
        Write(file, manifest.dump());
        return file;
    }

    fs::path m_root;
    fs::path m_folder;
};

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
        {"/srv/l3.json", std::nullopt},
        {"/.ograf.json", std::nullopt},
        {"/srv/page.html", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<fs::path> path = renderer::ManifestPath(c.task);
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path) << c.task;
    }
}

// A schema of objects within objects whose manifest nests `depth` arrays and objects deep.
nlohmann::json Schema(std::size_t depth) {
    // The manifest and the innermost schema are two; each property within a property two more.
    nlohmann::json schema{{"default", depth % 2 == 1 ? nlohmann::json::array({1}) : nlohmann::json(1)}};
    for (std::size_t level = 2 + depth % 2; level < depth; level += 2)
        schema = nlohmann::json{{"properties", {{"a", std::move(schema)}}}};
    return schema;
}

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
        {[](nlohmann::json& m) { m["supportsRealTime"] = false; }, "is not made for real-time rendering"},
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
            ASSERT_TRUE(std::holds_alternative<renderer::GraphicManifest>(read))
                << std::get<std::string>(read);
            EXPECT_EQ(std::get<renderer::GraphicManifest>(read).folder, fs::canonical(m_folder));
            EXPECT_EQ(std::get<renderer::GraphicManifest>(read).main, "main.mjs");
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.problem;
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
    fs::remove(outside);
    ASSERT_TRUE(std::holds_alternative<std::string>(linked));
    EXPECT_NE(std::get<std::string>(linked).find("its main module linked.mjs leads out of its folder"),
              std::string::npos)
        << std::get<std::string>(linked);
    Write(m_folder / "broken.ograf.json", "{\"id\": ");
    EXPECT_TRUE(std::holds_alternative<std::string>(renderer::ReadManifest(m_folder / "broken.ograf.json")));
    EXPECT_TRUE(std::holds_alternative<std::string>(renderer::ReadManifest(m_folder / "none.ograf.json")));
}

TEST(DefaultData, EveryDefaultOfTheSchemaNestedObjectsIncluded) {
    const nlohmann::json schema = nlohmann::json::parse(R"({"type": "object", "properties": {
        "name": {"type": "string", "default": "Jane"},
        "note": {"type": "string"},
        "style": {"type": "object", "properties": {"color": {"default": "#fff"}, "size": {"default": 3}}},
        "list": {"type": "array", "default": [1, 2]}}})");
    EXPECT_EQ(
        renderer::DefaultData(schema),
        nlohmann::json::parse(R"({"name": "Jane", "style": {"color": "#fff", "size": 3}, "list": [1, 2]})"));
    EXPECT_EQ(renderer::DefaultData(nlohmann::json::parse(R"({"type": "object", "properties": {}})")),
              nlohmann::json::object());
    EXPECT_TRUE(renderer::DefaultData(nullptr).is_null());
    EXPECT_FALSE(renderer::DefaultData(Schema(frame::kMaxJsonDepth)).is_null());
}

TEST_F(GraphicFiles, TheFolderIsServedReadOnlyAndNothingOutsideIt) {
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
        {"/main.mjs", "POST", 405, ""},
        {"/main.mjs", "PUT", 405, ""},
    };
    for (const auto& c : cases) {
        const engine::SchemeResponse response = folder.Serve(c.path, c.method);
        EXPECT_EQ(response.status, c.status) << c.path << " " << c.method;
        EXPECT_EQ(response.mimeType, c.type) << c.path;
        if (c.status != 200) {
            EXPECT_TRUE(response.body.empty()) << c.path;
        }
    }
    EXPECT_EQ(folder.Serve("/", "GET").body, "<!DOCTYPE html>document");
    EXPECT_EQ(folder.Serve("/main.mjs", "GET").body, "export default class extends HTMLElement {}");
}

// The parameters a graphic call script hands to the graphic, read back from its base 64.
nlohmann::json ParamsOf(const std::string& script) {
    const std::string opening = "JSON.parse(decode('";
    const std::size_t from = script.find(opening) + opening.size();
    const std::string encoded = script.substr(from, script.find('\'', from) - from);
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : encoded) {
        if (c == '=') break;
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string::npos) return "<not base 64>";
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            text.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return nlohmann::json::parse(text, nullptr, false);
}

renderer::Action Parsed(const nlohmann::json& message) {
    return std::get<renderer::Action>(renderer::ParseAction(message.dump()));
}

TEST(GraphicPage, ActionsBecomeTheGraphicsMethodsWithTheirParametersNeverAsScript) {
    engine::fake::FakeFrame frame("vitrel-graphic://graphic/");
    renderer::GraphicPage page({{"name", "default"}}, 1280, 720, 50);
    const std::string hostile = "\"</script><script>alert(1)</script>\\'\u2028";
    frame::TitleHistory history;
    history.Record({{"action", "play"}, {"goto", 1}});
    page.Restore(history, frame);
    page.Carry(Parsed({{"action", "update"},
                       {"text", nlohmann::json{{"name", hostile}}.dump()},
                       {"skipAnimation", true}}),
               frame);
    page.Carry(Parsed({{"action", "play"}, {"delta", 2}, {"goto", nullptr}}), frame);
    page.Carry(Parsed({{"action", "play"}, {"delta", 1}, {"goto", 4}}), frame);
    page.Carry(Parsed({{"action", "stop"}, {"skipAnimation", false}}), frame);
    page.Carry(Parsed({{"action", "custom"}, {"id", "setColor"}, {"payload", "{\"color\": \"red\"}"}}),
               frame);
    ASSERT_EQ(frame.Scripts().size(), 7u);
    const nlohmann::json expected[] = {
        {{"data", {{"name", "default"}}},
         {"renderType", "realtime"},
         {"renderCharacteristics",
          {{"resolution", {{"width", 1280}, {"height", 720}}}, {"frameRate", 50.0}}}},
        {{"goto", 1}, {"skipAnimation", true}},
        {{"data", {{"name", hostile}}}, {"skipAnimation", true}},
        {{"delta", 2}, {"skipAnimation", false}},
        {{"goto", 4}, {"skipAnimation", false}},
        {{"skipAnimation", false}},
        {{"id", "setColor"}, {"payload", {{"color", "red"}}}},
    };
    for (std::size_t k = 0; k < frame.Scripts().size(); ++k) {
        EXPECT_EQ(ParamsOf(frame.Scripts()[k].code), expected[k]) << k;
        EXPECT_EQ(frame.Scripts()[k].code.find("</script>"), std::string::npos) << k;
    }
}

TEST(GraphicPage, DataThatIsNotJsonAndCallsAreRefusedWithALine) {
    platform::DebugOutputCapture output;
    engine::fake::FakeFrame frame("vitrel-graphic://graphic/");
    renderer::GraphicPage page(nullptr, 64, 36, 25);
    page.Carry(Parsed({{"action", "update"}, {"text", "not json"}}), frame);
    page.Carry(Parsed({{"action", "custom"}, {"id", "x"}, {"payload", "{broken"}}), frame);
    page.Carry(Parsed({{"action", "call"}, {"name", "update"}, {"text", "x"}}), frame);
    // Not through the stream, which refuses it earlier: the graphic's own bound holds as well.
    renderer::Action deep;
    deep.kind = renderer::ActionKind::Update;
    deep.text = std::string(std::size_t{1} << 20, '[');
    page.Carry(deep, frame);
    EXPECT_TRUE(frame.Scripts().empty());
    EXPECT_EQ(output.Lines(),
              (std::vector<std::wstring>{
                  L"Vitrel: action update failed: its data is not JSON\n",
                  L"Vitrel: action custom failed: its data is not JSON\n",
                  L"Vitrel: action call failed: a graphic has no functions to call: use its custom actions\n",
                  L"Vitrel: action update failed: its data nests more than 256 arrays and objects deep\n"}));
}

}  // namespace
