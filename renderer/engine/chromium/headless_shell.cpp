#include "renderer/engine/chromium/headless_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <system_error>

extern char** environ;

namespace engine::chromium {

namespace {

bool IsExecutableFile(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0 && path.back() != '/';
}

}  // namespace

std::optional<std::string> FindShellProgram() {
    if (const char* named = std::getenv(kShellProgramVariable); named != nullptr && *named != '\0')
        return IsExecutableFile(named) ? std::optional<std::string>(named) : std::nullopt;
    // Debian's program itself rather than its wrapper script, so that the shell is our own child.
    if (IsExecutableFile(kDebianShellProgram)) return std::string(kDebianShellProgram);
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = folder + "/" + kShellProgramName;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> ShellVersion(const std::string& program) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    platform::UniqueFd readEnd(out[0]), writeEnd(out[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string programText = program, versionSwitch = "--version";
    char* argv[] = {programText.data(), versionSwitch.data(), nullptr};
    pid_t pid = -1;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.Reset();
    if (started != 0) return std::nullopt;
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{readEnd.Get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t got = read(readEnd.Get(), buffer, sizeof buffer);
        if (got <= 0 || said.size() > 4096) break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // "Chromium 156.0.8078.159 ...": the first word that starts with a digit.
    std::istringstream words(said);
    for (std::string word; words >> word;)
        if (std::isdigit(static_cast<unsigned char>(word.front()))) return word;
    return std::nullopt;
}

std::vector<std::string> ShellArguments(const ShellOptions& options) {
    std::vector<std::string> arguments{
        options.program,
        "--remote-debugging-pipe",
        // Frames are drawn only when we begin them, each with everything of the page in it.
        "--enable-begin-frame-control",
        "--run-all-compositor-stages-before-draw",
        "--disable-new-content-rendering-timeout",
        // Nothing that reaches for the network on its own, or waits for a user.
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-breakpad",
        "--disable-crash-reporter",
        "--metrics-recording-only",
        "--password-store=basic",
        "--use-mock-keychain",
        "--mute-audio",
        "--hide-scrollbars",
        // A page on air is never put to sleep for being out of sight.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        "--disable-ipc-flooding-protection",
        // WebGL on the CPU: there is no GPU.
        "--enable-unsafe-swiftshader",
        // The page's console reaches standard error through the binding, a few lines a second, and not
        // once more, line for line, through the shell's own log, where it is information (the level is
        // held to only with the log named).
        "--enable-logging=stderr",
        "--log-level=1",
    };
    if (options.noSandbox) arguments.emplace_back("--no-sandbox");
    // Clip paths and background colours animated on the compositor are drawn as deferred images, and a
    // begun frame that holds one never comes back: the main thread animates them instead. Features the
    // renderer's own command line turns off are added to these, since the engine reads the switch once.
    std::string disabled = "--disable-features=CompositeClipPathAnimation,CompositeBGColorAnimation";
    for (const std::string& engineSwitch : options.engineSwitches) {
        constexpr std::string_view kDisable = "--disable-features=";
        if (engineSwitch.starts_with(kDisable))
            disabled.append(",").append(engineSwitch, kDisable.size());
        else
            arguments.push_back(engineSwitch);
    }
    arguments.push_back(disabled);
    return arguments;
}

StartedShell StartShell(const ShellOptions& options) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair");
    platform::UniqueFd ours(ends[0]);
    const platform::UniqueFd theirs(ends[1]);
    // The shell reads commands from 3 and writes to 4: one socket serves both.
    StartedShell started{
        platform::Process::Start(ShellArguments(options), {theirs.Get(), theirs.Get()}, !options.verbose),
        std::move(ours)};
    return started;
}

}  // namespace engine::chromium
