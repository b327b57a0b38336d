#pragma once

// Actions on a graphic: update, play, next, stop and custom are its updateAction, playAction and so on,
// each answered with what the graphic answers ({statusCode, statusMessage, result}); call has no meaning
// for it and is refused. A loaded document is first given load() with the host's data (else the schema's
// defaults), which is the answer of the load, and, when the graphic was playing, playAction to the step it
// was on without animation. Data that is not JSON is refused.
//
// In an offline run a graphic made for non-real-time rendering is loaded as such ("non-realtime") and
// drives itself: every action goes into its schedule (setActionsSchedule, the whole schedule again
// whenever it grew, before the next picture), each answered with the outcome of the first schedule that
// holds it, and before each picture the renderer awaits goToTime with the picture's page time in
// milliseconds. A goToTime that fails, or has not finished within kGoToTimeBoundMs of wall time, is one
// line (a few a second at most) and the picture is made all the same. A document loaded again gets load()
// and the whole schedule, from which the graphic brings itself back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/engine/line_budget.h"
#include "renderer/shell/awaited_answers.h"
#include "renderer/shell/page_kind.h"

namespace renderer {

// How long a graphic may take over load(), and over dispose().
inline constexpr int kGraphicLoadLimitMs = 30000;
inline constexpr int kGraphicDisposeLimitMs = 250;
// How long a picture waits for a non-real-time graphic's goToTime(), in wall time.
inline constexpr int kGoToTimeBoundMs = 2000;
// The lines about goToTime() that go out at most, a second.
inline constexpr std::size_t kGoToTimeLinesPerSecond = 2;

// How a graphic is rendered: on the page's clock (live, or offline on the engine's virtual time), or
// driven to each picture's time by the renderer.
enum class GraphicRendering { RealTime, NonRealTime };

class GraphicPage : public PageKind {
public:
    // `defaults`: the data load() gets when the host gave none; the width, height and rate: the render
    // characteristics load() gets.
    GraphicPage(std::shared_ptr<AwaitedAnswers> answers, nlohmann::json defaults, int width, int height,
                double frameRate, GraphicRendering rendering = GraphicRendering::RealTime)
        : m_answers(std::move(answers)),
          m_defaults(std::move(defaults)),
          m_width(width),
          m_height(height),
          m_frameRate(frameRate),
          m_rendering(rendering) {}

    void DocumentStarted() override {}
    void Restore(const frame::TitleHistory& history, engine::Frame& frame, const OwedLoad& load) override;
    bool Carry(const frame::PageAction& action, std::uint64_t id, engine::Frame& frame) override;
    void Dispose(engine::Frame* frame) override;

    bool Schedules(const frame::PageAction& action) const override;
    bool Schedule(const frame::PageAction& action, std::uint64_t id, std::int64_t atUs,
                  engine::Frame& frame) override;
    void PageTime(std::int64_t pageTimeUs, const engine::PictureHold& hold, engine::Frame& frame) override;

private:
    // The graphic's method and its parameters for an action.
    struct Call {
        std::string_view method;
        nlohmann::json params;
    };
    // Nothing for an action the graphic cannot be given, after it was answered as refused.
    std::optional<Call> CallOf(const frame::PageAction& action, std::uint64_t id) const;
    void Ask(engine::Frame& frame, std::uint64_t id, std::string_view verb, std::string_view method,
             const nlohmann::json& params, int limitMs);
    // Gives the graphic its whole schedule; the actions new in it are answered with its outcome.
    void SendSchedule(engine::Frame& frame);

    struct Scheduled {
        std::int64_t atUs;
        nlohmann::json action;  // {type, params}
    };
    struct Unanswered {
        std::uint64_t id;
        std::string verb;
    };

    std::shared_ptr<AwaitedAnswers> m_answers;
    nlohmann::json m_defaults;
    int m_width;
    int m_height;
    double m_frameRate;
    GraphicRendering m_rendering;
    // Non-real-time: the schedule by page time (in the order the actions came within one time), the
    // actions not yet in a schedule the graphic was given, and what the graphic was doing before this
    // renderer (begin's history: the schedule holds what came since).
    std::vector<Scheduled> m_schedule;
    std::vector<Unanswered> m_unsent;
    bool m_scheduleChanged = false;
    std::optional<frame::TitleHistory> m_before;
    std::shared_ptr<engine::LineBudget> m_lines =
        std::make_shared<engine::LineBudget>(kGoToTimeLinesPerSecond);
};

}  // namespace renderer
