// Which engine the renderer starts: asked for on its command line or by the setting, else the current
// one in region mode when its shell is there; a window always Qt WebEngine's; every fallback said once.

#include "renderer/shell/engine_choice.h"

#include <gtest/gtest.h>

namespace {

using engine::EngineKind;

TEST(EngineChoice, AskedForElseTheCurrentOneWhereItCanRunAndEveryFallbackSaid) {
    struct Case {
        std::vector<std::string> arguments;
        const char* setting;
        bool region;
        bool chromiumThere;
        EngineKind expected;
        const char* lineHas;  // "" for no line
    };
    const std::vector<Case> cases{
        {{}, nullptr, true, true, EngineKind::Chromium, ""},
        {{}, nullptr, true, false, EngineKind::QtWebEngine, "chromium-headless-shell is not installed"},
        {{}, nullptr, false, true, EngineKind::QtWebEngine, ""},
        {{"--engine=qtwebengine"}, nullptr, true, true, EngineKind::QtWebEngine, ""},
        {{"--engine=chromium"}, nullptr, true, true, EngineKind::Chromium, ""},
        {{}, "qtwebengine", true, true, EngineKind::QtWebEngine, ""},
        {{"--engine=chromium"}, "qtwebengine", true, true, EngineKind::Chromium, ""},
        {{"--engine=chromium"}, nullptr, true, false, EngineKind::QtWebEngine, "not installed"},
        {{"--engine=chromium"}, nullptr, false, true, EngineKind::QtWebEngine, "draws no windows"},
        {{"--engine=webkit"}, nullptr, true, true, EngineKind::Chromium, "there is no browser engine webkit"},
        {{"--engine=webkit"},
         nullptr,
         false,
         true,
         EngineKind::QtWebEngine,
         "there is no browser engine webkit"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{"Vitrel"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto commandLine = engine::CommandLine::CreateCommandLine();
        commandLine->InitFromArgv(argv);
        const renderer::EngineChoice choice =
            renderer::ChooseEngine(*commandLine, c.region, c.setting, c.chromiumThere);
        const std::string what = (c.arguments.empty() ? std::string("-") : c.arguments[0]) + " setting " +
                                 (c.setting ? c.setting : "-") + (c.region ? " region" : " window") +
                                 (c.chromiumThere ? " shell" : " no shell");
        EXPECT_EQ(choice.engine, c.expected) << what;
        if (*c.lineHas == '\0')
            EXPECT_EQ(choice.line, "") << what;
        else
            EXPECT_NE(choice.line.find(c.lineHas), std::string::npos) << what << ": " << choice.line;
    }
}

}  // namespace
