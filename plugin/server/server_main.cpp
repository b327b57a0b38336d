#include "plugin/server/server_main.h"

#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_table.h"
#include "platform/kernel/shared_memory.h"
#include "platform/kernel/stop_signals.h"
#include "plugin/resources/registry_scripts.h"
#include "plugin/server/class_endpoints.h"
#include "plugin/server/class_registration.h"
#include "plugin/server/main_thread_queue.h"
#include "plugin/server/main_window.h"
#include "plugin/server/registrar.h"
#include "plugin/server/server_classes.h"
#include "plugin/server/server_log.h"
#include "plugin/server/server_module.h"
#include "plugin/server/shutdown_monitor.h"
#include "plugin/server/switches.h"

namespace server {

namespace {

// How long a server ended by a signal gives its elements to go once their hosts' connections are closed:
// each ends its renderer and takes its region's names with it. Well within the second the stop signals'
// watchdog gives the whole end.
constexpr auto kElementsEndWait = std::chrono::milliseconds(600);

// The end after a stop signal: no new host, no host's call, and every element's renderer and names gone,
// also those of an element that a host's call in flight still holds.
void EndOnSignal(int signal, ClassEndpoints& endpoints, PublishedClassObjects& classes,
                 ServerModule& module) {
    CoSuspendClassObjects();
    classes.Revoke();
    endpoints.EndConnections();
    const auto end = std::chrono::steady_clock::now() + kElementsEndWait;
    while (module.LockCount() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The renderers of elements still held die with this process (the kernel ends them); their regions'
    // names are taken here.
    const std::size_t left = platform::RemoveCreatedSharedMemoryNames().size();
    const char* name = sigabbrev_np(signal);
    std::string line = "ended by signal ";
    line.append(std::to_string(signal)).append(" (SIG").append(name ? name : "?").append(")");
    if (left > 0)
        line.append("; ").append(std::to_string(left)).append(" name(s) of regions still held removed");
    SayLine(line);
}

int Serve(const ServerStart& start, bool withWindow) {
    ServerModule& module = ServerModule::Instance();
    // Hosts in other processes reach the classes here. One server per class and user: a second one
    // leaves before it publishes anything.
    ClassEndpoints endpoints;
    if (endpoints.Open() == ClassEndpoints::Outcome::kAlreadyServed) {
        SayLine("another server already serves this user; leaving");
        return 0;
    }
    MainThreadQueue mainThread;
    ShutdownMonitor monitor(
        module,
        [&] {
            CoSuspendClassObjects();
            endpoints.Close();
        },
        [&] { mainThread.PostQuit(0); });
    // A stop signal ends the loop as the monitor does; what the end closes is EndOnSignal's.
    const platform::StopSignalListener stopSignals([&](int) { mainThread.PostQuit(0); });
    // The quiet time runs from the start too: a server that no host ever reaches ends like one whose
    // hosts have all gone.
    if (!withWindow) module.ShutdownEvent().Set();
    // A class that cannot be published leaves the others serving: nothing to act on here.
    PublishedClassObjects classes;
    classes.Publish();
    const int exitCode = withWindow ? RunMainWindow(start.argc, start.argv, mainThread) : mainThread.Run();
    if (const int signal = platform::CaughtStopSignal(); signal != 0) {
        EndOnSignal(signal, endpoints, classes, module);
        return 128 + signal;
    }
    classes.Revoke();
    std::this_thread::sleep_for(std::chrono::milliseconds(module.ExitPause()));
    return exitCode;
}

}  // namespace

int ServerMain(const ServerStart& start) {
    // Every client call arrives on a worker thread of the multithreaded apartment; a thread that is
    // already in another apartment still serves, so the result is not acted upon.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ServerModule::Instance().PrepareForRun();

    int exitCode = 0;
    switch (FindSwitch(start.commandLine)) {
        case ServerSwitch::kUnregServer:
            // The AppID entries are shared by every class of the server: their failure is not the class's.
            RunRegistryScriptResource(plugin::kAppIdRegistrationScript, ScriptMode::kUnregister,
                                      start.module);
            exitCode = UnregisterServerClasses(start.module);
            break;
        case ServerSwitch::kRegServer:
            RunRegistryScriptResource(plugin::kAppIdRegistrationScript, ScriptMode::kRegister, start.module);
            exitCode = RegisterServerClasses(start.module);
            RegisterServerCategories();
            break;
        case ServerSwitch::kEmbedding:
        case ServerSwitch::kAutomation: {
            // Started for hosts, by whichever came first: its output is nobody's terminal.
            std::optional<ServerLog> log;
            try {
                log.emplace(ServerLog::DefaultPath());
            } catch (const std::system_error& error) {
                std::fprintf(stderr, "Quenvar: no log of its own, so it writes here: %s\n", error.what());
            }
            exitCode = Serve(start, false);
            break;
        }
        case ServerSwitch::kNone:
            exitCode = Serve(start, true);
            break;
    }

    if (SUCCEEDED(joined)) CoUninitialize();
    return exitCode;
}

}  // namespace server
