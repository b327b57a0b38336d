/*
 * Makes the pictures of an offline run one after another, as a state machine driven by the shell's
 * answers, its events and two timers. Next waits until the last picture is taken, Advance gives
 * the page its budget of time, and BudgetSpent hands out what is due. Once the holds and the
 * scripts are all gone, Begin starts the frame, and FrameBack delivers it, moves to the next
 * picture and calls Next again. Attach has to come first, since it sets the session and the time
 * base the rest relies on.
 */
#include "renderer/engine/chromium/offline_frames.h"

#include <cmath>
#include <cstdio>

#include "renderer/engine/chromium/devtools_connection.h"
#include "renderer/engine/renderer_lines.h"

namespace engine::chromium {

using Json = nlohmann::json;

namespace {

// A frame's time is told the engine in milliseconds and taken back as whole microseconds by cutting off
// what is left: a time on its microsecond given as such could come back a microsecond early, which the
// engine's clock, cut down to its step from there, shows the page now and then as a whole step early.
// Given half a microsecond later, it is taken back as its microsecond every time.
double FrameTimeTicksMs(std::int64_t microseconds) {
    // Page time 1001 µs is given as 1.0015 ms, which cut to whole microseconds is 1001 again.
    return (static_cast<double>(microseconds) + 0.5) / 1000.0;
}

}  // namespace

OfflineFrames::OfflineFrames(DevToolsConnection& connection, frame::OfflineRun run, Hooks hooks)
    : m_connection(connection), m_run(run), m_hooks(std::move(hooks)), m_picture(run.first) {
    // Both timers fire once per start: Next starts the poll again as long as the picture is not
    // taken, and Advance starts the load timer for each stretch of time.
    m_poll.setSingleShot(true);
    m_poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_poll, &QTimer::timeout, &m_timerOwner, [this] { Next(); });
    m_loadTimer.setSingleShot(true);
    QObject::connect(&m_loadTimer, &QTimer::timeout, &m_timerOwner, [this] { LoadsHeld(); });
}

void OfflineFrames::Attach(const std::string& sessionId, std::function<void()> ready) {
    m_sessionId = sessionId;
    m_connection.Send(
        "Emulation.setVirtualTimePolicy", {{"policy", "pause"}, {"initialVirtualTime", kOfflineEpochSeconds}},
        m_sessionId,
        [this, alive = std::weak_ptr<bool>(m_alive), ready = std::move(ready)](const Json& result,
                                                                               const std::string& error) {
            // The answer may arrive after this object is gone; `this` may be touched only while
            // the weak pointer still holds.
            if (alive.expired()) return;
            // After an error neither `ready` nor Next is called, so no picture is begun.
            if (!error.empty()) {
                WriteLine("Vitrel: the browser engine cannot put the page on a time of its own: " + error);
                return;
            }
            // Milliseconds become whole microseconds here, the unit page times are kept in;
            // BeginFrame adds the page time to this base.
            m_ticksBaseUs = std::llround(result.value("virtualTimeTicksBase", 0.0) * 1000.0);
            ready();
            Next();
        });
}

void OfflineFrames::Next() {
    if (m_state == State::Done) return;
    // Tested before the hook is asked, so the run ends without waiting for its last picture to be
    // taken.
    if (frame::PastEnd(m_run, m_picture)) {
        m_state = State::Done;
        return;
    }
    if (!m_hooks.taken()) {
        m_state = State::Waiting;
        m_poll.start(kTakenPoll);
        return;
    }
    Advance(frame::PicturePageTimeUs(m_run, m_picture));
}

void OfflineFrames::Advance(std::int64_t toUs) {
    // No time is left to run, as for a picture at page time 0, so no budget is sent and no expiry
    // event is waited for.
    if (toUs <= m_pageTimeUs) {
        BudgetSpent();
        return;
    }
    // The budget is only the difference, in milliseconds: from 0 to 33333 µs it is 33.333.
    m_state = State::Advancing;
    // Time runs to the picture's and stops there; fetches of the page hold it meanwhile.
    m_connection.Send("Emulation.setVirtualTimePolicy",
                      {{"policy", "pauseIfNetworkFetchesPending"},
                       {"budget", static_cast<double>(toUs - m_pageTimeUs) / 1000.0}},
                      m_sessionId);
    // Holds the target from here on, though the shell gets there only when its budget expires.
    m_pageTimeUs = toUs;
    m_loadTimer.start(kLoadBound);
}

void OfflineFrames::OnEvent(const std::string& method) {
    // An expiry that comes in another state is ignored, so it cannot hand out a picture's work
    // twice.
    if (method == "Emulation.virtualTimeBudgetExpired" && m_state == State::Advancing) {
        m_loadTimer.stop();
        BudgetSpent();
    }
}

void OfflineFrames::LoadsHeld() {
    if (m_state != State::Advancing) return;
    char pageTime[32];
    std::snprintf(pageTime, sizeof pageTime, "%.4f", static_cast<double>(m_pageTimeUs) / 1e6);
    WriteLine("Vitrel: the page's loads held its time for " + std::to_string(kLoadBound.count()) +
              " s before picture " + std::to_string(m_picture) + " (page time " + pageTime +
              " s); its loads are stopped and its time goes on");
    // The state stays Advancing: the picture still waits for the budget's expiry, which can come
    // once no fetch holds the time.
    m_connection.Send("Page.stopLoading", Json::object(), m_sessionId);
}

void OfflineFrames::BudgetSpent() {
    m_state = State::Scripts;
    ++m_holds;
    {
        const std::int64_t picture = m_picture;
        // The pointer is null, yet its deleter runs when the last copy goes. Our own copy goes at
        // the end of this block, so if the hook kept none, HoldGone is called right away and the
        // frame begins unless scripts are still out.
        const std::shared_ptr<void> hold(nullptr,
                                         [this, alive = std::weak_ptr<bool>(m_alive), picture](void*) {
                                             if (!alive.expired()) HoldGone(picture);
                                         });
        m_hooks.due(m_picture, m_pageTimeUs, hold);
    }
}

void OfflineFrames::HoldGone(std::int64_t picture) {
    // A hold kept from an earlier picture must not count against the present one.
    if (picture != m_picture || m_holds == 0) return;
    --m_holds;
    if (m_holds == 0 && m_scriptsOut == 0 && m_state == State::Scripts) Begin();
}

void OfflineFrames::ScriptRan() {
    if (m_scriptsOut > 0) --m_scriptsOut;
    // Holds and scripts may end in either order; whichever ends last begins the frame. Scripts
    // that run before the Scripts state are only counted.
    if (m_scriptsOut == 0 && m_holds == 0 && m_state == State::Scripts) Begin();
}

void OfflineFrames::Begin() {
    m_state = State::Drawing;
    BeginFrame(false);
}

void OfflineFrames::BeginFrame(bool readBack) {
    const std::int64_t picture = m_picture;
    // At 30000/1001 pictures a second this is about 33.367 ms.
    const double periodMs =
        1000.0 * static_cast<double>(m_run.rateDenominator) / static_cast<double>(m_run.rateNumerator);
    Json params{{"frameTimeTicks", FrameTimeTicksMs(m_ticksBaseUs + m_pageTimeUs)}, {"interval", periodMs}};
    if (readBack) params["screenshot"] = {{"format", "png"}, {"optimizeForSpeed", true}};
    m_connection.Send("HeadlessExperimental.beginFrame", std::move(params), m_sessionId,
                      [this, alive = std::weak_ptr<bool>(m_alive), picture, readBack](
                          Json& result, const std::string& error) {
                          if (!alive.expired()) FrameBack(picture, readBack, result, error);
                      });
}

void OfflineFrames::FrameBack(std::int64_t picture, bool readBack, Json& result, const std::string& error) {
    if (m_state != State::Drawing || picture != m_picture) return;
    if (!error.empty()) {
        WriteLine("Vitrel: picture " + std::to_string(picture) +
                  " of the offline run failed in the engine: " + error);
        // A failed picture is still delivered, with an empty result, so the run goes on to the
        // next one.
        result = Json::object();
    } else if (!readBack && result.value("hasDamage", true)) {
        // Something changed: its picture is read back at the same frame time.
        BeginFrame(true);
        return;
    } else if (!readBack) {
        result = Json::object();
    }
    m_hooks.back(picture, result);
    // Counted up only after the hook has had the result; answers and holds that carry the old
    // number are then ignored.
    ++m_picture;
    Next();
}

}  // namespace engine::chromium
