/*
 * Runs another output on a thread of its own behind a bounded queue. OnTick queues each tick with
 * a copy of its stats, and Write hands the ticks on in order, outside the lock, so a slow output
 * holds OnTick up only when the queue is full and the overflow rule is to wait. An exception from
 * the output is stored by Keep and rethrown once, by a later OnTick or by Finish. One mutex guards
 * the queue and the state flags.
 */
#include "host/titlehost/queued_output.h"

#include <algorithm>
#include <utility>

namespace host {

QueuedOutput::QueuedOutput(std::unique_ptr<PictureOutput> output, std::string name, std::size_t capacity,
                           const std::atomic<bool>& interrupted, std::function<void()> abandon,
                           Overflow overflow)
    : m_output(std::move(output)),
      m_name(std::move(name)),
      m_capacity(std::max(capacity, kLeastCapacity)),
      m_interrupted(interrupted),
      m_abandon(std::move(abandon)),
      m_overflow(overflow),
      m_writer([this] { Write(); }) {}

QueuedOutput::~QueuedOutput() {
    bool writing = false;
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        writing = !m_done;
    }
    m_changed.notify_all();
    // Breaks off a write that may be blocked, which the join below would otherwise wait for.
    if (writing && m_abandon) m_abandon();
    m_writer.join();
}

void QueuedOutput::OnTick(const TickReport& report) {
    {
        std::unique_lock lock(m_mutex);
        // The interruption is a flag of a signal's, never notified: looked at every few milliseconds.
        if (m_overflow == Overflow::kWait)
            while (m_queue.size() >= m_capacity && !m_failure && !m_interrupted.load())
                m_changed.wait_for(lock, std::chrono::milliseconds(20));
        if (m_failure && !m_failureShown) {
            m_failureShown = true;
            std::rethrow_exception(m_failure);
        }
        // A waiting run gets here with a full queue once it is interrupted; its tick is then
        // dropped and counted too.
        if (m_queue.size() >= m_capacity || m_failure) {
            m_dropped.fetch_add(1);
            return;
        }
        // A picture this output has not been given yet is new to it, even when the tick that brought it
        // was dropped.
        const bool isNew = report.picture != nullptr && report.stats->pulled != m_lastQueuedPicture;
        // The pulled count identifies the picture. If the tick that brought picture 7 was dropped,
        // the next tick still says 7 while this holds 6, so the repeat is queued as new.
        if (report.picture != nullptr) m_lastQueuedPicture = report.stats->pulled;
        m_queue.push_back(
            {report.tick, report.seconds, report.picture, report.isNew || isNew, *report.stats});
    }
    m_changed.notify_all();
}

void QueuedOutput::Finish(const RunStats& stats) {
    std::unique_lock lock(m_mutex);
    m_finishing = stats;
    m_changed.notify_all();
    // A run that waits gives the output all the time it needs; only an interruption brings it to
    // the limit below early.
    if (m_overflow == Overflow::kWait)
        while (!m_done && !m_interrupted.load()) m_changed.wait_for(lock, std::chrono::milliseconds(20));
    const auto allowed = m_interrupted.load() ? kCatchUpInterrupted : kCatchUp;
    if (!m_changed.wait_for(lock, allowed, [&] { return m_done; })) {
        m_abandoned = true;
        m_dropped.fetch_add(m_queue.size());
        m_queue.clear();
        // The writer needs the mutex to reach m_done, so the lock is released before m_abandon is
        // called.
        lock.unlock();
        m_changed.notify_all();
        if (m_abandon) m_abandon();
        lock.lock();
        // There is no limit here: the writer may still be inside m_output, and Finish returns only
        // when it has left.
        m_changed.wait(lock, [&] { return m_done; });
    }
    if (m_failure && !m_failureShown && !m_abandoned) {
        m_failureShown = true;
        std::rethrow_exception(m_failure);
    }
}

void QueuedOutput::Keep(std::exception_ptr error) {
    std::lock_guard lock(m_mutex);
    // Once given up, the output's failures are those of its abandonment.
    if (!m_failure && !m_abandoned) m_failure = std::move(error);
}

void QueuedOutput::Write() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_queue.empty() || m_finishing || m_abandoned; });
        // Either flag ends the thread without calling the output's Finish, and ticks still queued
        // are not written.
        if (m_abandoned || m_failure) break;
        // Woken with an empty queue and not abandoned, m_finishing must be set; the output's
        // Finish thus follows the last queued tick.
        if (m_queue.empty()) {
            const RunStats stats = *m_finishing;
            lock.unlock();
            try {
                m_output->Finish(stats);
            } catch (const OutputError&) {
                Keep(std::current_exception());
            } catch (const std::exception& error) {
                Keep(std::make_exception_ptr(OutputError(error.what())));
            }
            lock.lock();
            break;
        }
        // Moved out so that the output works without the lock; the report below points at this
        // copy's stats, valid for that call.
        Tick tick = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Room for a run that waits for it.
        m_changed.notify_all();
        try {
            m_output->OnTick({tick.tick, tick.seconds, std::move(tick.picture), tick.isNew, &tick.stats});
            m_written.fetch_add(1);
        } catch (const OutputError&) {
            Keep(std::current_exception());
        } catch (const std::exception& error) {
            Keep(std::make_exception_ptr(OutputError(error.what())));
        }
        lock.lock();
    }
    m_done = true;
    m_changed.notify_all();
}

}  // namespace host
