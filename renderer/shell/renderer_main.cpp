#include "renderer/shell/renderer_main.h"

#include <string>
#include <vector>

#include "renderer/engine/command_line.h"
#include "renderer/engine/runtime.h"
#include "renderer/graphic/graphic_document.h"
#include "renderer/shell/page_memory_limit.h"
#include "renderer/shell/renderer_app.h"

namespace renderer {

int RunRenderer(int argc, char** argv, int actionFd) {
    const engine::MainArgs args{argc, argv};
    if (const int code = engine::ExecuteProcess(args); code >= 0) return code;

    auto commandLine = engine::CommandLine::CreateCommandLine();
    commandLine->InitFromArgv(std::vector<std::string>(argv, argv + argc));

    engine::Settings settings;
    settings.windowlessRenderingEnabled = true;
    settings.chromeRuntime = commandLine->HasSwitch("enable-chrome-runtime");
    // Region mode needs no display: the engine must choose its offscreen platform before it starts.
    settings.noDisplay = !commandLine->GetSwitchValue("regionname").empty();
    settings.schemes = {std::string(kGraphicScheme)};
    // On air a page that keeps growing is ended and loaded again; a window's page is the user's business.
    const std::int64_t memoryLimitMiB = settings.noDisplay ? PageMemoryLimitMiB(*commandLine) : 0;
    settings.renderProcessMemoryLimit = memoryLimitMiB * 1024 * 1024;

    // Only region mode reads actions: the element writes them to the renderer's standard input.
    auto app = std::make_shared<RendererApp>(memoryLimitMiB, settings.noDisplay ? actionFd : -1);
    engine::Initialize(args, settings, app);
    engine::RunMessageLoop();
    app->StopReadingActions();
    engine::Shutdown();
    app.reset();
    return 0;
}

}  // namespace renderer
