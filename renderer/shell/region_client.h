#pragma once

// The client of a region-mode browser: it hands the engine the frame writer and leaves titles, life
// span and load errors to the engine. Nothing here ends the message loop.

#include "renderer/engine/client.h"

namespace renderer {

class RegionClient : public engine::Client {
public:
    explicit RegionClient(engine::RefPtr<engine::RenderHandler> renderHandler)
        : m_renderHandler(std::move(renderHandler)) {}

    engine::RefPtr<engine::RenderHandler> GetRenderHandler() override { return m_renderHandler; }

private:
    engine::RefPtr<engine::RenderHandler> m_renderHandler;
};

}  // namespace renderer
