#include "renderer/shell/renderer_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/frame_region.h"
#include "renderer/engine/command_line.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/engine/fake/fake_runtime.h"
#include "renderer/output/frame_render_handler.h"
#include "renderer/shell/page_handler.h"
#include "renderer/shell/renderer_main.h"

namespace {

using engine::fake::Engine;

int RunVitrel(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    return renderer::RunRenderer(static_cast<int>(argv.size()), argv.data());
}

class RendererAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::fake::Reset();
        m_memory.emplace(platform::SharedMemory::Create(m_name, static_cast<std::size_t>(kSize)));
        m_view = platform::MappedView(*m_memory, 0);
        frame::WriteHeader(Header(), {720, 576, 10, 20, 30, 40});
    }
    void TearDown() override { engine::fake::Reset(); }

    frame::FrameHeader& Header() { return *static_cast<frame::FrameHeader*>(m_view.Data()); }

    static constexpr std::int32_t kSize = 1658920;
    const std::string m_name = "quenvar-test-app-" + std::to_string(getpid());
    std::optional<platform::SharedMemory> m_memory;
    platform::MappedView m_view;
};

TEST_F(RendererAppTest, RegionModeCreatesOneWindowlessBrowserThatPaintsIntoTheRegion) {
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
    EXPECT_EQ(created.client->GetDisplayHandler(), nullptr);
    EXPECT_EQ(created.client->GetLifeSpanHandler(), nullptr);
    EXPECT_EQ(created.client->GetLoadHandler(), nullptr);
    ASSERT_NE(created.client->GetRenderHandler(), nullptr);

    ASSERT_EQ(Engine().requests.size(), 1u);
    EXPECT_EQ(Engine().requests[0]->GetURL(), url);
    EXPECT_EQ(Engine().requests[0]->GetMethod(), "GET");
    EXPECT_EQ(Engine().requests[0]->GetFlags(), 8);
}

TEST_F(RendererAppTest, RenderHandlerWritesIntoTheMappedRegion) {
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
    EXPECT_EQ(view, (engine::Rect{0, 0, 790, 606}));
    renderer::AutoplayPending() = false;
    const std::vector<std::uint32_t> paint(790 * 606, 0xFF00FF00u);
    renderHandler->OnPaint(std::make_shared<engine::fake::FakeBrowser>(), engine::PaintElementType::View, {},
                           paint.data(), 790, 606);
    EXPECT_TRUE(frame::IsFrameReady(Header()));
}

TEST_F(RendererAppTest, RegionModeFailuresLeaveTheProcessIdle) {
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        bool browser;
    };
    const Case cases[] = {
        {"unknown region", {"--regionname=quenvar-test-absent", "--url=http://x/"}, false},
        {"size larger than the region", {"--regionname=" + m_name, "--fifo-size=1658921", "--url=u"}, false},
        {"negative size", {"--regionname=" + m_name, "--fifo-size=-1", "--url=u"}, false},
        {"size shorter than the header", {"--regionname=" + m_name, "--fifo-size=39", "--url=u"}, false},
        {"digits before a blank count", {"--regionname=" + m_name, "--fifo-size=1658920 ", "--url=u"}, true},
        {"size not a number maps all", {"--regionname=" + m_name, "--fifo-size=all", "--url=u"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::fake::Reset();
        std::vector<std::string> arguments{"Vitrel"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        EXPECT_EQ(RunVitrel(arguments), 0);
        EXPECT_TRUE(Engine().loopRan);
        EXPECT_EQ(Engine().browsers.size(), c.browser ? 1u : 0u);
        EXPECT_EQ(Engine().quitCalls, 0);
    }
}

TEST_F(RendererAppTest, RegionWithoutUrlExitsAtOnce) {
    for (const char* url : {"", "--url", "--url="}) {
        engine::fake::Reset();
        std::vector<std::string> arguments{"Vitrel", "--regionname=quenvar-test-absent"};
        if (*url) arguments.emplace_back(url);
        try {
            RunVitrel(arguments);
            ADD_FAILURE() << "the process did not exit";
        } catch (const engine::fake::ProcessExit& exit) {
            EXPECT_EQ(exit.code, 0);
        }
        EXPECT_TRUE(Engine().browsers.empty());
    }
}

TEST_F(RendererAppTest, WindowedModeOpensThePopupOnTheStartPage) {
    EXPECT_EQ(RunVitrel({"Vitrel", "--url=http://ignored/", "--enable-chrome-runtime"}), 0);
    EXPECT_TRUE(Engine().initializedWith->chromeRuntime);
    EXPECT_FALSE(Engine().initializedWith->noDisplay);
    ASSERT_EQ(Engine().browsers.size(), 1u);
    const engine::fake::CreatedBrowser& created = Engine().browsers[0];
    EXPECT_FALSE(created.windowInfo.windowless);
    EXPECT_EQ(created.windowInfo.windowName, "Marrowind");
    EXPECT_EQ(created.windowInfo.style, 0x16CF0000u);
    for (int value :
         {created.windowInfo.x, created.windowInfo.y, created.windowInfo.width, created.windowInfo.height})
        EXPECT_EQ(static_cast<unsigned>(value), 0x80000000u);
    EXPECT_EQ(created.url, renderer::DefaultStartPage());
    EXPECT_TRUE(created.url.starts_with("data:text/html;base64,"));
    EXPECT_NE(created.client->GetLifeSpanHandler(), nullptr);
    EXPECT_TRUE(Engine().requests.empty());
}

TEST_F(RendererAppTest, DefaultClientIsTheCurrentPageHandler) {
    auto app = std::make_shared<renderer::RendererApp>();
    EXPECT_EQ(app->GetDefaultClient(), nullptr);
    auto handler = std::make_shared<renderer::PageHandler>(false);
    EXPECT_EQ(app->GetDefaultClient(), handler);
}

TEST_F(RendererAppTest, SubProcessEndsWithTheEnginesCode) {
    Engine().executeProcessResult = 7;
    EXPECT_EQ(RunVitrel({"Vitrel", "--type=renderer"}), 7);
    EXPECT_FALSE(Engine().initializedWith);
}

}  // namespace
