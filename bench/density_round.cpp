/*
 * Drives one round in a single thread: wait for first pictures, settle, measure, collect. All
 * three waits go through ReadReady, which keeps draining the pipes so that the programs are not
 * held up writing. RunRound leaves the titles running; RunAndEnd wraps it and clears them away
 * whether it returned or threw.
 */
#include "bench/density_round.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "tools/process_tree.h"
#include "tools/tree_usage.h"

namespace bench::density {

namespace {

// Reading the memory of some thirty processes costs a little CPU inside the window: not too often.
constexpr double kMemorySampleSeconds = 2;
// Bounds each wait, so the loops look at their clocks again even when no pipe has data.
constexpr int kPollMilliseconds = 100;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Waits for the titles' pipes and reads them; a pipe that has closed is left out from then on.
void ReadReady(const Titles& titles, std::vector<bool>& open) {
    std::vector<pollfd> fds;
    // Maps a place in fds back to its title: with title 1 of 0, 1, 2 closed, which is {0, 2} and
    // fds[1] belongs to title 2.
    std::vector<std::size_t> which;
    for (std::size_t k = 0; k < titles.size(); ++k) {
        if (!open[k]) continue;
        fds.push_back({titles[k]->Fd(), POLLIN, 0});
        which.push_back(k);
    }
    // With nothing left to poll, sleeping keeps the callers' timed loops from spinning and adding
    // CPU time to the measurement.
    if (fds.empty()) {
        usleep(kPollMilliseconds * 1000);
        return;
    }
    const int ready = poll(fds.data(), fds.size(), kPollMilliseconds);
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    // After an interrupted poll ready is -1 and nothing is read. Any event counts, a hang-up
    // included: Read then finds the end of the pipe and the title is dropped, where otherwise poll
    // would return at once every time.
    for (std::size_t k = 0; k < fds.size() && ready > 0; ++k)
        if (fds[k].revents != 0 && !titles[which[k]]->Read()) open[which[k]] = false;
}

}  // namespace

double RoundResult::LeastNewPerSecond() const {
    double least = titles.empty() ? 0 : titles.front().newPerSecond;
    for (const TitleResult& title : titles) least = std::min(least, title.newPerSecond);
    return least;
}

double RoundResult::MostMissedShare() const {
    // A round without titles counts as all missed, so it cannot pass for a kept one.
    double most = titles.empty() ? 1 : 0;
    for (const TitleResult& title : titles) most = std::max(most, title.missedShare);
    return most;
}

RoundResult RunRound(const Titles& titles, const RoundTiming& timing) {
    std::vector<bool> open(titles.size(), true);
    const Clock::time_point launch = Clock::now();
    const auto allStarted = [&] {
        return std::all_of(titles.begin(), titles.end(),
                           [](const auto& title) { return title->HasFirstPicture(); });
    };
    const auto anyStarted = [&] {
        return std::any_of(titles.begin(), titles.end(),
                           [](const auto& title) { return title->HasFirstPicture(); });
    };
    const auto anyOpen = [&] { return std::find(open.begin(), open.end(), true) != open.end(); };

    // Until every title shows a picture, or the start time is up.
    while (!allStarted() && SecondsBetween(launch, Clock::now()) < timing.startSeconds && anyOpen())
        ReadReady(titles, open);
    // One started title is enough to go on; the others are measured as they are.
    if (!anyStarted()) {
        std::string why = "no title showed a picture";
        for (const auto& title : titles)
            if (!title->Problem().empty()) {
                why.append(": ").append(title->Problem());
                break;
            }
        throw std::runtime_error(why);
    }
    const Clock::time_point settled = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(timing.settleSeconds));
    while (Clock::now() < settled) ReadReady(titles, open);

    // This process (it reads the pipes, as a host pulls its pictures) and everything below it.
    tools::TreeUsage usage(getpid());
    for (const auto& title : titles) title->MarkStart();
    const Clock::time_point start = Clock::now();
    RoundResult result;
    double nextMemorySample = 0;
    for (;;) {
        const double elapsed = SecondsBetween(start, Clock::now());
        if (elapsed >= nextMemorySample) {
            // Sampled before the end check, so the first sample falls at 0 s and one can still be
            // taken as the window closes. The largest is kept, divided by 1024 to give MiB.
            result.pssMib = std::max(result.pssMib, static_cast<double>(usage.Sample(true)) / 1024);
            nextMemorySample += kMemorySampleSeconds;
        }
        if (elapsed >= timing.measuredSeconds) break;
        ReadReady(titles, open);
    }
    for (const auto& title : titles) title->MarkEnd();
    usage.Sample(false);
    // The real length, which can run past measuredSeconds by a poll wait, is the divisor: 30 CPU
    // seconds over 20 s are 1.5 cores.
    result.seconds = SecondsBetween(start, Clock::now());
    result.cpuCores = usage.Seconds() / result.seconds;
    result.processes = usage.Processes();
    for (const auto& title : titles) {
        result.titles.push_back(title->Result(result.seconds));
        if (result.problem.empty()) result.problem = title->Problem();
    }
    return result;
}

RoundResult RunAndEnd(Titles titles, const RoundTiming& timing,
                      const std::function<void(const Titles&)>& end) {
    RoundResult result;
    std::exception_ptr failure;
    try {
        result = RunRound(titles, timing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: end needs the watches alive to reach their processes, clearing then
    // destroys them, and only after that can the wait for descendants finish. The failure is held
    // until last so that a failed round is cleared away too.
    if (end) end(titles);
    titles.clear();
    tools::AwaitNoDescendants(true);
    if (failure) std::rethrow_exception(failure);
    return result;
}

}  // namespace bench::density
