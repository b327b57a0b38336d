#pragma once

// Actions on a graphic: update, play, next, stop and custom are its updateAction, playAction and so on,
// each answered with what the graphic answers ({statusCode, statusMessage, result}); call has no meaning
// for it and is refused. A loaded document is first given load() with the host's data (else the schema's
// defaults), which is the answer of the load, and, when the graphic was playing, playAction to the step it
// was on without animation. Data that is not JSON is refused.

#include <memory>
#include <nlohmann/json.hpp>

#include "renderer/shell/awaited_answers.h"
#include "renderer/shell/page_kind.h"

namespace renderer {

// How long a graphic may take over load(), and over dispose().
inline constexpr int kGraphicLoadLimitMs = 30000;
inline constexpr int kGraphicDisposeLimitMs = 250;

class GraphicPage : public PageKind {
public:
    // `defaults`: the data load() gets when the host gave none; the width, height and rate: the render
    // characteristics load() gets.
    GraphicPage(std::shared_ptr<AwaitedAnswers> answers, nlohmann::json defaults, int width, int height,
                double frameRate)
        : m_answers(std::move(answers)),
          m_defaults(std::move(defaults)),
          m_width(width),
          m_height(height),
          m_frameRate(frameRate) {}

    void DocumentStarted() override {}
    void Restore(const frame::TitleHistory& history, engine::Frame& frame, const OwedLoad& load) override;
    bool Carry(const frame::PageAction& action, std::uint64_t id, engine::Frame& frame) override;
    void Dispose(engine::Frame* frame) override;

private:
    void Ask(engine::Frame& frame, std::uint64_t id, std::string_view verb, std::string_view method,
             const nlohmann::json& params, int limitMs);

    std::shared_ptr<AwaitedAnswers> m_answers;
    nlohmann::json m_defaults;
    int m_width;
    int m_height;
    double m_frameRate;
};

}  // namespace renderer
