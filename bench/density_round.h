#pragma once

// One round of the density benchmark: N titles on air at once, each watched through the pipe its program
// writes to. The round waits until every title shows its first picture, lets them settle, then measures
// every title's new pictures, and the CPU and memory of the whole process tree, over one window.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench::density {

using Clock = std::chrono::steady_clock;

inline constexpr std::int32_t kWidth = 1280;
inline constexpr std::int32_t kHeight = 720;
inline constexpr std::int32_t kRate = 25;

struct RoundTiming {
    double settleSeconds = 3;  // after every title's first picture, outside the window
    double measuredSeconds = 20;
    double startSeconds = 90;  // the most a round waits for every first picture; late ones miss their ticks
};

// What one title showed over the window.
struct TitleResult {
    double newPerSecond = 0;
    double missedShare = 1;  // of its ticks, those without a new picture
};

struct RoundResult {
    std::vector<TitleResult> titles;
    double seconds = 0;  // the window
    double cpuCores = 0;
    double pssMib = 0;  // the tree's peak over the window
    std::size_t processes = 0;
    std::string problem;  // why a title fell short, as its program said; empty when none did

    double LeastNewPerSecond() const;
    double MostMissedShare() const;
};

// One title's program as the round sees it. The round reads it whenever its pipe has something.
class TitleWatch {
public:
    virtual ~TitleWatch() = default;
    virtual int Fd() const = 0;
    // Reads what the pipe holds now; false once the program has closed it.
    virtual bool Read() = 0;
    virtual bool HasFirstPicture() const = 0;
    // The counts at the window's two ends.
    virtual void MarkStart() = 0;
    virtual void MarkEnd() = 0;
    virtual TitleResult Result(double windowSeconds) const = 0;
    // What the program said when it went wrong; empty when it said nothing.
    virtual std::string Problem() const = 0;
};

using Titles = std::vector<std::unique_ptr<TitleWatch>>;

// Runs the round over titles already started. Throws std::runtime_error when none of them ever shows a
// picture (the program cannot run here); a title that falls short otherwise counts its missed ticks.
RoundResult RunRound(const Titles& titles, const RoundTiming& timing);

// RunRound, then the titles' programs ended (by `end` first when given, gentler than the kill that
// goes with a watch) and awaited until nothing of them is left below this process, so that the next round
// sees none of them; a failure of the round is thrown after that.
RoundResult RunAndEnd(Titles titles, const RoundTiming& timing,
                      const std::function<void(const Titles&)>& end = {});

}  // namespace bench::density
