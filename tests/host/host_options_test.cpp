// titlehost's command line and the page it is given.

#include "host/titlehost/host_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "common/bounded_json.h"
#include "common/page_action.h"
#include "tests/support/nested_json.h"

namespace {

using host::Chroma;
using host::FrameRate;
using host::ParseHostOptions;

// The first half pins the values a bare page gets. The second sets nearly every option once,
// mixing "--name=value" with "--name value", so both spellings go through the same parse.
TEST(HostOptions, DefaultsAndEveryOptionInBothSpellings) {
    const host::HostOptions defaults = ParseHostOptions({"page.html"});
    EXPECT_EQ(defaults.page, "page.html");
    // The crops follow width and height in the order in which --crop takes them, as the second
    // half shows with 1,2,3,4.
    EXPECT_EQ(defaults.geometry, (frame::FrameGeometry{1920, 1080, 0, 0, 0, 0}));
    EXPECT_TRUE(defaults.filters);
    EXPECT_EQ(defaults.rate, (FrameRate{25, 1}));
    EXPECT_FALSE(defaults.Ticks());  // until interrupted
    EXPECT_FALSE(defaults.y4m);
    EXPECT_FALSE(defaults.quiet);
    EXPECT_EQ(defaults.engine, "");  // the renderer's own choice

    // The page comes last here and first in other tests: its place among the options is free. Its
    // space stays, as it is one argument.
    const host::HostOptions all = ParseHostOptions({"--size=720x576",
                                                    "--crop",
                                                    "1,2,3,4",
                                                    "--filters",
                                                    "off",
                                                    "--fps=29.97",
                                                    "--seconds",
                                                    "2",
                                                    "--lang",
                                                    "1049",
                                                    "--png-dir",
                                                    "out",
                                                    "--png-every=5",
                                                    "--png-at",
                                                    "0.5,1.5,1",
                                                    "--contact-sheet",
                                                    "s.png",
                                                    "--y4m",
                                                    "420",
                                                    "-q",
                                                    "--engine",
                                                    "qtwebengine",
                                                    "http://example.test/a b"});
    EXPECT_EQ(all.page, "http://example.test/a b");
    EXPECT_EQ(all.geometry, (frame::FrameGeometry{720, 576, 1, 2, 3, 4}));
    EXPECT_FALSE(all.filters);
    // The decimal 29.97 is taken as the broadcast rate 30000/1001, not as 2997/100.
    EXPECT_EQ(all.rate, (FrameRate{30000, 1001}));
    // 2 x 30000 / 1001 is 59.94 pictures.
    EXPECT_EQ(all.Ticks(), 60);  // 2 s at 29.97/s, rounded
    EXPECT_EQ(all.language, 1049);
    EXPECT_EQ(all.pngFolder, "out");
    // An explicit --png-every holds beside --png-at; without it, --png-at sets the interval to 0.
    EXPECT_EQ(all.pngEvery, 5);
    // The times stay in the order they were written, unsorted: 1 after 1.5.
    EXPECT_EQ(all.pngTimes, (std::vector<double>{0.5, 1.5, 1}));
    EXPECT_EQ(all.contactSheet, "s.png");
    EXPECT_EQ(all.y4m, Chroma::k420);
    EXPECT_TRUE(all.quiet);
    EXPECT_EQ(all.engine, "qtwebengine");
    EXPECT_EQ(ParseHostOptions({"p", "--engine=chromium"}).engine, "chromium");
}

TEST(HostOptions, RatesAreExactFractions) {
    struct Case {
        const char* text;
        FrameRate rate;
    };
    // A few decimals that round N x 1000/1001 are that broadcast rate; other decimals are what they say.
    for (const Case& c : {Case{"25", {25, 1}}, Case{"50.0", {50, 1}}, Case{"29.97", {30000, 1001}},
                          Case{"59.94", {60000, 1001}}, Case{"23.976", {24000, 1001}},
                          Case{"29.9", {299, 10}}, Case{"12.5", {25, 2}}, Case{"0.5", {1, 2}},
                          Case{"1000", {1000, 1}}, Case{"30000/1001", {30000, 1001}}, Case{"50/2", {25, 1}}})
        EXPECT_EQ(ParseHostOptions({"--fps", c.text, "p"}).rate, c.rate) << c.text;
}

TEST(HostOptions, PngDirAloneSavesEvery25thAndHelpWinsOverEverything) {
    // The folder alone implies an interval of 25 ticks. Naming moments with --png-at, or asking
    // for every tick, switches that default off, so a run saves just what was asked for.
    EXPECT_EQ(ParseHostOptions({"p", "--png-dir", "out"}).pngEvery, 25);
    EXPECT_EQ(ParseHostOptions({"p", "--png-dir", "out", "--png-at", "1"}).pngEvery, 0);
    // Help is honoured even after an unknown option and with no page, both of which would
    // otherwise be refused.
    EXPECT_TRUE(ParseHostOptions({"--bogus", "--help"}).help);
    EXPECT_TRUE(ParseHostOptions({"-h"}).help);
    EXPECT_TRUE(ParseHostOptions({"--synthetic"}).synthetic);  // needs no page

    // Every tick is a flag of its own, not an interval of 1, so pngEvery must be 0.
    const host::HostOptions ticks = ParseHostOptions({"p", "--png-dir", "out", "--png-every-tick"});
    EXPECT_TRUE(ticks.pngEveryTick);
    EXPECT_EQ(ticks.pngEvery, 0);
    // The alpha form is checked in both spellings; any other word is refused, as the table below
    // shows.
    EXPECT_EQ(ParseHostOptions({"p", "--bgra", "straight"}).bgra, host::AlphaForm::kStraight);
    EXPECT_EQ(ParseHostOptions({"p", "--bgra=premultiplied"}).bgra, host::AlphaForm::kPremultiplied);
}

// Each argument list must be refused, with a message that names the option at fault. Checks across
// options are here too: a --call or --png-at time is held against the run's length, and choices
// that exclude each other, such as --seconds with --frames, are turned down. Actions and data are
// checked in full at this point, so a bad payload or broken JSON does not surface in the middle of
// a run.
TEST(HostOptions, RefusesWithTheOffendingOptionNamed) {
    // The reason is matched as a part of the message, so a row can pin as much of the wording as
    // matters. The JSON row pins the place too: in {"name": "Jane",} the brace after the stray
    // comma is column 17. The nesting row goes one level past kMaxJsonDepth, which the message
    // gives as 256.
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;  // a part of the message
    };
    // Worked numbers behind the rows: crops count towards the side limit, so 1000 + 16000 = 17000
    // is over 16384. 16384 x 16384 passes that limit but has 268435456 pixels, four times the most
    // allowed. 46341 squared is 2147488281, just past 2^31 - 1. At the default 25 pictures a
    // second, 4 s or 100 frames end with the picture at 99 / 25 = 3.96 s, so 3.96 is accepted and
    // 4 is not; 0.01 s is a quarter of a picture.
    for (const Case& c : std::vector<Case>{
             {{}, "no page"},
             {{"a", "b"}, "more than one page"},
             {{"p", "--colour", "red"}, "unknown option: --colour"},
             {{"p", "--colour"}, "unknown option: --colour"},
             {{"p", "-x"}, "unknown option: -x"},
             {{"p", "--size"}, "--size: missing value"},
             {{"p", "--size", "640"}, "--size: expected 2"},
             {{"p", "--size", "0x360"}, "--size: the picture must not be empty"},
             {{"p", "--size", "640x-1"}, "--size: not a whole number"},
             {{"p", "--size", "1280x"}, "--size: a number is missing in 1280x"},
             {{"p", "--size", "x720"}, "--size: a number is missing in x720"},
             {{"p", "--size", "20000x20000"}, "larger than 16384 pixels a side"},
             {{"p", "--size", "1000x1000", "--crop", "0,0,16000,0"}, "larger than 16384 pixels a side"},
             {{"p", "--size", "16384x16384"}, "has more than 67108864 pixels"},
             {{"p", "--size", "60000x60000"}, "frame region"},
             {{"p", "--size", "46341x46341"}, "frame region"},  // the first square beyond 2^31 - 1
             {{"p", "--crop", "1,2,3"}, "--crop: expected 4"},
             {{"p", "--filters", "yes"}, "--filters: on or off"},
             {{"p", "--fps", "0"}, "--fps"},
             {{"p", "--fps", "1000.5"}, "--fps"},
             {{"p", "--fps", "29.9701"}, "--fps"},
             {{"p", "--fps", "25fps"}, "--fps"},
             {{"p", "--fps", "1/0"}, "--fps"},
             {{"p", "--fps", "30000/"}, "--fps"},
             {{"p", "--fps", "2001/2"}, "--fps"},
             {{"p", "--seconds", "0"}, "--seconds"},
             {{"p", "--seconds", "x"}, "--seconds"},
             {{"p", "--seconds", "0.01"}, "--seconds: shorter than one picture"},
             {{"p", "--lang", "1031"}, "--lang: 0, 1033 or 1049"},
             {{"p", "--png-every", "2"}, "need --png-dir"},
             {{"p", "--png-dir", "o", "--png-every", "0"}, "--png-every: must be at least 1"},
             {{"p", "--png-dir", "o", "--png-at", "1,,2"}, "--png-at"},
             {{"p", "--png-dir", "o", "--seconds", "4", "--png-at", "1,3.96,4"},
              "--png-at: 4 is past the run's last picture, at 3.96 s"},
             {{"p", "--seconds", "4", "--call", "3.96 play", "--call", "5 stop"},
              "--call: 5 is past the run's last picture, at 3.96 s"},
             {{"p", "--png-every-tick"}, "need --png-dir"},
             {{"p", "--y4m", "422"}, "--y4m: 444 or 420"},
             {{"p", "--bgra", "yes"}, "--bgra: straight or premultiplied"},
             {{"p", "--y4m", "444", "--bgra", "straight"}, "choose one"},
             {{"p", "--call", "update"}, "--call: 'SECONDS ACTION [ARGUMENT]'"},
             {{"p", "--call", "x update a"}, "--call"},
             {{"p", "--call", "1 explode now"}, "--call: unknown action: explode"},
             {{"p", "--call", "1 call"}, "--call: call: needs a name"},
             {{"p", "--call", "1 play {\"goto\":"}, "--call: play: takes a JSON object"},
             {{"p", "--call", "1 play 2"}, "--call: play: takes a JSON object"},
             // What the element would refuse is refused with the options, before anything starts.
             {{"p", "--call", "1 next now"}, "--call: next: takes nothing"},
             {{"p", "--call", "1 custom highlight {broken"}, "--call: custom: the payload"},
             {{"p", "--call", "1 call not-a-name x"}, "--call: call: the name is not a path"},
             {{"p", "--call", "1 call eval x"}, "would run the text as script"},
             {{"p", "--data", "{\"name\": Jane}"}, "--data: the data is not JSON"},
             {{"p", "--data", "1 2"}, "--data: the data is not JSON"},
             // A person's typing slip is found where it is.
             {{"p", "--data", R"({"name": "Jane",})"}, "--data: the data is not JSON: line 1, column 17: "},
             {{"p", "--data", testing_support::NestedArrays(frame::kMaxJsonDepth + 1)},
              "--data: the data nests more than 256 arrays and objects deep"},
             {{"p", "--data"}, "--data: missing value"},
             {{"p", "--commands", ""}, "--commands: an empty file name"},
             {{"p", "--engine", "webkit"}, "--engine: chromium or qtwebengine, not webkit"},
             {{"p", "--engine", "Chromium"}, "--engine: chromium or qtwebengine"},
             {{"p", "--engine="}, "--engine: chromium or qtwebengine"},
             {{"p", "--engine"}, "--engine: missing value"},
             {{"p", "--frames", "0"}, "--frames: must be at least 1"},
             {{"p", "--frames", "2", "--seconds", "1"}, "--seconds and --frames: choose one"},
             {{"p", "--frames", "100", "--call", "4 stop"},
              "--call: 4 is past the run's last picture, at 3.96 s"},
             {{"p", "--out", "title.mp4"}, "--out: not a file ffmpeg writes here: a name ending in .mov"},
             {{"p", "--out", "mov"}, "--out: not a file ffmpeg writes here"},
             {{"p", "--offline", "--engine", "qtwebengine"}, "--offline: only the chromium engine"},
             {{"--offline", "--synthetic"}, "--offline renders a page"},
         }) {
        try {
            ParseHostOptions(c.arguments);
            // Reached when nothing was thrown; the arguments are printed because the rows have no
            // names.
            ADD_FAILURE() << "accepted " << testing::PrintToString(c.arguments);
        } catch (const std::invalid_argument& error) {
            // An exception that is not a std::invalid_argument is not caught here and fails the
            // whole test.
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << testing::PrintToString(c.arguments) << ": " << error.what();
            // A refusal must stay on one line, also where it passes on what the JSON parser found.
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
        }
    }
}

// PageTask turns what was typed into what the renderer is given. The steps share one temporary
// file and depend on their order: it must exist for the first half and is removed before the
// refusals.
TEST(PageTask, AddressesPassFilesBecomeAbsoluteMissingFilesAreRefused) {
    // The process id keeps parallel runs of this test from sharing, and removing, each other's
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        std::string("titlehost_page_test_").append(std::to_string(getpid())).append(".html");
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // PageTask looks for it.
    std::ofstream(file) << "<html></html>";

    // Addresses that are not files come back unchanged, including about:blank, which has no
    // slashes after its scheme.
    EXPECT_EQ(host::PageTask("https://example.test/x"), "https://example.test/x");
    EXPECT_EQ(host::PageTask("about:blank"), "about:blank");
    EXPECT_EQ(host::PageTask(file.string()), file.string());
    EXPECT_EQ(host::PageTask("file://" + file.string()), "file://" + file.string());
    // A relative name is resolved against the working directory, which belongs to the whole
    // process and is therefore put back afterwards.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(file.parent_path());
    EXPECT_EQ(host::PageTask(file.filename().string()), file.string());
    std::filesystem::current_path(before);

    // A query or a fragment after a file: the file must exist, and the renderer gets an address that keeps
    // them (a bare path would be read as one file name).
    EXPECT_EQ(host::PageTask(file.string() + "?lang=de&x=1#end"),
              "file://" + file.string() + "?lang=de&x=1#end");
    EXPECT_EQ(host::PageTask(file.string() + "#end"), "file://" + file.string() + "#end");
    // What is already a file address comes back as it was given, query included.
    EXPECT_EQ(host::PageTask("file://" + file.string() + "?lang=de"), "file://" + file.string() + "?lang=de");
    // A space and a '#' in the name: both need escaping in an address, and the '#' could be taken
    // for the start of a fragment.
    const std::filesystem::path spaced = file.parent_path() / "titlehost page #1.html";
    std::ofstream(spaced) << "<html></html>";
    // The whole text is tried as a file name before anything is cut off at '#'; otherwise the file
    // "titlehost page " would be looked for and not found.
    EXPECT_EQ(host::PageTask(spaced.string()), spaced.string());  // a name that holds '#' is a name
    // With the query no file has the whole name, so the part before '?' is the file. As the result
    // is now an address, the space becomes %20 and the '#' in the name %23, while the query stays
    // as typed.
    EXPECT_EQ(host::PageTask(spaced.string() + "?a"),
              "file://" + spaced.parent_path().string() + "/titlehost%20page%20%231.html?a");
    // The escapes are decoded to find the file, yet the address is returned with them still in it.
    EXPECT_EQ(host::PageTask("file://" + spaced.parent_path().string() + "/titlehost%20page%20%231.html"),
              "file://" + spaced.parent_path().string() + "/titlehost%20page%20%231.html");
    std::filesystem::remove(spaced);
    // The message gives the path without the query, since that is what was looked for on disk.
    try {
        host::PageTask("/nonexistent/page.html?lang=de");
        ADD_FAILURE() << "accepted a missing file";
    } catch (const host::PageError& error) {
        EXPECT_STREQ(error.what(), "page file not found: /nonexistent/page.html");
    }

    // From here on the file is missing on purpose; the last row of the table below relies on it
    // too.
    std::filesystem::remove(file);
    EXPECT_THROW(host::PageTask(file.string()), host::PageError);
    EXPECT_THROW(host::PageTask("file://" + file.string()), host::PageError);
    // A folder or a FIFO is no page, and is said as what it is.
    const std::filesystem::path fifo = file.parent_path() / ("titlehost-fifo-" + std::to_string(getpid()));
    // Opening a FIFO for reading waits for a writer, so a check that opened the page instead of
    // asking for its type would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A folder is refused as a path and as an address with the same words. The FIFO comes with a
    // query, which must be cut off before its type is looked at and must not show in the message.
    const struct {
        std::string page;
        std::string what;
    } refused[] = {
        {file.parent_path().string(), "page file is a folder: " + file.parent_path().string()},
        {"file://" + file.parent_path().string(), "page file is a folder: " + file.parent_path().string()},
        {fifo.string() + "?x", "page file is not a regular file: " + fifo.string()},
        {file.string(), "page file not found: " + file.string()},
    };
    for (const auto& r : refused) {
        try {
            host::PageTask(r.page);
            ADD_FAILURE() << "accepted " << r.page;
        } catch (const host::PageError& error) {
            // The whole message is compared, unlike the option refusals, where a part is enough.
            EXPECT_EQ(error.what(), r.what);
        }
    }
    std::filesystem::remove(fifo);
}

// OfflineRunOf takes rate and length from the parsed options. 10 s at 30000/1001 is 299.7, rounded
// to 300 pictures; --frames gives its 7 directly; with neither, the count is 0, which here means
// no end.
TEST(HostOptions, AnOfflineRunIsTheHostsRateFromPageTimeZeroForItsPictures) {
    struct Case {
        std::vector<std::string> arguments;
        frame::OfflineRun run;
    };
    for (const Case& c : std::vector<Case>{
             {{"p", "--offline", "--fps", "29.97", "--seconds", "10"}, {30000, 1001, 0, 300, 0}},
             {{"p", "--offline", "--fps", "50", "--frames", "7"}, {50, 1, 0, 7, 0}},
             {{"p", "--offline"}, {25, 1, 0, 0, 0}},  // until stopped
         }) {
        const host::HostOptions options = ParseHostOptions(c.arguments);
        EXPECT_TRUE(options.offline);
        EXPECT_EQ(host::OfflineRunOf(options), c.run) << testing::PrintToString(c.arguments);
    }
    // The file's ending is matched without regard to case and a folder in front is kept. The dot
    // matters: the table above refuses plain "mov".
    for (const char* file : {"a.mov", "b.WEBM", "dir/c.mkv"})
        EXPECT_EQ(ParseHostOptions({"p", "--out", file}).outFile, file);
}

TEST(HostOptions, CallsDataAndCommandsAreTakenAsWritten) {
    // --call is given twice, once in each spelling; calls add up in the order given instead of the
    // last one winning.
    const host::HostOptions options =
        ParseHostOptions({"p", "--call", "0 next", "--call=2.5 call titles.show Jane Doe", "--data",
                          "{\"name\": \"Jane\"}", "--commands", "-"});
    // Asserted, because both entries are indexed below.
    ASSERT_EQ(options.calls.size(), 2u);
    EXPECT_EQ(options.calls[0].seconds, 0);
    EXPECT_EQ(options.calls[0].action.verb, frame::Verb::Next);
    EXPECT_EQ(options.calls[1].seconds, 2.5);
    EXPECT_EQ(options.calls[1].action.name, "titles.show");
    // The text after the method's name stays whole: the space in Jane Doe does not split it into
    // two arguments.
    EXPECT_EQ(options.calls[1].action.text, "Jane Doe");
    // The data is checked as JSON but kept as typed, not written anew, so the space after the
    // colon is still there.
    EXPECT_EQ(options.data, "{\"name\": \"Jane\"}");
    EXPECT_EQ(options.commands, "-");
    EXPECT_TRUE(options.HasActions());
    // Data alone is not an action; an array is accepted as data just as an object is.
    EXPECT_FALSE(ParseHostOptions({"p", "--data", "[1]"}).HasActions());
    // Empty data means no data and skips the JSON check, while an empty --commands is refused.
    EXPECT_EQ(ParseHostOptions({"p", "--data", ""}).data, "");  // none
}

// The lines of --call and --commands: the argument is the rest after one space, as written.
TEST(HostOptions, EachActionLineBecomesThePageActionAsWritten) {
    // Sets every field the cases vary, so that the comparison also catches a field the parser
    // should have left at its default: delta 1, no step, animation not skipped.
    const auto action = [](frame::Verb verb, std::string name, std::string text, std::int64_t delta,
                           std::optional<std::int64_t> step, bool skip) {
        frame::PageAction made;
        made.verb = verb;
        made.name = std::move(name);
        made.text = std::move(text);
        made.delta = delta;
        made.step = step;
        made.skipAnimation = skip;
        return made;
    };
    using frame::Verb;
    struct Case {
        const char* line;
        frame::PageAction expected;
    };
    // One space after the verb is the separator; a second one, and one at the end, belong to the
    // text. For play, "goto" lands in step, and a null there is the same as leaving it out. A
    // custom action without a payload gets the JSON text null, while a call without an argument
    // gets an empty text.
    for (const Case& c : std::vector<Case>{
             {"update  two spaces, \"quotes\" ",
              action(Verb::Update, "", " two spaces, \"quotes\" ", 1, {}, false)},
             {"update", action(Verb::Update, "", "", 1, {}, false)},
             {"play", action(Verb::Play, "", "", 1, {}, false)},
             {"play {\"delta\":-1,\"goto\":2,\"skipAnimation\":true}",
              action(Verb::Play, "", "", -1, 2, true)},
             {"play {\"goto\":null}", action(Verb::Play, "", "", 1, {}, false)},
             {"next", action(Verb::Next, "", "", 1, {}, false)},
             {"stop {\"skipAnimation\":true}", action(Verb::Stop, "", "", 1, {}, true)},
             {"reload", action(Verb::Reload, "", "", 1, {}, false)},
             {"custom highlight", action(Verb::Custom, "highlight", "null", 1, {}, false)},
             {"custom highlight {\"on\": true}",
              action(Verb::Custom, "highlight", "{\"on\": true}", 1, {}, false)},
             {"call titles.show Jane Doe", action(Verb::Call, "titles.show", "Jane Doe", 1, {}, false)},
             {"call titles.hide", action(Verb::Call, "titles.hide", "", 1, {}, false)},
         }) {
        // The "1 " in front is the time in seconds that --call wants; what follows is the action
        // line under test.
        const host::HostOptions options = ParseHostOptions({"p", "--call", std::string("1 ") + c.line});
        // Asserted so that a line that made no call stops the test before calls[0] is read.
        ASSERT_EQ(options.calls.size(), 1u) << c.line;
        EXPECT_EQ(options.calls[0].action, c.expected) << c.line;
    }
}

}  // namespace
