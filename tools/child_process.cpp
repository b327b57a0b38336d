#include "tools/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "tools/process_tree.h"

extern char** environ;

namespace tools {

namespace {

pid_t WaitFor(pid_t pid, int options) {
    pid_t result;
    do {
        result = waitpid(pid, nullptr, options);
    } while (result < 0 && errno == EINTR);
    return result;
}

// A descendant that is not our child cannot be waited for: watch it until it has left /proc.
void AwaitGone(pid_t pid) {
    for (int tries = 0; tries < 200 && kill(pid, 0) == 0; ++tries) {
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, int standardOutput, int standardError) {
    // Helpers orphaned when their parent dies come to us rather than to init, so we can reap them too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with no signal blocked and the stop signals at their defaults, whatever this
    // process does with them (a benchmark takes them on a thread of its own).
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (standardOutput >= 0 && standardOutput != STDOUT_FILENO)
        posix_spawn_file_actions_adddup2(&actions, standardOutput, STDOUT_FILENO);
    if (standardError >= 0 && standardError != STDERR_FILENO)
        posix_spawn_file_actions_adddup2(&actions, standardError, STDERR_FILENO);
    const int error = posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "cannot start " + arguments[0]);
}

ChildProcess::~ChildProcess() {
    Kill();
}

bool ChildProcess::HasExited() {
    if (!m_reaped && WaitFor(m_pid, WNOHANG) == m_pid) m_reaped = true;
    return m_reaped;
}

void ChildProcess::Kill() noexcept {
    if (m_pid <= 0) return;
    // The child's descendants, and the helpers it left in its group if it ended first (now our children,
    // as we are their subreaper). Parents come before their children, so each one is reaped before its
    // children are waited for, and by then they have been handed to us.
    std::vector<pid_t> members;
    for (const ProcessStat& process : ProcessTree(getpid())) {
        const bool below = std::find(members.begin(), members.end(), process.parent) != members.end();
        if (process.pid == m_pid || process.group == m_pid || below) members.push_back(process.pid);
    }
    // The group also takes a helper started after the scan.
    kill(-m_pid, SIGKILL);
    for (const pid_t pid : members) kill(pid, SIGKILL);
    if (!m_reaped) WaitFor(m_pid, 0);
    for (const pid_t pid : members)
        if (pid != m_pid && WaitFor(pid, 0) < 0) AwaitGone(pid);
    m_reaped = true;
    m_pid = -1;
}

}  // namespace tools
