#pragma once

// Our schemes' files for the headless shell, in pieces and off the UI thread. The protocol can answer a
// request only with its whole body in one message (base 64, and at most 100 MiB a message), so a file is
// not answered but offered here, and the shell's request is continued to the file's address: the shell's
// network service fetches it from this server over the loopback interface as the page takes it, while
// the page still sees the address it asked for (its origin, its module's base, a same-origin answer).
// The server is one thread of its own; each file is offered under an address of 128 random bits that
// serves one request and lapses unused, so that nobody who can reach the port (a page, another user of
// the machine) can guess one.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/kernel/unique_fd.h"

namespace engine::chromium {

struct OfferedFile {
    platform::UniqueFd file;  // open, a regular file
    std::uint64_t size = 0;   // what is served of it
    std::string mimeType;
};

class FileServer {
public:
    // How long an offer waits for its request.
    static constexpr std::chrono::seconds kOfferLife{30};
    // Offers waiting and connections open at most: each holds a file open.
    static constexpr std::size_t kMostOffers = 256;
    static constexpr std::size_t kMostConnections = 64;
    // How long a connection may go without a byte moving: a request's head must come in that time, and
    // then a body must go on being taken (a paused video may take none for a while).
    static constexpr std::chrono::seconds kQuietHead{10};
    static constexpr std::chrono::seconds kQuietBody{60};

    // Listens on 127.0.0.1 at a port the system chooses. Throws std::system_error when it cannot.
    FileServer();
    // Ends the thread and closes every connection and every file.
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // The address under which `file` is served to the next request for it; nothing while kMostOffers
    // wait. From any thread.
    std::optional<std::string> Offer(OfferedFile file);

    // The shell's switch that lets a page reach this server: the shell lets a page reach the loopback
    // interface only with the user's leave, which nobody is there to give; this one port counts as the
    // public network's, and the rule stands for every other.
    std::string ShellSwitch() const;

private:
    struct Waiting {
        OfferedFile file;
        std::chrono::steady_clock::time_point lapses;
    };
    class Connection;

    void Run();
    // The offer at `target` ("/TICKET"), taken; nothing when there is none.
    std::optional<OfferedFile> Take(const std::string& target);
    void DropLapsedOffers(std::chrono::steady_clock::time_point now);

    platform::UniqueFd m_listener;
    platform::UniqueFd m_wake;  // an event: the thread is to end
    std::string m_host;         // "127.0.0.1:PORT"
    std::mutex m_lock;
    std::map<std::string, Waiting> m_offers;  // under m_lock, by target
    std::thread m_thread;
};

}  // namespace engine::chromium
