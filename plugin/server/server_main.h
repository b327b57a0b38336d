#pragma once

// The server process's entry: what main() runs, callable from a test's thread.

#include <filesystem>
#include <string>

namespace server {

struct ServerStart {
    // The whole command line, the program path included (see BuildCommandLine).
    std::wstring commandLine;
    // The program's own file: the path that registration writes.
    std::filesystem::path module;
    // The program's arguments, for the window toolkit when the main window is shown; may be absent.
    int* argc = nullptr;
    char** argv = nullptr;
};

// Exit codes:
//   "RegServer", "UnregServer": the HRESULT of the class registration or unregistration (0 on success).
//   "Embedding", "Automation": the code of the quit that ended the message loop, 0 from the shutdown
//   monitor.
//   no switch: the command that closed the main window (1 Enter, 2 Exit, Escape or the close box), 0
//   from the monitor, or 0 when no window can be created.
//   Either way a serving run that a stop signal N ended (SIGINT, SIGTERM, SIGHUP, when the process catches
//   them: platform::CatchStopSignals) ends with 128 + N, the status a shell gives a program that N killed.
int ServerMain(const ServerStart& start);

}  // namespace server
