/*
 * Starts a program through two forks: an intermediate process opens a new session, forks the
 * program and exits, so the program is no child of the caller. Both report over one close-on-exec
 * pipe: the intermediate sends the program's pid or fork's errno, and the program sends a record
 * only if exec fails. The caller reaps the intermediate, reads the first record, then waits for a
 * second one or for the end of the pipe, which means exec succeeded.
 */
#include "platform/kernel/detached_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace platform {

namespace {

// A failure has pid -1 and an errno. Two processes write these to the same pipe; at this size each
// write is atomic, so records never mix.
struct Report {
    pid_t pid;
    int error;
};

// Returns fewer bytes than `size` at the end of the pipe or on an error, so callers compare the
// count with a whole record.
int ReadFull(int fd, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, static_cast<char*>(buffer) + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int>(done);
}

// Between fork and exec only system calls: the starter may have other threads.
[[noreturn]] void RunIntermediate(char* const* argv, int devNull, bool keepStderr, int report) {
    // Blocked and ignored signals survive exec; without this reset the program would inherit the
    // starter's. The calls for SIGKILL and SIGSTOP fail harmlessly.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
    setsid();
    Report sent{-1, 0};
    const pid_t program = fork();
    if (program < 0) {
        sent.error = errno;
        [[maybe_unused]] const ssize_t written = write(report, &sent, sizeof sent);
        // _exit, because exit would run the starter's exit handlers and flush its copied stdio
        // buffers a second time.
        _exit(127);
    }
    if (program > 0) {
        sent.pid = program;
        [[maybe_unused]] const ssize_t written = write(report, &sent, sizeof sent);
        _exit(0);
    }
    dup2(devNull, 0);
    dup2(devNull, 1);
    if (!keepStderr) dup2(devNull, 2);
    // Only the report pipe stays, and it closes itself at exec.
    if (report > 3) close_range(3, static_cast<unsigned>(report) - 1, 0);
    // With `report` at 7, the two calls close 3 to 6 and 8 upward.
    close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    execve(argv[0], argv, environ);
    const Report failed{-1, errno};
    [[maybe_unused]] const ssize_t written = write(report, &failed, sizeof failed);
    _exit(127);
}

}  // namespace

DetachedProgram StartDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0].empty())
        throw std::system_error(ENOENT, std::generic_category(), "no program to start");
    // Built before the fork, since allocating in the child could hang on a lock another thread
    // held. The pointers borrow from `arguments`.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    struct stat errorStream {};
    const bool keepStderr =
        fstat(STDERR_FILENO, &errorStream) == 0 && (isatty(STDERR_FILENO) || S_ISREG(errorStream.st_mode));
    const UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    int pipeEnds[2];
    if (!devNull || pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot start " + arguments[0]);
    const UniqueFd reader(pipeEnds[0]);
    UniqueFd writer(pipeEnds[1]);

    const pid_t intermediate = fork();
    if (intermediate == 0) RunIntermediate(argv.data(), devNull.Get(), keepStderr, writer.Get());
    const int forkError = errno;
    // Our copy of the write end must go, or the last read below would never see the end of the
    // pipe. errno is saved first because closing may change it.
    writer.Reset();
    if (intermediate < 0)
        throw std::system_error(forkError, std::generic_category(), "cannot start " + arguments[0]);
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    // ECHILD stands if the intermediate died without reporting.
    Report started{-1, ECHILD};
    // A failed exec may report before the intermediate does; its pid of -1 then ends here with
    // exec's own errno.
    if (ReadFull(reader.Get(), &started, sizeof started) != sizeof started || started.pid < 0)
        throw std::system_error(started.error, std::generic_category(), "cannot start " + arguments[0]);
    DetachedProgram program;
    program.pid = started.pid;
    program.ended.Reset(static_cast<int>(syscall(SYS_pidfd_open, started.pid, 0)));
    // The pipe reaches its end at exec; a report before that says why exec failed.
    Report failed{0, 0};
    if (ReadFull(reader.Get(), &failed, sizeof failed) == sizeof failed)
        throw std::system_error(failed.error, std::generic_category(), "cannot start " + arguments[0]);
    return program;
}

}  // namespace platform
