#pragma once

// An output written off the clock's thread. Each tick goes to the output's own thread through a bounded
// queue; when the queue is full because the output cannot keep up (a slow encoder, a PNG per picture at
// 1080p, a reader that stopped reading), that tick is dropped for this output alone and counted, and the
// host's clock keeps real time. A failure of the output reaches the run at its next tick.
//
// In an offline run nothing may be dropped: a full queue holds the run back instead (kWait), until the run is
// interrupted, and at the end the output is waited for however long it takes.
//
// The pictures are shared with the run, not copied: a queued tick holds its picture, and the run pulls
// the next one into another buffer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/titlehost/run_loop.h"

namespace host {

class QueuedOutput final : public PictureOutput {
public:
    // What a tick that finds the queue full does.
    enum class Overflow { kDrop, kWait };

    // The least number of ticks a queue holds.
    static constexpr std::size_t kLeastCapacity = 8;
    // After the last tick the output may catch up this long; after an interruption only this long.
    static constexpr std::chrono::milliseconds kCatchUp{2000};
    static constexpr std::chrono::milliseconds kCatchUpInterrupted{400};

    // `name` stands for the output in the progress line. `capacity`: ticks waiting at most (at least
    // kLeastCapacity), and as many pictures held at most. `interrupted` tells, at the end, whether the run
    // was cut short. `abandon`, when given, makes a write in progress give up (called from another
    // thread) once the output has had its time to catch up.
    QueuedOutput(std::unique_ptr<PictureOutput> output, std::string name, std::size_t capacity,
                 const std::atomic<bool>& interrupted, std::function<void()> abandon = {},
                 Overflow overflow = Overflow::kDrop);
    ~QueuedOutput() override;
    QueuedOutput(const QueuedOutput&) = delete;
    QueuedOutput& operator=(const QueuedOutput&) = delete;

    void OnTick(const TickReport& report) override;
    // Waits for the output to catch up and finish, as long as it may; what it has not written by then
    // counts as dropped.
    void Finish(const RunStats& stats) override;

    const std::string& Name() const { return m_name; }
    // Ticks this output did not get. Safe from any thread.
    std::uint64_t Dropped() const { return m_dropped.load(); }
    // Ticks this output has written. Safe from any thread.
    std::uint64_t Written() const { return m_written.load(); }

private:
    struct Tick {
        std::int64_t tick;
        double seconds;
        std::shared_ptr<const Picture> picture;
        bool isNew;
        RunStats stats;
    };

    void Write();
    void Keep(std::exception_ptr error);

    const std::unique_ptr<PictureOutput> m_output;
    const std::string m_name;
    const std::size_t m_capacity;
    const std::atomic<bool>& m_interrupted;
    const std::function<void()> m_abandon;
    const Overflow m_overflow;
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_written{0};
    std::uint64_t m_lastQueuedPicture = ~std::uint64_t{0};  // clock thread only

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Tick> m_queue;
    std::optional<RunStats> m_finishing;  // set by Finish: no more ticks come
    bool m_abandoned = false;
    bool m_done = false;           // the writer has finished the output, or given up
    std::exception_ptr m_failure;  // the output's first failure
    bool m_failureShown = false;

    std::thread m_writer;  // last: it starts once everything above exists
};

}  // namespace host
