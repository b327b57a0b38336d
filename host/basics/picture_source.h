#pragma once

// Where the host's pictures come from. It mirrors the element's hand-over: the element announces each
// new picture on a thread of its own (FrameReady), and the host, on its own clock, asks for the size a
// buffer must have and pulls the waiting picture into its buffer. An announcement the host does not
// follow up is simply overtaken by the next one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace host {

class ActionChannel;
class ActionSender;

// A picture as the element hands it over: width x height pixels of B, G, R, A, stride width x 4, in the
// element's form (rows bottom-up, premultiplied alpha) unless the host asked for another (`form`, flags of
// common/frame_form.h; PixelAt reads the element's form only). Its memory is its own (`pixels`), or, when
// `shared` is set, the memory the element wrote it into (see source/frame_pool.h), held for as long as the
// picture is. Either may be longer than the picture needs.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
    std::shared_ptr<const std::uint8_t> shared;
    std::int32_t form = 0;

    const std::uint8_t* Data() const { return shared ? shared.get() : pixels.data(); }
    // The pixel in column x of picture line y (0 = top).
    const std::uint8_t* PixelAt(std::int32_t x, std::int32_t y) const {
        return Data() + (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                            4;
    }
};

// The results of the element's GetFrame, with its values.
enum class PullStatus : std::int32_t {
    kCopied = 0,     // the picture is in the buffer
    kNoPicture = 1,  // nothing to show yet: the buffer is zeroed, the size is 0 x 0
    kTooSmall = 64,  // the buffer holds fewer pixels than the picture; nothing copied
};

struct PullResult {
    PullStatus status = PullStatus::kNoPicture;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A source that cannot start or has given up; what() is the text to show the user. `lasting`: trying
// again the same way cannot help (a class nobody registered, a setting refused), unlike a server that is
// ending, stopped or cannot start just now.
class SourceError : public std::runtime_error {
public:
    explicit SourceError(const std::string& text, bool lasting = true)
        : std::runtime_error(text), m_lasting(lasting) {}
    bool Lasting() const { return m_lasting; }

private:
    bool m_lasting;
};

class PictureSource {
public:
    virtual ~PictureSource() = default;

    // How many pictures have been announced so far. Safe to call while announcements arrive.
    virtual std::uint64_t Announced() const = 0;
    // Whether more than `after` pictures have been announced, waiting up to `timeout` for one: a host that
    // takes every picture (an offline run) waits on it. This default looks every millisecond.
    virtual bool WaitForAnnouncement(std::uint64_t after, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (Announced() <= after) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // How many of them the page painted; the others showed nothing of it yet. Safe to call at any time.
    virtual std::uint64_t Painted() const { return Announced(); }
    // The size of the pictures now (get_FrameSize): a buffer of width x height pixels takes them.
    virtual PictureSize FrameSize() = 0;
    // Copies the waiting picture into `pixels`, which holds `capacity` pixels of 4 bytes (GetFrame).
    virtual PullResult Pull(std::uint8_t* pixels, std::int64_t capacity) = 0;
    // Empty while the source works; otherwise why it stopped delivering for good, for the user.
    virtual std::string Problem() const { return {}; }
    // Empty while the source can deliver; otherwise why it cannot now (its server has gone), for the user.
    // A source that recovers by itself says so only until it is back.
    virtual std::string Lost() const { return {}; }

    // The element's side of the page's actions (see source/action_channel.h); null when it takes none.
    virtual std::shared_ptr<ActionChannel> Channel() const { return nullptr; }
    // Where the page's actions are queued for it (see source/action_sender.h); null when it takes none.
    virtual ActionSender* Actions() { return nullptr; }

    // The waiting picture itself, for a host that keeps it (outputs on threads of their own, a pipeline's
    // buffers): nobody writes into it while it is held. Null when there is none. This default pulls it into
    // memory of its own, sized again once when the size changed between the two calls.
    virtual std::shared_ptr<const Picture> Share() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const PictureSize size = FrameSize();
            const std::int64_t capacity = std::int64_t{size.width} * size.height;
            if (capacity <= 0) return nullptr;
            auto picture = std::make_shared<Picture>();
            picture->pixels.resize(static_cast<std::size_t>(capacity) * 4);
            const PullResult result = Pull(picture->pixels.data(), capacity);
            if (result.status == PullStatus::kCopied && result.width > 0 && result.height > 0 &&
                std::int64_t{result.width} * result.height <= capacity) {
                picture->width = result.width;
                picture->height = result.height;
                return picture;
            }
            if (result.status != PullStatus::kTooSmall) return nullptr;
        }
        return nullptr;
    }
};

}  // namespace host
