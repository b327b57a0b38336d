/*
 * Checks how the page handler reacts to the engine's callbacks, with fake browsers that record
 * window texts and loads in place of a real engine. A test calls a callback as the engine would,
 * then reads the effect from the browser or from the fake engine's count of quit calls. Whether
 * the Chrome runtime is in use comes from the global command line and is remembered, so the
 * fixture resets both between tests. A test that needs another command line must set it before the
 * callback runs.
 */
#include "renderer/shell/page_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "renderer/engine/command_line.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/engine/fake/fake_runtime.h"
#include "renderer/shell/start_page.h"

namespace {

using engine::fake::FakeBrowser;
using renderer::PageHandler;

class PageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { UseCommandLine({"Vitrel"}); }
    void TearDown() override {
        engine::fake::Reset();
        renderer::ForgetChromeRuntimeAnswer();
    }
    // The order matters: the reset clears what the fake engine held, then the new command line
    // becomes the global one, and the remembered runtime answer goes last, so that the next
    // question is answered from the new arguments.
    static void UseCommandLine(std::vector<std::string> arguments) {
        engine::fake::Reset();
        auto commandLine = engine::CommandLine::CreateCommandLine();
        commandLine->InitFromArgv(std::move(arguments));
        engine::CommandLine::SetGlobalCommandLine(commandLine);
        renderer::ForgetChromeRuntimeAnswer();
    }
};

// Three handlers get the same call and only the first may set the window's text: the second is
// made for views, the third runs under the Chrome runtime.
TEST_F(PageHandlerTest, TitlesReachTheNativeWindowOnlyWithoutViewsOrChromeRuntime) {
    auto browser = std::make_shared<FakeBrowser>("http://x/", true);
    auto handler = std::make_shared<PageHandler>(false);
    handler->OnTitleChange(browser, "Lower third — Ünïcode");
    EXPECT_EQ(browser->Host().WindowText(), "Lower third — Ünïcode");

    auto viewsBrowser = std::make_shared<FakeBrowser>("http://x/", true);
    std::make_shared<PageHandler>(true)->OnTitleChange(viewsBrowser, "never shown");
    EXPECT_EQ(viewsBrowser->Host().WindowText(), "");

    UseCommandLine({"Vitrel", "--enable-chrome-runtime"});
    // A new browser, because the first one's window text is already set and would hide whether
    // this call wrote anything.
    auto chromeBrowser = std::make_shared<FakeBrowser>("http://x/", true);
    std::make_shared<PageHandler>(false)->OnTitleChange(chromeBrowser, "engine's business");
    EXPECT_EQ(chromeBrowser->Host().WindowText(), "");

    // A windowless browser has no native window, and a browser already gone has nothing: neither is a
    // fault.
    auto windowless = std::make_shared<FakeBrowser>();
    renderer::SetNativeTitle(windowless, "ignored");
    EXPECT_EQ(windowless->Host().WindowText(), "");
    renderer::SetNativeTitle(nullptr, "ignored");
}

// Quitting hangs on the list of open browsers being empty after a close, not on which browser
// closes: the popup leaves one behind, and the main browser then leaves none.
TEST_F(PageHandlerTest, LoopEndsWhenTheLastBrowserCloses) {
    auto handler = std::make_shared<PageHandler>(false);
    auto main = std::make_shared<FakeBrowser>(), popup = std::make_shared<FakeBrowser>();
    handler->OnAfterCreated(main);
    handler->OnAfterCreated(popup);

    handler->OnBeforeClose(popup);
    EXPECT_EQ(engine::fake::Engine().quitCalls, 0);
    EXPECT_EQ(handler->OpenBrowserCount(), 1u);

    handler->OnBeforeClose(std::make_shared<FakeBrowser>());  // not in the list: nothing removed
    EXPECT_EQ(handler->OpenBrowserCount(), 1u);
    EXPECT_EQ(engine::fake::Engine().quitCalls, 0);

    handler->OnBeforeClose(main);
    EXPECT_EQ(engine::fake::Engine().quitCalls, 1);

    // Already empty: the loop is asked to end again.
    handler->OnBeforeClose(main);
    EXPECT_EQ(engine::fake::Engine().quitCalls, 2);
}

// The handler is gone once its last owner lets go, so `Current` must not keep it alive; a null
// result has to be expected by callers.
TEST_F(PageHandlerTest, CurrentIsTheLivingHandler) {
    EXPECT_EQ(PageHandler::Current(), nullptr);
    {
        auto handler = std::make_shared<PageHandler>(false);
        EXPECT_EQ(PageHandler::Current(), handler);
        EXPECT_EQ(handler->GetDisplayHandler().get(), static_cast<engine::DisplayHandler*>(handler.get()));
        EXPECT_EQ(handler->GetRenderHandler(), nullptr);
    }
    EXPECT_EQ(PageHandler::Current(), nullptr);
}

// The page repeats the address that failed, so markup characters in it must come out as entities,
// or the address could add elements to the page.
TEST_F(PageHandlerTest, FailedLoadShowsAnEscapedErrorPage) {
    auto handler = std::make_shared<PageHandler>(false);
    auto browser = std::make_shared<FakeBrowser>();
    const std::string crafted = "http://x/<script>alert('x')</script>\"&";

    // -3 means the load was aborted, as when another navigation takes over. An error page would
    // then replace what is being loaded.
    handler->OnLoadError(browser, browser->GetMainFrame(), -3, "ERR_ABORTED", "http://x/");
    EXPECT_TRUE(browser->MainFrame().Loads().empty());

    handler->OnLoadError(browser, browser->GetMainFrame(), -105, "ERR_NAME_NOT_RESOLVED", crafted);
    ASSERT_EQ(browser->MainFrame().Loads().size(), 1u);
    const std::string html = renderer::ErrorPageHtml(-105, "ERR_NAME_NOT_RESOLVED", crafted);
    EXPECT_EQ(html,
              "<html><body bgcolor=\"white\"><h2>Failed to load URL "
              "http://x/&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&amp; with error "
              "ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>");
    EXPECT_EQ(browser->MainFrame().Loads()[0], renderer::MakeDataUri(html, "text/html"));

    // Under the Chrome runtime the engine shows its own error page, so the handler must load
    // nothing.
    UseCommandLine({"Vitrel", "--enable-chrome-runtime"});
    auto chromeBrowser = std::make_shared<FakeBrowser>();
    std::make_shared<PageHandler>(false)->OnLoadError(chromeBrowser, chromeBrowser->GetMainFrame(), -105, "e",
                                                      "u");
    EXPECT_TRUE(chromeBrowser->MainFrame().Loads().empty());
}

TEST_F(PageHandlerTest, TheStartPagesTypedTextOpensInItsWindowOnlyUnderTheWindowsSecret) {
    auto handler = std::make_shared<PageHandler>(false);
    const std::string secret = handler->OpenSecret();
    ASSERT_EQ(secret.size(), 32u);
    // The secret belongs to one handler: a message made for another window's handler does not
    // match here.
    EXPECT_NE(std::make_shared<PageHandler>(false)->OpenSecret(), secret);
    const auto told = [](const std::string& under, const std::string& json) {
        return std::string(renderer::kOpenMark) + under + ":" + json;
    };
    // A path relative to the working folder names the file there; the engine fixes up the rest.
    const std::filesystem::path relative = "typed_address_page.html";
    // Written to the working folder for real, as the typed name is to be matched with a file
    // there. "example.org", which names no such file, is opened as typed.
    std::ofstream(relative) << "<title>typed</title>";
    const std::string absolute = std::filesystem::absolute(relative).lexically_normal().string();
    // Appended: GCC's -O3 sees an overlap in a string made with + from a literal that cannot happen.
    std::string relativeText = "\"";
    relativeText.append(relative.string()).append("\"");

    struct Case {
        std::string message;
        std::optional<std::string> opened;
    } cases[] = {
        {told(secret, R"("/srv/pages/lower third.html")"), "/srv/pages/lower third.html"},
        {told(secret, R"("file:///srv/page.html?lang=de#end")"), "file:///srv/page.html?lang=de#end"},
        {told(secret, R"("example.org")"), "example.org"},
        {told(secret, relativeText), absolute},
        // Another page's mark, or one that is not a text, opens nothing.
        {told(std::string(32, 'a'), R"("/etc/passwd")"), std::nullopt},
        {told(secret, R"(["/srv/page.html"])"), std::nullopt},
        {told(secret, R"("")"), std::nullopt},
        {told(secret, "not json"), std::nullopt},
        {"said on the console", std::nullopt},
    };
    // The return value and the load go together: a message that opens something is reported as
    // handled, and any other returns false and loads nothing. The refused ones fail on the secret,
    // on a JSON value that is no text, on an empty text, on broken JSON or on the missing mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new browser for each case, so its list of loads starts empty.
        auto browser = std::make_shared<FakeBrowser>("data:text/html,start", true);
        EXPECT_EQ(handler->OnConsoleMessage(browser, engine::ConsoleLevel::Info, c.message),
                  c.opened.has_value());
        const std::vector<std::string>& loads = browser->MainFrame().Loads();
        if (c.opened) {
            ASSERT_EQ(loads.size(), 1u);
            EXPECT_EQ(loads[0], *c.opened);
        } else {
            EXPECT_TRUE(loads.empty());
        }
    }
    std::filesystem::remove(relative);
}

TEST_F(PageHandlerTest, DataUriIsUriEncodedBase64) {
    // Four bytes leave one over after a group of three, so the base 64 ends in "==", and each "="
    // is written as %3D.
    EXPECT_EQ(renderer::MakeDataUri("<h1>", "text/html"), "data:text/html;base64,PGgxPg%3D%3D");
    // These two bytes encode to "+/8=", which has all three characters of base 64 that need
    // escaping in an address.
    EXPECT_EQ(renderer::MakeDataUri("\xfb\xff", "text/plain"), "data:text/plain;base64,%2B%2F8%3D");
    EXPECT_EQ(renderer::MakeDataUri("", "text/html"), "data:text/html;base64,");
    // Three bytes fill a group exactly and need no padding; the slash of the type itself is not
    // escaped.
    EXPECT_EQ(renderer::MakeDataUri("Man", "a/b"), "data:a/b;base64,TWFu");
}

}  // namespace
