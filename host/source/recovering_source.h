#pragma once

// A picture source that comes back by itself when its server goes. It watches the source it has (Lost());
// when that one is lost it says so once, makes a new one with the same factory after a pause, and puts it
// in the old one's place, paced by the restart rule of common/back_off.h that the element's renderer
// restarts follow too (250 ms after a steady run, doubling while tries keep failing, at most 30 s, each
// kind of failure said once in a row). Until the new one
// runs, the last picture stays on air. With a sender of the page's actions, the sender lets the lost source
// go first (what it took and did not answer is answered lost) and hands over the page's history, which the
// factory gives the new source; the new one then gets the actions that still wait. A try that fails for good
// (SourceError::Lasting) ends the tries: the failure becomes the source's Problem(). Everything slow happens
// on a thread of its own, never on the host's clock.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/back_off.h"
#include "host/basics/picture_source.h"
#include "host/source/action_sender.h"

namespace host {

class RecoveringSource final : public PictureSource {
public:
    // `history`: where the page is to be brought back to; empty for the first source.
    using Factory = std::function<std::unique_ptr<PictureSource>(const std::string& history)>;
    using Notice = std::function<void(const std::string& line)>;

    // Makes the first source here and now: its SourceError goes to the caller. `sender` (may be null)
    // outlives this source; the first source's channel is for the caller to attach.
    RecoveringSource(Factory factory, Notice notice, ActionSender* sender = nullptr);
    ~RecoveringSource() override;

    std::uint64_t Announced() const override;
    std::uint64_t Painted() const override;
    PictureSize FrameSize() override;
    PullResult Pull(std::uint8_t* pixels, std::int64_t capacity) override;
    std::shared_ptr<const Picture> Share() override;
    std::string Problem() const override;
    std::string Lost() const override;
    std::shared_ptr<ActionChannel> Channel() const override;

    // How often the watch looks at the source: a connection's end is noticed within this.
    static constexpr std::chrono::milliseconds kLookEvery{20};

private:
    void Watch();
    // Waits `pause` unless the source is ending; false when it is.
    bool Pause(std::chrono::milliseconds pause);

    const Factory m_factory;
    const Notice m_notice;
    ActionSender* const m_sender;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<PictureSource> m_source;  // never null
    // What sources before this one announced and painted, so that the counts only ever grow.
    std::uint64_t m_announcedBefore = 0;
    std::uint64_t m_paintedBefore = 0;
    std::string m_lost;     // why there is no working source now
    std::string m_problem;  // a lasting failure: no more tries
    bool m_stopping = false;

    frame::BackOff m_pacing{frame::kRestartRule};  // the watch's only
    std::thread m_watch;
};

}  // namespace host
