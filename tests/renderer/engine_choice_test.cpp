// Which engine the renderer starts: asked for on its command line or by the setting, else the current
// one in region mode when its shell is there; a window always Qt WebEngine's; every fallback said once.

#include "renderer/shell/engine_choice.h"

#include <gtest/gtest.h>

namespace {

using engine::EngineKind;

// Each row becomes a real command line handed to ChooseEngine, and both the engine and the line it
// gives are checked. Where the two ways of asking disagree, the argument wins: --engine=chromium
// with the setting qtwebengine gives Chromium. An unknown name such as webkit counts as not asked
// for, so the choice falls to the default of the mode, Chromium for a region and Qt WebEngine for
// a window, but the line names it.
TEST(EngineChoice, AskedForElseTheCurrentOneWhereItCanRunAndEveryFallbackSaid) {
    struct Case {
        std::vector<std::string> arguments;
        // Null stands for no setting at all.
        const char* setting;
        bool region;
        bool chromiumThere;
        EngineKind expected;
        const char* lineHas;  // "" for no line
    };
    // A region without the shell gets a line even when nobody asked for an engine, while a window
    // without a request falls to Qt WebEngine silently, since nothing asked for was refused.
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
        // The parentheses matter because + binds tighter than ?:. A null setting is replaced by a
        // dash, since a null pointer must not be appended to a string.
        const std::string what = (c.arguments.empty() ? std::string("-") : c.arguments[0]) + " setting " +
                                 (c.setting ? c.setting : "-") + (c.region ? " region" : " window") +
                                 (c.chromiumThere ? " shell" : " no shell");
        EXPECT_EQ(choice.engine, c.expected) << what;
        // The empty case needs its own check: find("") succeeds at 0 in every string, so an
        // unwanted line would slip through the search below.
        if (*c.lineHas == '\0')
            EXPECT_EQ(choice.line, "") << what;
        else
            EXPECT_NE(choice.line.find(c.lineHas), std::string::npos) << what << ": " << choice.line;
    }
}

}  // namespace

namespace {

using renderer::EngineOffer;

// The fields are the engine's name, its Chromium version and its Qt version, the last empty for an
// engine without Qt.
const EngineOffer kChromium{"chromium", "156.0.8078.159", ""};
const EngineOffer kQt{"qtwebengine", "102.0.5005.177", "6.4.2"};

// parse throws on malformed JSON, so a slip in a manifest fails the test instead of reading as no
// requirements.
std::vector<renderer::RenderRequirement> Requirements(const char* json) {
    return renderer::ReadRenderRequirements(nlohmann::json::parse(json));
}

// Chromium, CEF, chrome and Blink minimums are held against an offer's Chromium version, and
// QtWebEngine against its Qt version. So CEF 102 is met by Qt's 102.0.5005.177, while Chromium 139
// is not.
TEST(RenderRequirements, AtLeastOneRequirementAndOneOfItsEnginesMustBeMet) {
    struct Case {
        const char* manifest;
        bool chromium, qt;
    };
    // A requirement that names no engine, such as one on resolution, rules out neither offer. The
    // minimum 156.0.8078.160 is one above kChromium's last part, which shows that the comparison
    // goes down to the fourth number.
    const std::vector<Case> cases{
        {R"({})", true, true},
        {R"({"renderRequirements": []})", true, true},
        {R"({"renderRequirements": [{"resolution": {"width": {"min": 1280}}}]})", true, true},
        {R"({"renderRequirements": [{"engine": [{"type": "Chromium", "version": {"min": "139"}}]}]})", true,
         false},
        {R"({"renderRequirements": [{"engine": [{"type": "CEF", "version": {"min": "102"}}]}]})", true, true},
        {R"({"renderRequirements": [{"engine": [{"type": "chrome", "version": {"min": "156.0.8078.160"}}]}]})",
         false, false},
        {R"({"renderRequirements": [{"engine": [{"type": "Gecko", "version": {"min": "1"}}]}]})", false,
         false},
        {R"({"renderRequirements": [{"engine": [{"type": "QtWebEngine", "version": {"min": "6.4"}}]}]})",
         false, true},
        // Either requirement will do; so will either engine of one.
        {R"({"renderRequirements": [{"engine": [{"type": "Gecko", "version": {"min": "1"}}]},
                                    {"engine": [{"type": "Blink", "version": {"min": "120"}}]}]})",
         true, false},
        {R"({"renderRequirements": [{"engine": [{"type": "Gecko", "version": {"min": "1"}},
                                                {"type": "Chromium", "version": {"min": "100"}}]}]})",
         true, true},
        // Entries that are not of the format's shape are passed over.
        {R"({"renderRequirements": [{"engine": [{"version": {"min": "1"}}, 7]}, "x"]})", true, true},
        {R"({"renderRequirements": {"engine": []}})", true, true},
    };
    for (const Case& c : cases) {
        const auto requirements = Requirements(c.manifest);
        EXPECT_EQ(renderer::Meets(requirements, kChromium), c.chromium) << c.manifest;
        EXPECT_EQ(renderer::Meets(requirements, kQt), c.qt) << c.manifest;
    }
    EXPECT_TRUE(renderer::AtLeast("156.0.8078.159", "139"));
    EXPECT_TRUE(renderer::AtLeast("6.4.2", "6.4"));
    // Parts compare as numbers: 4 is below 10, though as text "4" would sort after "10".
    EXPECT_FALSE(renderer::AtLeast("6.4.2", "6.10"));
    // An empty version falls short of a minimum, as kChromium's empty Qt version does in the
    // QtWebEngine row above.
    EXPECT_FALSE(renderer::AtLeast("", "1"));
}

// FitToGraphic changes the choice in place. It takes the offer of the engine already chosen first
// and then that of the other one, so the two swap places with the starting engine.
TEST(RenderRequirements, ADefaultThatFallsShortBecomesTheEngineThatMeetsThemAndAnyShortfallIsSaid) {
    const auto newer = Requirements(
        R"({"renderRequirements": [{"engine": [{"type": "Chromium", "version": {"min": "139"}}]}]})");
    const auto never =
        Requirements(R"({"renderRequirements": [{"engine": [{"type": "Gecko", "version": {"min": "1"}}]}]})");

    // The last field tells whether the host asked for this engine; false leaves FitToGraphic free
    // to change it.
    renderer::EngineChoice met{EngineKind::Chromium, "", false};
    renderer::FitToGraphic(met, newer, kChromium, kQt);
    EXPECT_EQ(met.engine, EngineKind::Chromium);
    EXPECT_EQ(met.line, "");

    renderer::EngineChoice byDefault{EngineKind::QtWebEngine, "", false};
    renderer::FitToGraphic(byDefault, newer, kQt, kChromium);
    EXPECT_EQ(byDefault.engine, EngineKind::Chromium);
    EXPECT_EQ(byDefault.line,
              "the graphic asks for the engine Chromium 139: it is rendered with chromium (Chromium "
              "156.0.8078.159)");

    // The same start as byDefault but for the last field: kChromium would meet the graphic here
    // too, yet the engine stays and just the line changes.
    renderer::EngineChoice asked{EngineKind::QtWebEngine, "", true};
    renderer::FitToGraphic(asked, newer, kQt, kChromium);
    EXPECT_EQ(asked.engine, EngineKind::QtWebEngine) << "what the host asked for stays";
    EXPECT_EQ(asked.line,
              "the graphic asks for the engine Chromium 139, which qtwebengine (Chromium 102.0.5005.177, "
              "Qt 6.4.2) does not meet: it may not show as its author meant");

    // With nullopt there is no other engine to turn to, so the choice stays and the line reports
    // the shortfall.
    renderer::EngineChoice nowhere{EngineKind::Chromium, "", false};
    renderer::FitToGraphic(nowhere, never, kChromium, std::nullopt);
    EXPECT_EQ(nowhere.engine, EngineKind::Chromium);
    EXPECT_NE(nowhere.line.find("Gecko 1, which chromium (Chromium 156.0.8078.159) does not meet"),
              std::string::npos)
        << nowhere.line;
}

}  // namespace
