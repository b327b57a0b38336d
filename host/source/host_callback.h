#pragma once

// The host's callback object. The element calls FrameReady on its own work thread when a new picture
// waits; the host takes it there and then with GetFrame, as a title engine does, and keeps the latest
// picture for its own clock. Pulling at the host's next tick instead would beat against the element's
// tick at the same rate and miss every other picture.
//
// In an offline run the element makes its next picture only once this one is taken, so the callback takes
// none: each picture waits, announced, until the host has room for it (TakeAnnounced). That is the run's
// back-pressure: nothing is skipped, nothing repeated.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "host/basics/picture_source.h"
#include "platform/com/com_object.h"
#include "plugin/element/host_interfaces.h"

namespace host {

class HostCallBack final : public com::ComObject<HostCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override {
        m_invalidated.fetch_add(1);
        return S_OK;
    }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override;

    // The element's picture side, once it runs. Not held as references: the element holds this object.
    void Attach(IVqTitleRunTime* runTime, IVqTitleVideoSource* video);
    // After this no FrameReady touches the element any more.
    void Detach();
    // Before Attach: announcements are only counted, and the host takes each picture itself.
    void HoldPictures() { m_hold = true; }

    // Whether more than `after` pictures have been announced, waiting up to `timeout` for it.
    bool WaitForAnnouncement(std::uint64_t after, std::chrono::milliseconds timeout) const;
    // Holding pictures: takes the announced picture from the element straight into `pixels`.
    PullResult TakeAnnounced(std::uint8_t* pixels, std::int64_t capacity);
    // Holding pictures: takes the announced picture into the kept one, for ReadKept.
    bool TakeAnnouncedKept();

    std::uint64_t FramesAnnounced() const { return m_frameReady.load(); }
    // Pictures taken on announcement; each one replaces the one kept before.
    std::uint64_t PicturesTaken() const { return m_taken.load(); }
    // Each successful launch of the renderer invalidates the whole picture once.
    std::uint64_t Invalidations() const { return m_invalidated.load(); }

    PictureSize KeptSize() const;
    // Copies the kept picture into `pixels` (`capacity` pixels of 4 bytes).
    PullResult CopyKept(std::uint8_t* pixels, std::int64_t capacity) const;
    // Hands the kept picture to `read` while no new one can replace it; false when there is none.
    bool ReadKept(const std::function<void(const Picture&)>& read) const;

private:
    // GetFrame into m_pulling; m_mutex held.
    PullResult GetFrame();

    std::atomic<bool> m_hold{false};
    std::atomic<std::uint64_t> m_frameReady{0};
    mutable std::mutex m_announcedMutex;  // for m_announced's waits only
    mutable std::condition_variable m_announced;
    std::atomic<std::uint64_t> m_taken{0};
    std::atomic<std::uint64_t> m_invalidated{0};

    mutable std::mutex m_mutex;
    IVqTitleRunTime* m_runTime = nullptr;
    IVqTitleVideoSource* m_video = nullptr;
    Picture m_pulling;  // GetFrame's buffer; swapped with m_kept after a successful pull
    Picture m_kept;
};

}  // namespace host
