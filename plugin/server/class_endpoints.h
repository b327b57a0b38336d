#pragma once

// The server's doors for hosts in other processes: for every class of the server, a socket in the user's
// endpoint folder, named by the class identifier, on which every accepted host gets a connection that
// serves the class object the process publishes. Closing the doors (when the server suspends its classes
// on its way out) leaves the connections of hosts that are already in.

#include <memory>
#include <string>

namespace server {

class ClassEndpoints {
public:
    enum class Outcome {
        kServing,
        // A live server of one of our classes already listens: this one must leave.
        kAlreadyServed,
        // No endpoint could be made (a line on standard error says why): only this process can reach
        // the classes.
        kUnavailable,
    };

    ClassEndpoints();
    // Closes the doors and ends every connection, releasing what its host held.
    ~ClassEndpoints();
    ClassEndpoints(const ClassEndpoints&) = delete;
    ClassEndpoints& operator=(const ClassEndpoints&) = delete;

    Outcome Open();
    // No new hosts from now on; idempotent.
    void Close();
    // Closes the doors and ends every host's connection: what each host held is released once its
    // connection's reader has seen the end, on that reader's thread. Idempotent.
    void EndConnections();

    // Shared with the threads that accept hosts and with the connections' ends.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace server
