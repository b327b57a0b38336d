/*
 * Runs the renderer's entry point inside the test process against a fake engine and checks how the
 * command line decides what it does. With a region name it maps shared memory and has a windowless
 * browser paint into it; without one it opens a window on the start page. The fixture makes the
 * region and its header, a test runs the renderer, and the results are read from the global fake
 * engine and the captured debug lines. A renderer takes the name of the region it opens, so tests
 * that run it repeatedly on the region make a new one, and reset the engine, before each run.
 */
#include "renderer/shell/renderer_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/frame_region.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/interprocess_mutex.h"
#include "renderer/engine/command_line.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/engine/fake/fake_runtime.h"
#include "renderer/output/frame_render_handler.h"
#include "renderer/shell/page_handler.h"
#include "renderer/shell/renderer_main.h"
#include "renderer/shell/start_page.h"

namespace {

using engine::fake::Engine;

// Taken by value because argv points into these strings, which have to stay alive and writable
// until RunRenderer returns. The first argument stands for the program's name.
int RunVitrel(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // The test's own standard input is not an action stream.
    return renderer::RunRenderer(static_cast<int>(argv.size()), argv.data(), -1);
}

class RendererAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::fake::Reset();
        MakeRegion();
    }
    // A region of the name anew, as the plug-in makes one for each renderer: a renderer that has opened
    // its region takes the name.
    void MakeRegion() {
        // The view is let go before the memory it maps, and both before Create uses the same name
        // again.
        m_view = {};
        m_memory.reset();
        m_memory.emplace(platform::SharedMemory::Create(m_name, static_cast<std::size_t>(kSize)));
        m_view = platform::MappedView(*m_memory, 0);
        frame::WriteHeader(Header(), {720, 576, 10, 20, 30, 40});
    }
    void TearDown() override { engine::fake::Reset(); }

    // Refers into the current mapping, so it has to be fetched again after each MakeRegion.
    frame::FrameHeader& Header() { return *static_cast<frame::FrameHeader*>(m_view.Data()); }

    // Runs a fresh engine in region mode with "--NAME=VALUE" (no such switch for a null value); the
    // number of lines it reported.
    std::size_t RunWithSwitch(const std::string& name, const char* value) {
        // The capture starts only after the region is made, so it counts the run's own lines. The
        // engine is left as the run left it, which lets callers read the settings afterwards. An
        // empty value still passes "--NAME=", unlike a null one.
        engine::fake::Reset();
        MakeRegion();
        platform::DebugOutputCapture output;
        std::vector<std::string> arguments{"Vitrel", "--regionname=" + m_name, "--url=u"};
        if (value) arguments.push_back("--" + name + "=" + value);
        RunVitrel(arguments);
        return output.Lines().size();
    }

    // The 40-byte header plus 720 x 576 pixels of 4 bytes: 40 + 1658880 = 1658920. The header's
    // other four numbers add nothing to it.
    static constexpr std::int32_t kSize = 1658920;
    // The process id keeps test processes running side by side off each other's region.
    const std::string m_name = "quenvar-test-app-" + std::to_string(getpid());
    // Declared before m_view, so that the view is destroyed first.
    std::optional<platform::SharedMemory> m_memory;
    platform::MappedView m_view;
};

TEST_F(RendererAppTest, RegionModeCreatesOneWindowlessBrowserThatPaintsIntoTheRegion) {
    // The blank and the quotes must come through unchanged, both to the browser and to the request
    // checked at the end.
    const std::string url = "http://localhost:1/a page.html?x=\"1\"";
    EXPECT_EQ(RunVitrel({"Vitrel", "--autoplay-policy=no-user-gesture-required", "--regionname=" + m_name,
                         "--fifo-size=1658920", "--url=" + url}),
              0);
    ASSERT_TRUE(Engine().initializedWith);
    EXPECT_TRUE(Engine().initializedWith->windowlessRenderingEnabled);
    EXPECT_TRUE(Engine().initializedWith->noDisplay);
    EXPECT_FALSE(Engine().initializedWith->chromeRuntime);
    EXPECT_TRUE(Engine().shutDown);

    ASSERT_EQ(Engine().browsers.size(), 1u);
    const engine::fake::CreatedBrowser& created = Engine().browsers[0];
    EXPECT_TRUE(created.windowInfo.windowless);
    EXPECT_EQ(created.windowInfo.parent, nullptr);
    EXPECT_EQ(created.windowInfo.width, 720);
    EXPECT_EQ(created.windowInfo.height, 576);
    EXPECT_EQ(created.url, url);
    // The display handler only reports failed actions.
    EXPECT_NE(created.client->GetDisplayHandler(), nullptr);
    EXPECT_EQ(created.client->GetLifeSpanHandler(), nullptr);
    ASSERT_NE(created.client->GetRenderHandler(), nullptr);
    // A failed load shows no engine error page but a line; a lost page process is loaded again.
    EXPECT_FALSE(created.settings.engineErrorPages);
    EXPECT_NE(created.client->GetLoadHandler(), nullptr);
    EXPECT_NE(created.client->GetRequestHandler(), nullptr);

    ASSERT_EQ(Engine().requests.size(), 1u);
    EXPECT_EQ(Engine().requests[0]->GetURL(), url);
}

// Once it has the region and its lock open their names have done their job: taken at once, they cannot
// be left behind by a server that is killed before the first picture (the renderer is killed with it).
TEST_F(RendererAppTest, RegionModeTakesTheNamesOfTheRegionAndItsLockOnceItHasThemOpen) {
    // On Linux, POSIX shared memory objects appear as files under /dev/shm, so a name still in use
    // can be seen there.
    const auto exists = [](const std::string& name) { return std::filesystem::exists("/dev/shm/" + name); };
    // The fixture makes only the region, so the lock has to be made here for its name to be there
    // to take.
    const platform::InterprocessMutex lock =
        platform::InterprocessMutex::Create(frame::FrameLockName(m_name));
    ASSERT_TRUE(exists(m_name) && exists(frame::FrameLockName(m_name)));
    RunVitrel({"Vitrel", "--regionname=" + m_name, "--url=u"});
    ASSERT_EQ(Engine().browsers.size(), 1u);
    EXPECT_FALSE(exists(m_name));
    EXPECT_FALSE(exists(frame::FrameLockName(m_name)));
}

TEST_F(RendererAppTest, RenderHandlerWritesIntoTheMappedRegion) {
    // The app is set up by hand instead of through RunVitrel, so that the test holds it, and the
    // view it mapped, while the handler paints. The global command line must be set before
    // OnContextInitialized, being the only way the region's name reaches the app here.
    auto commandLine = engine::CommandLine::CreateCommandLine();
    commandLine->InitFromArgv({"Vitrel", "--regionname=" + m_name, "--url=http://x/"});  // no size: map all
    engine::CommandLine::SetGlobalCommandLine(commandLine);
    auto app = std::make_shared<renderer::RendererApp>();
    app->OnContextInitialized();
    EXPECT_EQ(app->View().Length(), static_cast<std::size_t>(kSize));
    ASSERT_EQ(Engine().browsers.size(), 1u);

    auto renderHandler = Engine().browsers[0].client->GetRenderHandler();
    engine::Rect view;
    renderHandler->GetViewRect(nullptr, view);
    // The view is the picture plus the header's margins: 720 + 30 + 40 = 790 wide and 576 + 10 +
    // 20 = 606 high. The paint below has to be of that size.
    EXPECT_EQ(view, (engine::Rect{0, 0, 790, 606}));
    renderer::AutoplayPending() = false;
    const std::vector<std::uint32_t> paint(790 * 606, 0xFF00FF00u);
    renderHandler->OnPaint(std::make_shared<engine::fake::FakeBrowser>(), engine::PaintElementType::View, {},
                           paint.data(), 790, 606);
    // Read through the test's own mapping, so it shows that the picture went into the shared
    // memory and not into a private copy.
    EXPECT_TRUE(frame::IsFrameReady(Header()));
}

TEST_F(RendererAppTest, RegionModeFailuresLeaveTheProcessIdleAfterOneLine) {
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        std::function<void(frame::FrameHeader&)> spoil;
        std::string line;  // empty: the region is used
    };
    const std::string region = "Vitrel: cannot use the frame region " + m_name + ": ";
    const auto none = [](frame::FrameHeader&) {};
    // The sizes sit right at the limits: 1658921 is one byte more than the region has, 1658919 one
    // less than the picture needs, and 577 rows would take 40 + 720 x 577 x 4 = 1661800. A size of
    // -1 is reported as 4294967295, its unsigned 32-bit reading. The last two cases expect no
    // line, because the region is used all the same.
    const Case cases[] = {
        {"unknown region",
         {"--regionname=quenvar-test-absent", "--url=http://x/"},
         none,
         "Vitrel: cannot use the frame region quenvar-test-absent: it does not exist\n"},
        {"size larger than the region",
         {"--regionname=" + m_name, "--fifo-size=1658921", "--url=u"},
         none,
         region + "1658921 bytes of its 1658920 cannot be mapped: Invalid argument\n"},
        {"negative size",
         {"--regionname=" + m_name, "--fifo-size=-1", "--url=u"},
         none,
         region + "4294967295 bytes of its 1658920 cannot be mapped: Invalid argument\n"},
        {"size shorter than the header",
         {"--regionname=" + m_name, "--fifo-size=39", "--url=u"},
         none,
         region + "its 39 mapped bytes do not hold the 40-byte header\n"},
        {"size shorter than the picture",
         {"--regionname=" + m_name, "--fifo-size=1658919", "--url=u"},
         none,
         region + "its 1658919 mapped bytes do not hold a 720 x 576 picture (1658920 bytes)\n"},
        {"header promising more than the region",
         {"--regionname=" + m_name, "--url=u"},
         [](frame::FrameHeader& h) { h.height = 577; },
         region + "its 1658920 mapped bytes do not hold a 720 x 577 picture (1661800 bytes)\n"},
        {"negative width",
         {"--regionname=" + m_name, "--url=u"},
         [](frame::FrameHeader& h) { h.width = -720; },
         region + "its header is wrong: the width -720 is negative\n"},
        {"foreign header size",
         {"--regionname=" + m_name, "--url=u"},
         [](frame::FrameHeader& h) { h.headerSize = 64; },
         region + "its header gives a header size of 64, not 40\n"},
        {"digits before a blank count",
         {"--regionname=" + m_name, "--fifo-size=1658920 ", "--url=u"},
         none,
         ""},
        {"size not a number maps all", {"--regionname=" + m_name, "--fifo-size=all", "--url=u"}, none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::fake::Reset();
        MakeRegion();
        // Spoils the header between making the region and the run, since the renderer judges the
        // header as it starts.
        c.spoil(Header());
        platform::DebugOutputCapture output;
        std::vector<std::string> arguments{"Vitrel"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        EXPECT_EQ(RunVitrel(arguments), 0);
        // A failure shows only in its line and the missing browser: the exit code, the message
        // loop and the absence of quit calls are the same as in a good run.
        EXPECT_TRUE(Engine().loopRan);
        EXPECT_EQ(Engine().browsers.size(), c.line.empty() ? 1u : 0u);
        EXPECT_EQ(Engine().quitCalls, 0);
        const std::vector<std::wstring> lines = output.Lines();
        if (c.line.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::wstring>{std::wstring(c.line.begin(), c.line.end())});
    }
}

TEST_F(RendererAppTest, RegionModeNamesAFailedLoadAndShowsNoPageOfItsOwn) {
    RunVitrel({"Vitrel", "--regionname=" + m_name, "--url=http://nonexistent.invalid/"});
    ASSERT_EQ(Engine().browsers.size(), 1u);
    auto load = Engine().browsers[0].client->GetLoadHandler();
    auto browser = std::make_shared<engine::fake::FakeBrowser>();
    platform::DebugOutputCapture output;
    // An aborted load gives no line, as Chromium also reports this when a navigation is merely
    // cancelled or replaced. Only the name that cannot be resolved is told.
    load->OnLoadError(browser, browser->GetMainFrame(), -3, "net::ERR_ABORTED",
                      "http://nonexistent.invalid/");
    load->OnLoadError(browser, browser->GetMainFrame(), -105, "net::ERR_NAME_NOT_RESOLVED",
                      "http://nonexistent.invalid/");
    EXPECT_EQ(output.Lines(),
              std::vector<std::wstring>{
                  L"Vitrel: cannot load http://nonexistent.invalid/: net::ERR_NAME_NOT_RESOLVED (-105)\n"});
    EXPECT_TRUE(browser->MainFrame().Loads().empty());
}

TEST_F(RendererAppTest, PageMemoryLimitSwitch) {
    struct Case {
        const char* value;  // null: no switch
        std::int64_t mebibytes;
        bool line;
    };
    // An empty value counts as no switch, and 0 is passed on as 0. The largest value taken is
    // 1048576; one more is refused and falls back to 1024 with a line, rather than being brought
    // down to the largest.
    const Case cases[] = {
        {nullptr, 1024, false}, {"", 1024, false},           {"300", 300, false},
        {"0", 0, false},        {"abc", 1024, true},         {"-5", 1024, true},
        {"300MB", 1024, true},  {"1048576", 1048576, false}, {"1048577", 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        EXPECT_EQ(RunWithSwitch("page-memory-limit", c.value), c.line ? 1u : 0u);
        // The engine takes bytes: 300 becomes 314572800. The product is 64-bit, which the largest
        // case needs, as it comes to 2^40.
        EXPECT_EQ(Engine().initializedWith->renderProcessMemoryLimit, c.mebibytes * 1024 * 1024);
    }
    // A window's page is not held to it.
    engine::fake::Reset();
    RunVitrel({"Vitrel", "--page-memory-limit=300"});
    EXPECT_EQ(Engine().initializedWith->renderProcessMemoryLimit, 0);
}

// The host's rate sets the windowless frame rate; without it the engine's default stands. A rate beyond
// the range is brought into it exactly as the element's tick brings it, so both keep one grid.
TEST_F(RendererAppTest, FrameRateSwitch) {
    struct Case {
        const char* value;  // null: no switch
        double rate;
        bool line;
    };
    // Numbers outside 0.1 to 1000 are brought to the nearer end, so 0.05 gives 0.1 and both 5000
    // and inf give 1000. Zero, negative values, nan and text with anything but the number in it,
    // even a leading blank, give the default of 30. Each of these corrections costs one line.
    const Case cases[] = {
        {nullptr, 30, false}, {"", 30, false},       {"25", 25, false}, {"29.97", 29.97, false},
        {"0.1", 0.1, false},  {"1000", 1000, false}, {"0", 30, true},   {"-25", 30, true},
        {"25fps", 30, true},  {"abc", 30, true},     {"nan", 30, true}, {"inf", 1000, true},
        {"1e9", 1000, true},  {"0.05", 0.1, true},   {" 25", 30, true}, {"5000", 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        EXPECT_EQ(RunWithSwitch("frame-rate", c.value), c.line ? 1u : 0u);
        ASSERT_EQ(Engine().browsers.size(), 1u);
        // Compared exactly, so 29.97 may not be rounded to a whole rate or pass through a float on
        // its way.
        EXPECT_EQ(Engine().browsers[0].settings.windowlessFrameRate, c.rate);
    }
}

TEST_F(RendererAppTest, RegionWithoutUrlExitsAtOnce) {
    // Three ways of having no address: no switch at all, a switch without a value and one with an
    // empty value.
    for (const char* url : {"", "--url", "--url="}) {
        engine::fake::Reset();
        std::vector<std::string> arguments{"Vitrel", "--regionname=quenvar-test-absent"};
        if (*url) arguments.emplace_back(url);
        try {
            RunVitrel(arguments);
            // Reached only if RunVitrel returns. The fake engine throws ProcessExit where a real
            // process would end, which lets the test carry on and read the code.
            ADD_FAILURE() << "the process did not exit";
        } catch (const engine::fake::ProcessExit& exit) {
            EXPECT_EQ(exit.code, 0);
        }
        EXPECT_TRUE(Engine().browsers.empty());
    }
}

TEST_F(RendererAppTest, WindowedModeOpensThePopupOnTheStartPage) {
    // Without a region name the given address plays no part; the window opens on the start page.
    EXPECT_EQ(RunVitrel({"Vitrel", "--url=http://ignored/", "--enable-chrome-runtime"}), 0);
    EXPECT_TRUE(Engine().initializedWith->chromeRuntime);
    EXPECT_FALSE(Engine().initializedWith->noDisplay);
    ASSERT_EQ(Engine().browsers.size(), 1u);
    const engine::fake::CreatedBrowser& created = Engine().browsers[0];
    EXPECT_FALSE(created.windowInfo.windowless);
    const auto* handler = dynamic_cast<const renderer::PageHandler*>(created.client.get());
    ASSERT_NE(handler, nullptr);
    // The start page carries the handler's own secret, so the expected address can only be built
    // from the very handler the browser was given, hence the cast to its concrete type.
    EXPECT_EQ(created.url, renderer::StartPage(handler->OpenSecret()));
    EXPECT_TRUE(created.url.starts_with("data:text/html;base64,"));
    EXPECT_NE(created.client->GetLifeSpanHandler(), nullptr);
    EXPECT_TRUE(Engine().requests.empty());
}

TEST_F(RendererAppTest, DefaultClientIsTheCurrentPageHandler) {
    auto app = std::make_shared<renderer::RendererApp>();
    EXPECT_EQ(app->GetDefaultClient(), nullptr);
    // The app is never handed this handler: making one is enough for it to become the current one
    // that the app returns.
    auto handler = std::make_shared<renderer::PageHandler>(false);
    EXPECT_EQ(app->GetDefaultClient(), handler);
}

TEST_F(RendererAppTest, SubProcessEndsWithTheEnginesCode) {
    // Set after SetUp's reset, which would otherwise clear it. With this result the run ends
    // before the engine is initialised, and 7 becomes the exit code.
    Engine().executeProcessResult = 7;
    EXPECT_EQ(RunVitrel({"Vitrel", "--type=renderer"}), 7);
    EXPECT_FALSE(Engine().initializedWith);
}

}  // namespace
