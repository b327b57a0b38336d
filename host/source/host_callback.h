#pragma once

// The host's callback object. The element calls FrameReady on its own work thread when a new picture
// waits; the host takes it there and then with GetFrame, as a title engine does, and keeps the latest
// picture for its own clock. Pulling at the host's next tick instead would beat against the element's
// tick at the same rate and miss every other picture. Each picture is pulled into a buffer of the frame
// pool, where the element's server writes it (source/frame_pool.h), and is kept there: the host's outputs
// share it from there, and the next picture goes into another buffer while anyone holds this one.
//
// In an offline run the element makes its next picture only once this one is taken, so the callback takes
// none: each picture waits, announced, until the host has room for it (TakeAnnounced). That is the run's
// back-pressure: nothing is skipped, nothing repeated.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/basics/picture_source.h"
#include "host/source/frame_pool.h"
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
    // Before the element starts: the form it was asked for and took (common/frame_form.h).
    void SetForm(std::int32_t form) { m_form = form; }

    // Whether more than `after` pictures have been announced, waiting up to `timeout` for it.
    bool WaitForAnnouncement(std::uint64_t after, std::chrono::milliseconds timeout) const;
    // Holding pictures: takes the announced picture from the element straight into `pixels`.
    PullResult TakeAnnounced(std::uint8_t* pixels, std::int64_t capacity);
    // Holding pictures: takes the announced picture into the kept one, for Kept.
    bool TakeAnnouncedKept();

    std::uint64_t FramesAnnounced() const { return m_frameReady.load(); }
    // Pictures taken on announcement; each one replaces the one kept before.
    std::uint64_t PicturesTaken() const { return m_taken.load(); }
    // Each successful launch of the renderer invalidates the whole picture once.
    std::uint64_t Invalidations() const { return m_invalidated.load(); }

    PictureSize KeptSize() const;
    // Copies the kept picture into `pixels` (`capacity` pixels of 4 bytes).
    PullResult CopyKept(std::uint8_t* pixels, std::int64_t capacity) const;
    // The kept picture itself; null when there is none.
    std::shared_ptr<const Picture> Kept() const;
    // Buffers the pictures are pulled into, held or idle.
    std::size_t Buffers() const { return m_pool.Buffers(); }

private:
    // GetFrame into a buffer of the pool, which becomes the kept picture; m_mutex held.
    bool PullKept();

    std::atomic<bool> m_hold{false};
    std::atomic<std::int32_t> m_form{0};
    std::atomic<std::uint64_t> m_frameReady{0};
    mutable std::mutex m_announcedMutex;  // for m_announced's waits only
    mutable std::condition_variable m_announced;
    std::atomic<std::uint64_t> m_taken{0};
    std::atomic<std::uint64_t> m_invalidated{0};

    mutable std::mutex m_mutex;
    IVqTitleRunTime* m_runTime = nullptr;
    IVqTitleVideoSource* m_video = nullptr;
    FramePool m_pool;
    std::shared_ptr<const Picture> m_kept;
};

}  // namespace host
