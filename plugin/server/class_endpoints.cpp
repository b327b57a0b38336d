/*
 * Opens a listening socket for each server class and gives every host that connects a connection
 * serving that class. Open starts one thread per door; it loops in Accept and adds connections to
 * a shared list, from which an end callback removes them when their host goes. Threads and
 * callbacks share State, whose mutex guards the list and the ending flag. Teardown goes doors,
 * threads, connections, so nothing is added once the list has been taken.
 */
#include "plugin/server/class_endpoints.h"

#include <unistd.h>

#include <cerrno>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/remote/object_connection.h"
#include "platform/dbus/endpoint.h"
#include "platform/kernel/utf8.h"
#include "plugin/server/server_classes.h"
#include "plugin/server/server_log.h"

namespace server {

struct ClassEndpoints::State {
    struct Door {
        CLSID clsid;
        platform::dbus::EndpointListener listener;
        std::thread acceptor;
    };
    // A list keeps each Door at a fixed address while Open adds more; the acceptor threads hold
    // references to them.
    std::list<Door> doors;
    std::mutex mutex;
    std::list<std::shared_ptr<com::remote::ObjectConnection>> connections;
    bool ending = false;
};

namespace {

void Accept(const std::shared_ptr<ClassEndpoints::State>& state, ClassEndpoints::State::Door& door) {
    while (platform::UniqueFd socket = door.listener.Accept(SayLine)) {
        // Held until *place is assigned, so an end callback on another thread cannot erase the
        // entry before it is filled.
        std::lock_guard lock(state->mutex);
        if (state->ending) break;
        try {
            auto place = state->connections.emplace(state->connections.end());
            // Weak, so that a callback does not keep alive the State that owns its connection.
            std::weak_ptr<ClassEndpoints::State> weak = state;
            *place = com::remote::ObjectConnection::Serve(std::move(socket), door.clsid, [weak, place] {
                // The host has gone and its references with it.
                if (auto alive = weak.lock()) {
                    // Declared before the lock and so destroyed after it: the list's reference is
                    // dropped with the mutex free.
                    std::shared_ptr<com::remote::ObjectConnection> ended;
                    std::lock_guard inner(alive->mutex);
                    if (!alive->ending) {
                        ended = std::move(*place);
                        alive->connections.erase(place);
                    }
                }
            });
        } catch (const std::system_error& error) {
            // The mutex is still held, so the last entry is the one added above.
            state->connections.pop_back();
            // A peer that connected and left at once (a probe) is no news.
            if (error.code().value() != ECONNRESET && error.code().value() != EPIPE)
                SayLine(std::string("cannot serve a host: ") + error.what());
        }
    }
}

}  // namespace

ClassEndpoints::ClassEndpoints() : m_state(std::make_shared<State>()) {}

ClassEndpoints::Outcome ClassEndpoints::Open() {
    std::filesystem::path folder;
    try {
        folder = platform::dbus::EndpointFolder();
    } catch (const std::system_error& error) {
        SayLine(std::string("no endpoint for other processes: ") + error.what());
        return Outcome::kUnavailable;
    }
    for (const ServerClass& entry : ServerClasses()) {
        State::Door& door = m_state->doors.emplace_back();
        door.clsid = entry.clsid;
        const std::filesystem::path path = folder / platform::ToUtf8(com::GuidToString(entry.clsid));
        try {
            if (door.listener.Listen(path) == platform::dbus::EndpointListener::Outcome::kAlreadyServed) {
                // This door has no thread yet and can simply go; the earlier ones are closed here
                // and joined in EndConnections.
                m_state->doors.pop_back();
                Close();
                return Outcome::kAlreadyServed;
            }
        } catch (const std::system_error& error) {
            m_state->doors.pop_back();
            SayLine(std::string("no endpoint for other processes: ") + error.what());
            return Outcome::kUnavailable;
        }
        door.acceptor = std::thread([state = m_state, &door] { Accept(state, door); });
    }
    return Outcome::kServing;
}

void ClassEndpoints::Close() {
    for (State::Door& door : m_state->doors) door.listener.Close();
}

void ClassEndpoints::EndConnections() {
    Close();
    // Joined without the mutex, which an acceptor may need to finish its last host.
    for (State::Door& door : m_state->doors)
        if (door.acceptor.joinable()) door.acceptor.join();
    std::list<std::shared_ptr<com::remote::ObjectConnection>> connections;
    {
        std::lock_guard lock(m_state->mutex);
        // From here on end callbacks leave the list alone; their entries have moved to the local
        // one.
        m_state->ending = true;
        connections.swap(m_state->connections);
    }
    // Closed outside the mutex, since the end callbacks lock it.
    for (const auto& connection : connections) connection->Close();
}

ClassEndpoints::~ClassEndpoints() {
    EndConnections();
}

}  // namespace server
