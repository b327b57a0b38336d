#include "platform/kernel/process.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace platform {

namespace {

// Every program is started by one thread that lives as long as the process. The kernel's parent-death
// signal is tied to the thread that forked, not to the process: a program started from a thread that
// later ends (an element's work thread ends at every stop) would be killed with it. The same thread reaps
// what was terminated, so that ending a program never waits for it.
class Spawner {
public:
    static Spawner& Instance() {
        // Never destroyed: the thread must outlive every holder of a Process, static ones included, and
        // when the process ends the kernel ends the thread and, with it, every program it started.
        alignas(Spawner) static unsigned char storage[sizeof(Spawner)];
        static Spawner* const instance = ::new (storage) Spawner;
        return *instance;
    }

    pid_t Spawn(const std::vector<std::string>& arguments, int input, const std::vector<int>& passed = {},
                bool quiet = false, int output = -1) {
        Request request{&arguments};
        request.input = input;
        request.passed = &passed;
        request.quiet = quiet;
        request.output = output;
        std::unique_lock lock(m_mutex);
        m_requests.push_back(&request);
        m_wake.notify_all();
        m_served.wait(lock, [&] { return request.done; });
        if (request.error != 0)
            throw std::system_error(request.error, std::generic_category(), "cannot start " + arguments[0]);
        return request.pid;
    }

    void Reap(pid_t pid) {
        std::lock_guard lock(m_mutex);
        m_ended.push_back(pid);
        m_wake.notify_all();
    }

private:
    struct Request {
        const std::vector<std::string>* arguments;
        int input = -1;                            // the program's standard input; -1: /dev/null
        const std::vector<int>* passed = nullptr;  // become the program's 3, 4, ...
        bool quiet = false;                        // standard output and error to /dev/null
        int output = -1;                           // standard output and error; -1: ours (or quiet)
        bool done = false;
        pid_t pid = -1;
        int error = 0;
    };

    Spawner() : m_thread([this] { Run(); }) { m_thread.detach(); }

    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (!m_requests.empty()) {
                Request* request = m_requests.front();
                m_requests.pop_front();
                lock.unlock();
                Fork(*request);
                lock.lock();
                request->done = true;
                m_served.notify_all();
            }
            // A killed program is gone within moments; one that someone else reaped (ECHILD) is gone too.
            std::erase_if(m_ended, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
            const auto work = [this] { return !m_requests.empty(); };
            if (m_ended.empty()) {
                m_wake.wait(lock, [&] { return work() || !m_ended.empty(); });
            } else {
                m_wake.wait_for(lock, std::chrono::milliseconds(5), work);
            }
        }
    }

    static void Fork(Request& request) {
        std::vector<char*> argv;
        for (const std::string& argument : *request.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Descriptors above every one the program is given (0, 1, 2 and the passed ones), so that setting
        // those up cannot overwrite them.
        const int given = 3 + static_cast<int>(request.passed->size());
        const auto lift = [given](int fd) {
            if (fd < 0 || fd >= given) return fd;
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, given);
            close(fd);
            return moved;
        };
        int devNull = lift(open("/dev/null", O_RDWR | O_CLOEXEC));
        const int output = request.output >= 0 ? fcntl(request.output, F_DUPFD_CLOEXEC, given) : -1;
        int failure[2];
        if (devNull < 0 || (request.output >= 0 && output < 0) || pipe2(failure, O_CLOEXEC) != 0) {
            request.error = errno;
            if (devNull >= 0) close(devNull);
            if (output >= 0) close(output);
            return;
        }
        int setupError = 0;
        for (int& end : failure) {
            end = lift(end);
            if (end < 0) setupError = errno;
        }
        std::vector<int> passed;
        for (const int fd : *request.passed) {
            passed.push_back(fcntl(fd, F_DUPFD_CLOEXEC, given));
            if (passed.back() < 0) setupError = errno;
        }
        const auto closePassed = [&passed] {
            for (const int fd : passed)
                if (fd >= 0) close(fd);
        };
        const int closeLimit = static_cast<int>(std::min(sysconf(_SC_OPEN_MAX), 65536L));
        const pid_t parent = getpid();

        const pid_t pid = setupError != 0 ? -1 : fork();
        if (pid == 0)
            RunChild(argv.data(), devNull, request.input, passed, request.quiet, output, failure[1], parent,
                     closeLimit);
        if (pid < 0 && setupError == 0) setupError = errno;
        close(devNull);
        if (output >= 0) close(output);
        closePassed();
        if (failure[1] >= 0) close(failure[1]);
        if (pid < 0) {
            request.error = setupError != 0 ? setupError : EAGAIN;
            if (failure[0] >= 0) close(failure[0]);
            return;
        }
        // Both sides set the group, so that it is in place whichever runs first.
        setpgid(pid, pid);
        int childError = 0;
        ssize_t got;
        do {
            got = read(failure[0], &childError, sizeof childError);
        } while (got < 0 && errno == EINTR);
        close(failure[0]);
        if (got == sizeof childError) {
            // The child reported why it could not run the program, and has ended.
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            request.error = childError != 0 ? childError : ECHILD;
            return;
        }
        request.pid = pid;
    }

    // Between fork and exec: system calls only, nothing that allocates or locks.
    [[noreturn]] static void RunChild(char* const* argv, int devNull, int input,
                                      const std::vector<int>& passed, bool quiet, int output, int failure,
                                      pid_t parent, int closeLimit) {
        auto fail = [failure](int error) {
            [[maybe_unused]] const ssize_t written = write(failure, &error, sizeof error);
            _exit(127);
        };
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);

        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
        // The starter may have ended before the line above: then nobody would ever end this program.
        if (getppid() != parent) fail(ESRCH);
        if (setpgid(0, 0) != 0) fail(errno);
        if (dup2(input >= 3 ? input : devNull, 0) < 0) fail(errno);
        for (int stream : {1, 2}) {
            if (output >= 0) {
                if (dup2(output, stream) < 0) fail(errno);
            } else if ((quiet || fcntl(stream, F_GETFD) < 0) && dup2(devNull, stream) < 0) {
                fail(errno);
            }
        }
        // dup2 leaves the copy open across exec.
        const int given = 3 + static_cast<int>(passed.size());
        for (int k = 0; k + 3 < given; ++k)
            if (dup2(passed[static_cast<std::size_t>(k)], k + 3) < 0) fail(errno);
        // Nothing of ours beyond those: the failure pipe closes itself at exec.
        if (failure > given) close_range(static_cast<unsigned>(given), static_cast<unsigned>(failure) - 1, 0);
        if (close_range(static_cast<unsigned>(failure) + 1, ~0U, 0) != 0) {
            for (int fd = given; fd < closeLimit; ++fd)
                if (fd != failure) close(fd);
        }
        execve(argv[0], argv, environ);
        fail(errno);
        _exit(127);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_served;
    std::deque<Request*> m_requests;
    std::vector<pid_t> m_ended;
    std::thread m_thread;
};

}  // namespace

Process Process::Start(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0].empty())
        throw std::system_error(ENOENT, std::generic_category(), "no program to start");
    return Process(Spawner::Instance().Spawn(arguments, -1));
}

Process Process::Start(const std::vector<std::string>& arguments, UniqueFd& input) {
    if (arguments.empty() || arguments[0].empty())
        throw std::system_error(ENOENT, std::generic_category(), "no program to start");
    // A socket rather than a pipe: a program that has gone is an error to the writer that sends with
    // MSG_NOSIGNAL, never a SIGPIPE that would end the starter.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair");
    UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    // Above the three streams, so that setting up the child's cannot overwrite it.
    if (readEnd.Get() < 3) readEnd.Reset(fcntl(readEnd.Get(), F_DUPFD_CLOEXEC, 3));
    if (!readEnd) throw std::system_error(errno, std::generic_category(), "socketpair");
    // The starter never waits for the program to read: what does not fit now is written later.
    fcntl(writeEnd.Get(), F_SETFL, fcntl(writeEnd.Get(), F_GETFL) | O_NONBLOCK);
    Process started(Spawner::Instance().Spawn(arguments, readEnd.Get()));
    input = std::move(writeEnd);
    return started;
}

Process Process::Start(const std::vector<std::string>& arguments, const std::vector<int>& passed,
                       bool quiet) {
    if (arguments.empty() || arguments[0].empty())
        throw std::system_error(ENOENT, std::generic_category(), "no program to start");
    return Process(Spawner::Instance().Spawn(arguments, -1, passed, quiet));
}

Process Process::Start(const std::vector<std::string>& arguments, const std::vector<int>& passed,
                       int output) {
    if (arguments.empty() || arguments[0].empty())
        throw std::system_error(ENOENT, std::generic_category(), "no program to start");
    return Process(Spawner::Instance().Spawn(arguments, -1, passed, false, output));
}

Process::Process(Process&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Terminate();
        m_pid = std::exchange(other.m_pid, -1);
    }
    return *this;
}

std::string ExitStatus::Describe() const {
    switch (kind) {
        case Kind::kExited:
            return "exited with code " + std::to_string(value);
        case Kind::kSignalled: {
            const char* name = sigabbrev_np(value);
            return "was killed by signal " + std::to_string(value) +
                   (name != nullptr ? " (SIG" + std::string(name) + ")" : std::string());
        }
        case Kind::kUnknown:
            break;
    }
    return "ended";
}

std::optional<ExitStatus> Process::Ended() noexcept {
    if (m_pid <= 0) return std::nullopt;
    siginfo_t info{};
    // Looked at without reaping, so that the group's id cannot be taken by a new process before the
    // helpers the program left behind are killed.
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result != 0 && errno == EINTR);
    ExitStatus status;
    if (result == 0) {
        if (info.si_pid == 0) return std::nullopt;  // still running
        if (info.si_code == CLD_EXITED) {
            status = {ExitStatus::Kind::kExited, info.si_status};
        } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
            status = {ExitStatus::Kind::kSignalled, info.si_status};
        }
    } else if (errno != ECHILD) {
        return std::nullopt;
    }
    // ECHILD: someone else reaped it, and its id may be another's by now: nothing is killed by it.
    if (result == 0) {
        kill(-m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
    return status;
}

void Process::Terminate() noexcept {
    if (m_pid <= 0) return;
    // The group takes the helpers the program started; the process itself is killed by its id too, in
    // case it moved to a group of its own. Until it is reaped its id and its group's id stay ours.
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    Spawner::Instance().Reap(m_pid);
    m_pid = -1;
}

}  // namespace platform
