#pragma once

// Actions on a graphic: update, play, next, stop and custom are its updateAction, playAction and so on;
// call has no meaning for it. A loaded document is first given load() with the host's data (else the
// schema's defaults) and, when the graphic was playing, playAction to the step it was on without
// animation. Data that is not JSON is refused with a line.

#include <nlohmann/json.hpp>

#include "renderer/shell/page_kind.h"

namespace renderer {

// How long a graphic may take over load(), over an action, and over dispose().
inline constexpr int kGraphicLoadLimitMs = 30000;
inline constexpr int kGraphicActionLimitMs = 10000;
inline constexpr int kGraphicDisposeLimitMs = 250;

class GraphicPage : public PageKind {
public:
    // `defaults`: the data load() gets when the host gave none; the width, height and rate: the render
    // characteristics load() gets.
    GraphicPage(nlohmann::json defaults, int width, int height, double frameRate)
        : m_defaults(std::move(defaults)), m_width(width), m_height(height), m_frameRate(frameRate) {}

    void DocumentStarted() override {}
    void Restore(const frame::TitleHistory& history, engine::Frame& frame) override;
    void Carry(const Action& action, engine::Frame& frame) override;
    void Dispose(engine::Frame* frame) override;

private:
    nlohmann::json m_defaults;
    int m_width;
    int m_height;
    double m_frameRate;
};

}  // namespace renderer
