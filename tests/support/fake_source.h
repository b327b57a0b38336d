#pragma once

// A picture source and a clock the test drives by hand: pictures are announced from the clock's tick
// hook, so a run goes through its ticks without waiting and every case is reproducible.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/basics/picture_source.h"
#include "host/titlehost/tick_clock.h"

namespace testing_support {

// A picture of one colour, given as B, G, R, A.
inline host::Picture SolidPicture(std::int32_t width, std::int32_t height, std::uint32_t bgra) {
    host::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t k = 0; k < picture.pixels.size(); k += 4) std::memcpy(&picture.pixels[k], &bgra, 4);
    return picture;
}

class FakeSource final : public host::PictureSource {
public:
    // Puts `picture` in waiting and announces it, as the element's FrameReady does.
    void Announce(host::Picture picture) {
        m_waiting = std::move(picture);
        ++m_announced;
    }
    // Announces without a picture in waiting (as after the element has released its region).
    void AnnounceNothing() {
        m_waiting.reset();
        ++m_announced;
    }

    std::uint64_t Announced() const override { return m_announced; }
    host::PictureSize FrameSize() override {
        if (reportedSize) return *reportedSize;
        return m_waiting ? host::PictureSize{m_waiting->width, m_waiting->height} : host::PictureSize{};
    }
    host::PullResult Pull(std::uint8_t* pixels, std::int64_t capacity) override {
        ++pulls;
        if (!m_waiting) {
            std::memset(pixels, 0, static_cast<std::size_t>(capacity) * 4);
            return {host::PullStatus::kNoPicture, 0, 0};
        }
        if (capacity < std::int64_t{m_waiting->width} * m_waiting->height)
            return {host::PullStatus::kTooSmall, 0, 0};
        std::memcpy(pixels, m_waiting->pixels.data(), m_waiting->pixels.size());
        return {host::PullStatus::kCopied, m_waiting->width, m_waiting->height};
    }
    std::string Problem() const override { return problem; }

    std::optional<host::PictureSize> reportedSize;  // set: FrameSize answers this instead of the truth
    std::string problem;
    int pulls = 0;

private:
    std::optional<host::Picture> m_waiting;
    std::uint64_t m_announced = 0;
};

class FakeClock final : public host::TickClock {
public:
    explicit FakeClock(std::function<void(std::int64_t)> onTick = {}) : m_onTick(std::move(onTick)) {}
    void WaitForTick(std::int64_t tick) override {
        if (m_onTick) m_onTick(tick);
    }

private:
    std::function<void(std::int64_t)> m_onTick;
};

}  // namespace testing_support
