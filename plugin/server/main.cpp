// Quenvar: the plug-in's COM local server. See server_main.h for the switches and exit codes.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/kernel/stop_signals.h"
#include "platform/kernel/system_messages.h"
#include "platform/kernel/utf8.h"
#include "plugin/server/server_main.h"
#include "plugin/server/switches.h"

namespace {

// A process's exit status holds 8 bits: a failing HRESULT would come out as its low byte, which may be 0.
// Such a result is shown in full on standard error and the process ends with 1.
int ExitStatus(int code) {
    if (code >= 0 && code <= 255) return code;
    const auto text = platform::FormatSystemMessage(static_cast<DWORD>(code), 0);
    std::fprintf(stderr, "Quenvar: 0x%08X %s\n", static_cast<unsigned>(code),
                 text ? platform::ToUtf8(*text).c_str() : "");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C, SIGTERM and SIGHUP end a serving run in order: no element's renderer, region or endpoint
    // is left behind.
    platform::CatchStopSignals();
    const platform::StopWatchdogStandDown standDown;
    std::error_code error;
    // The program's own file, as the system names it, whatever path it was started by.
    const std::filesystem::path module = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    server::ServerStart start;
    start.commandLine = server::BuildCommandLine(argc > 0 ? argv[0] : "", arguments);
    start.module = module;
    start.argc = &argc;
    start.argv = argv;
    return ExitStatus(server::ServerMain(start));
}
