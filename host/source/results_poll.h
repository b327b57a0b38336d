#pragma once

// The page's results, asked for a few times a second on a thread of its own: through the server each
// question is a round trip, and a server that has stopped answering holds it to its deadline, so the one
// who reads the results (the host's clock) only ever takes what the last answer said.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "host/basics/picture_source.h"

namespace host {

class ResultsPoll {
public:
    // `ask`: the element's answer now; none when it gave none (the last one stays).
    using Ask = std::function<std::optional<ActionCounts>()>;

    static constexpr std::chrono::milliseconds kEvery{250};

    explicit ResultsPoll(Ask ask);
    ~ResultsPoll();
    ResultsPoll(const ResultsPoll&) = delete;
    ResultsPoll& operator=(const ResultsPoll&) = delete;

    ActionCounts Latest() const;

private:
    void Run();

    const Ask m_ask;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    ActionCounts m_latest;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace host
