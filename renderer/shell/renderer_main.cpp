#include "renderer/shell/renderer_main.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "renderer/engine/command_line.h"
#include "renderer/engine/runtime.h"
#include "renderer/graphic/graphic_document.h"
#include "renderer/graphic/graphic_manifest.h"
#include "renderer/shell/action_answers.h"
#include "renderer/shell/engine_choice.h"
#include "renderer/shell/page_memory_limit.h"
#include "renderer/shell/renderer_app.h"
#include "renderer/shell/report_line.h"

namespace renderer {

namespace {

constexpr char kRendererFontsFile[] = "vitrel-fonts.conf";

EngineOffer OfferOf(engine::EngineKind kind) {
    const engine::EngineVersions versions = engine::GetEngineVersions(kind);
    return {std::string(engine::EngineName(kind)), versions.chromium, versions.qt};
}

// A graphic's manifest may ask for an engine; one that cannot be read is said later, when it is shown.
void FitToGraphicOfTask(EngineChoice& choice, const std::string& task) {
    const std::optional<std::filesystem::path> manifestPath = ManifestPath(task);
    if (!manifestPath) return;
    const auto read = ReadManifest(*manifestPath);
    const auto* manifest = std::get_if<GraphicManifest>(&read);
    if (!manifest || manifest->requirements.empty()) return;
    const engine::EngineKind other = choice.engine == engine::EngineKind::Chromium
                                         ? engine::EngineKind::QtWebEngine
                                         : engine::EngineKind::Chromium;
    std::optional<EngineOffer> otherOffer;
    if (engine::EngineAvailable(other)) otherOffer = OfferOf(other);
    FitToGraphic(choice, manifest->requirements, OfferOf(choice.engine), otherOffer);
}

// CSS's generic families as a browser on Debian resolves them, in every process of the engine; a font
// configuration the user chose stays.
void UseRendererFonts() {
    if (std::getenv("FONTCONFIG_FILE") != nullptr) return;
    std::error_code error;
    const std::filesystem::path conf =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / kRendererFontsFile;
    if (!error && std::filesystem::is_regular_file(conf, error)) setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

}  // namespace

int RunRenderer(int argc, char** argv, int actionFd) {
    const engine::MainArgs args{argc, argv};
    if (const int code = engine::ExecuteProcess(args); code >= 0) return code;
    UseRendererFonts();

    auto commandLine = engine::CommandLine::CreateCommandLine();
    commandLine->InitFromArgv(std::vector<std::string>(argv, argv + argc));

    engine::Settings settings;
    settings.windowlessRenderingEnabled = true;
    settings.chromeRuntime = commandLine->HasSwitch("enable-chrome-runtime");
    // Region mode needs no display: the engine must choose its offscreen platform before it starts.
    settings.noDisplay = !commandLine->GetSwitchValue("regionname").empty();
    // The element hears every line about its page from here on.
    if (settings.noDisplay) SetAnswerSocket(actionFd);
    settings.schemes = {std::string(kGraphicScheme)};
    EngineChoice choice = ChooseEngine(*commandLine, settings.noDisplay, std::getenv(engine::kEngineVariable),
                                       engine::EngineAvailable(engine::EngineKind::Chromium));
    if (settings.noDisplay) FitToGraphicOfTask(choice, commandLine->GetSwitchValue("url"));
    settings.engine = choice.engine;
    if (!choice.line.empty()) ReportLine(choice.line);
    // On air a page that keeps growing is ended and loaded again; a window's page is the user's business.
    const std::int64_t memoryLimitMiB = settings.noDisplay ? PageMemoryLimitMiB(*commandLine) : 0;
    settings.renderProcessMemoryLimit = memoryLimitMiB * 1024 * 1024;

    // Only region mode reads actions: the element writes them to the renderer's standard input.
    auto app = std::make_shared<RendererApp>(memoryLimitMiB, settings.noDisplay ? actionFd : -1);
    if (!engine::Initialize(args, settings, app)) return 1;
    engine::RunMessageLoop();
    app->StopReadingActions();
    engine::Shutdown();
    app.reset();
    return 0;
}

}  // namespace renderer
