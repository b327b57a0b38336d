#pragma once

// The client of a region-mode browser: it hands the engine the frame writer, the load handler (the
// reporter of failed loads and the runner of the element's actions), the reporter of failed actions and
// the recovery of lost page processes, the page's clock in an offline run (the action runner), and leaves
// life span to the engine. Nothing here ends the message loop.

#include "renderer/engine/client.h"

namespace renderer {

class RegionClient : public engine::Client {
public:
    RegionClient(engine::RefPtr<engine::RenderHandler> renderHandler,
                 engine::RefPtr<engine::LoadHandler> loadHandler,
                 engine::RefPtr<engine::RequestHandler> requestHandler,
                 engine::RefPtr<engine::DisplayHandler> displayHandler = nullptr,
                 engine::RefPtr<engine::PageClockHandler> pageClockHandler = nullptr)
        : m_renderHandler(std::move(renderHandler)),
          m_loadHandler(std::move(loadHandler)),
          m_requestHandler(std::move(requestHandler)),
          m_displayHandler(std::move(displayHandler)),
          m_pageClockHandler(std::move(pageClockHandler)) {}

    engine::RefPtr<engine::RenderHandler> GetRenderHandler() override { return m_renderHandler; }
    engine::RefPtr<engine::LoadHandler> GetLoadHandler() override { return m_loadHandler; }
    engine::RefPtr<engine::RequestHandler> GetRequestHandler() override { return m_requestHandler; }
    engine::RefPtr<engine::DisplayHandler> GetDisplayHandler() override { return m_displayHandler; }
    engine::RefPtr<engine::PageClockHandler> GetPageClockHandler() override { return m_pageClockHandler; }

private:
    engine::RefPtr<engine::RenderHandler> m_renderHandler;
    engine::RefPtr<engine::LoadHandler> m_loadHandler;
    engine::RefPtr<engine::RequestHandler> m_requestHandler;
    engine::RefPtr<engine::DisplayHandler> m_displayHandler;
    engine::RefPtr<engine::PageClockHandler> m_pageClockHandler;
};

}  // namespace renderer
