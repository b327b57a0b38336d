/*
 * Starts an element as a picture source and ties it to the sender of its page's actions.
 * StartElementSource makes the sender first, because the settings carry a callback into it, then
 * the source, and last the ActingSource that owns both and passes picture calls through. An
 * element in the server is wrapped in a RecoveringSource, which also uses the sender; one in this
 * process or in an offline run is made directly.
 */
#include "host/source/element_source.h"

#include <unistd.h>

#include "host/source/element_picture_source.h"
#include "host/source/recovering_source.h"

namespace host {

namespace {

void NoticeOnStandardError(const std::string& line) {
    // The whole line is built first and handed over in one call, so that another thread's output
    // does not land between its pieces. A failed write only loses the notice.
    const std::string shown = "titlehost: " + line + "\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, shown.data(), shown.size());
}

// The element's pictures, and the sender of its page's actions. The sender stops first: nothing is asked of
// an element on its way out.
class ActingSource final : public PictureSource {
public:
    ActingSource(std::unique_ptr<ActionSender> sender, std::unique_ptr<PictureSource> source)
        : m_sender(std::move(sender)), m_source(std::move(source)) {
        m_sender->Attach(m_source->Channel());
    }
    ~ActingSource() override { m_sender->Stop(); }

    std::uint64_t Announced() const override { return m_source->Announced(); }
    bool WaitForAnnouncement(std::uint64_t after, std::chrono::milliseconds timeout) override {
        return m_source->WaitForAnnouncement(after, timeout);
    }
    std::uint64_t Painted() const override { return m_source->Painted(); }
    PictureSize FrameSize() override { return m_source->FrameSize(); }
    PullResult Pull(std::uint8_t* pixels, std::int64_t capacity) override {
        return m_source->Pull(pixels, capacity);
    }
    std::shared_ptr<const Picture> Share() override { return m_source->Share(); }
    std::string Problem() const override { return m_source->Problem(); }
    std::string Lost() const override { return m_source->Lost(); }
    std::shared_ptr<ActionChannel> Channel() const override { return m_source->Channel(); }
    ActionSender* Actions() override { return m_sender.get(); }

private:
    // Declared before m_source and so destroyed after it: the source holds plain pointers to the
    // sender, in askedAt and in the recovery thread, until it is gone.
    const std::unique_ptr<ActionSender> m_sender;
    std::unique_ptr<PictureSource> m_source;
};

}  // namespace

std::unique_ptr<PictureSource> StartElementSource(const ElementSettings& given) {
    auto sender = std::make_unique<ActionSender>(given.onAnswer, given.data);
    ElementSettings settings = given;
    // Set before the source is made, since timed actions are asked before the element starts. It
    // replaces whatever askedAt the caller gave, and goes with the copy of the settings into each
    // element made later.
    settings.askedAt = [sender = sender.get()](std::uint64_t id, frame::Verb verb) {
        sender->Expect(id, verb);
    };
    std::unique_ptr<PictureSource> source;
    if (settings.inProcess || settings.offline) {
        source = MakeElementPictureSource(settings, {});
    } else {
        // An element in the server is made again, in a new server if need be, when its server goes.
        source = std::make_unique<RecoveringSource>(
            [settings](const std::string& history) { return MakeElementPictureSource(settings, history); },
            settings.showNotice ? settings.showNotice : NoticeOnStandardError, sender.get());
    }
    auto acting = std::make_unique<ActingSource>(std::move(sender), std::move(source));
    // Queued once the ActingSource has attached the sender to the element's channel, in the order
    // of the list.
    for (const frame::PageAction& action : settings.startActions) acting->Actions()->TryPut(action);
    return acting;
}

}  // namespace host
