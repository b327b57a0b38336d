#pragma once

// Reads the element's action stream from a descriptor on a thread of its own, so the engine's UI thread
// never waits on it. Each message is parsed there; what comes of it is handed to the sinks on the reader's
// thread (the owner moves it to the UI thread). The reader stops at the stream's end, at a broken stream,
// or when it is destroyed.

#include <functional>
#include <string>
#include <thread>

#include "renderer/shell/action.h"

namespace renderer {

class ActionReader {
public:
    struct Sinks {
        std::function<void(Action)> action;
        // A message that holds no action but gives its id: it is to be answered as refused.
        std::function<void(Refusal)> refused;
        // One line's worth of text: a message that holds no action nor an id, or why reading ended early.
        std::function<void(std::string)> problem;
        // Reading has ended, whichever way.
        std::function<void()> ended;
    };

    // Starts reading `fd` (not owned; it stays open).
    ActionReader(int fd, Sinks sinks);
    ~ActionReader();
    ActionReader(const ActionReader&) = delete;
    ActionReader& operator=(const ActionReader&) = delete;

private:
    void Run();
    void ReadUntilEnd();

    int m_fd;
    Sinks m_sinks;
    int m_stopRead = -1;  // a pipe: the destructor writes to wake the reader
    int m_stopWrite = -1;
    std::thread m_thread;
};

}  // namespace renderer
