// What a hostile or careless page, graphic or host gives titlehost: each case is said in its line, the
// element stays on air (it takes the actions that follow, a moving page keeps moving) and the run leaves
// no renderer, no region and no helper behind.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bounded_json.h"
#include "host/titlehost/host_options.h"
#include "tests/support/nested_json.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/titlehost_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Titlehost;
namespace fs = std::filesystem;

const std::string kPages = TEST_PAGES_DIR;
// Its whole frame shows the data's colour; custom "fail" answers status 500.
const std::string kAnswering = kPages + "/answering/answering.ograf.json";

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller goes on. The folder must exist already, as opening a stream
// creates no directories.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A graphic whose manifest's schema nests `depth` objects within each other.
std::string DeepManifestGraphic(const fs::path& folder, std::size_t depth) {
    // Built as text, level by level: a depth of 2 gives
    // {"type":"object","properties":{"a":{"a":{}}}}. Each opening {"a": is matched by one of the
    // appended braces, and the last brace closes the schema itself, so the JSON stays well formed
    // at whatever depth is asked.
    std::string schema = R"({"type":"object","properties":)";
    for (std::size_t k = 0; k < depth; ++k) schema += R"({"a":)";
    schema += "{}";
    schema.append(depth, '}');
    schema += '}';
    Write(
        folder / "deep.ograf.json",
        R"({"id":"deep","name":"Deep","main":"deep.mjs","supportsRealTime":true,"supportsNonRealTime":false,)"
        R"("schema":)" +
            schema + "}");
    // The module the manifest names is there and parses, which leaves the nesting as the thing to
    // refuse.
    Write(folder / "deep.mjs", "export default class Deep extends HTMLElement { async load() {} }\n");
    return (folder / "deep.ograf.json").string();
}

// A graphic whose module is `module`, with a folder for the files it imports.
std::string BrokenGraphic(const fs::path& folder, const std::string& module) {
    // Makes the graphic's folder as well as parts, so a case can write an imported file once this
    // has returned.
    fs::create_directories(folder / "parts");
    Write(folder / "broken.ograf.json",
          R"({"$schema":"https://ograf.ebu.io/v1/specification/json-schemas/graphics/schema.json",)"
          R"("id":"broken","name":"Broken","main":"broken.mjs","supportsRealTime":true,)"
          R"("supportsNonRealTime":false})");
    Write(folder / "broken.mjs", module);
    return (folder / "broken.ograf.json").string();
}

// The file of action lines a host asks as they come: the hostile one, then one that must still work.
std::string Commands(const fs::path& folder, const std::string& hostile) {
    // The hostile action comes first and the blue update second, so a blue picture shows that the
    // second was carried out after the first.
    Write(folder / "commands.txt", hostile + "\nupdate {\"color\":\"#0000ff\"}\n");
    return (folder / "commands.txt").string();
}

// The colour at the middle, (32, 18) on a 64 x 36 picture. A picture that cannot be read gives 0,
// transparent black, which can never pass for the opaque blue of the update.
QRgb CentreOf(const fs::path& file) {
    const QImage picture =
        QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
    return picture.isNull() ? 0 : picture.pixel(picture.width() / 2, picture.height() / 2);
}

struct Hostile {
    std::string what;
    // The task and the options it needs, given a folder of its own.
    std::function<std::vector<std::string>(const fs::path&)> arguments;
    // Searched for anywhere in the run's error output, so it can leave out the parts that vary.
    std::string line;  // a part of the line that says it
    int exitCode;
    // The length of the run, which also sets when its two pictures are asked for: 1 s and 0.5 s
    // before the end.
    double seconds;
    // How the two pictures are judged: the later one must be blue, the two must differ, or neither
    // is looked at, as for a run that ends without loading.
    enum Then { kNothingMore, kTakesTheNextAction, kKeepsMoving } then;
    std::optional<std::string> verbose;  // VITREL_VERBOSE
};

TEST(TitlehostHostile, EachCaseIsSaidAndTheElementStaysOnAirLeavingNothing) {
    // One more than the limit, so the cases sit at its edge and not far beyond it. The expected
    // text below has its 256 written out, and must be kept in step with the message.
    const std::string deep = testing_support::NestedArrays(frame::kMaxJsonDepth + 1);
    const std::string tooDeep = "nests more than 256 arrays and objects deep";
    const Hostile cases[] = {
        {"a manifest whose schema nests 50,000 levels",
         [](const fs::path& f) { return std::vector<std::string>{DeepManifestGraphic(f, 50000)}; },
         "deep.ograf.json " + tooDeep, host::kExitNotLoaded, 3, Hostile::kNothingMore, std::nullopt},
        {"an update that nests too deep",
         [&](const fs::path& f) {
             return std::vector<std::string>{kAnswering, "--commands", Commands(f, "update " + deep)};
         },
         "the data " + tooDeep, host::kExitOk, 6, Hostile::kTakesTheNextAction, std::nullopt},
        {"a custom payload that nests too deep",
         [&](const fs::path& f) {
             return std::vector<std::string>{kAnswering, "--commands", Commands(f, "custom fail " + deep)};
         },
         "the payload " + tooDeep, host::kExitOk, 6, Hostile::kTakesTheNextAction, std::nullopt},
        {"data that nests too deep",
         [&](const fs::path&) {
             return std::vector<std::string>{kAnswering, "--data", deep};
         },
         "--data: the data " + tooDeep, host::kExitUsage, 1, Hostile::kNothingMore, std::nullopt},
        {"a call that would run its text as script",
         [](const fs::path& f) {
             return std::vector<std::string>{kAnswering, "--commands", Commands(f, "call eval alert(1)")};
         },
         "would run the text as script", host::kExitOk, 6, Hostile::kTakesTheNextAction, std::nullopt},
        {"a page that floods its console",
         [](const fs::path&) { return std::vector<std::string>{kPages + "/console_flood.html"}; },
         "more console messages were left out", host::kExitOk, 6, Hostile::kKeepsMoving, "1"},
        {"a page that loads itself without end",
         [](const fs::path&) { return std::vector<std::string>{kPages + "/self_loading.html"}; },
         "loads itself again and again", host::kExitOk, 6, Hostile::kNothingMore, std::nullopt},
        {"a graphic whose module import never ends",
         [](const fs::path&) {
             // The run is given 33 s because the message comes after 30 s: a shorter run would end
             // before the import is given up.
             return std::vector<std::string>{kPages + "/answering/endless_import.ograf.json"};
         },
         "the import of endless_import.mjs did not finish within 30 s", host::kExitNotLoaded, 33,
         Hostile::kNothingMore, std::nullopt},
        // A module's mistakes name the file and the line, in the graphic's folder.
        {"a graphic whose module does not parse",
         [](const fs::path& f) {
             return std::vector<std::string>{BrokenGraphic(
                 f, "export default class B extends HTMLElement {\n  async load() {\n    }}\n  }\n")};
         },
         "(broken.mjs:4)", host::kExitNotLoaded, 3, Hostile::kNothingMore, std::nullopt},
        {"a graphic whose module imports what another does not export",
         [](const fs::path& f) {
             const std::string graphic =
                 BrokenGraphic(f,
                               "\nimport {missing} from './parts/helper.mjs';\nexport default class B "
                               "extends HTMLElement {}\n");
             // Written after BrokenGraphic, which makes the parts folder. The file exists and
             // exports another name, so it is the missing export that fails and not a missing
             // file.
             Write(f / "parts" / "helper.mjs", "export const there = 1;\n");
             return std::vector<std::string>{graphic};
         },
         "(broken.mjs:2)", host::kExitNotLoaded, 3, Hostile::kNothingMore, std::nullopt},
        {"a graphic whose module throws as it runs",
         [](const fs::path& f) {
             return std::vector<std::string>{BrokenGraphic(
                 f, "const a = 1;\nundefinedFunction(a);\nexport default class B extends HTMLElement {}\n")};
         },
         "undefinedFunction is not defined (broken.mjs:2)", host::kExitNotLoaded, 3, Hostile::kNothingMore,
         std::nullopt},
    };
    int index = 0;
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = fs::temp_directory_path() / ("titlehost-hostile-" + std::to_string(getpid()) +
                                                             "-" + std::to_string(index++));
        // A folder left by an earlier process with the same number would add its pictures to those
        // counted below.
        fs::remove_all(folder);
        // Must come before the case's arguments are made, since making them writes files into this
        // folder.
        fs::create_directories(folder / "pictures");
        // Set before titlehost starts, so that the new process finds it in its environment, and
        // held until the end of this case.
        const testing_support::ScopedEnvironmentValue verbose("VITREL_VERBOSE", c.verbose);
        std::vector<std::string> arguments = c.arguments(folder);
        // For a run of 6 s the pictures are asked for at 5 and 5.5 s.
        for (const std::string& option :
             {std::string("--in-process"), std::string("--size"), std::string("64x36"),
              std::string("--filters"), std::string("off"), std::string("-q"), std::string("--seconds"),
              std::to_string(c.seconds), std::string("--png-dir"), (folder / "pictures").string(),
              std::string("--png-at"),
              std::to_string(c.seconds - 1.0) + "," + std::to_string(c.seconds - 0.5)})
            arguments.push_back(option);
        Titlehost run(arguments);
        // Looked for while the run is still going, because what it left behind can only be checked
        // against a renderer seen alive. A usage error ends the run before there is one to wait
        // for.
        const std::optional<testing_support::RendererSeen> renderer =
            c.exitCode == host::kExitUsage ? std::nullopt : testing_support::WaitForRenderer(run.Pid());
        EXPECT_EQ(run.Wait(), c.exitCode) << run.Err();
        EXPECT_NE(run.Err().find(c.line), std::string::npos) << run.Err();
        if (renderer) {
            EXPECT_TRUE(testing_support::LeftNothing(*renderer));
        }
        std::vector<fs::path> pictures;
        for (const auto& file : fs::directory_iterator(folder / "pictures")) pictures.push_back(file.path());
        // A directory is listed in no set order. The names carry the time padded with zeros, so
        // sorting them puts the earlier picture first.
        std::sort(pictures.begin(), pictures.end());
        if (c.then == Hostile::kTakesTheNextAction) {
            // Fatal, as the next check indexes the second picture; a failure here also ends the
            // cases that follow.
            ASSERT_EQ(pictures.size(), 2u);
            EXPECT_EQ(CentreOf(pictures[1]), qRgba(0, 0, 255, 255))
                << "the next action still reaches the page";
        } else if (c.then == Hostile::kKeepsMoving) {
            ASSERT_EQ(pictures.size(), 2u);
            EXPECT_NE(CentreOf(pictures[0]), CentreOf(pictures[1])) << "the page still moves on air";
        }
        fs::remove_all(folder);
    }
}

}  // namespace
