/*
 * Passes each load event on by a plain loop over a list fixed at construction. The calls are made
 * one after another on the caller's thread, so a slow handler delays those behind it.
 */
#pragma once

// Several load handlers behind the one a client gives the engine: each hears every load event, in order.

#include <vector>

#include "renderer/engine/client.h"

namespace renderer {

class LoadHandlers : public engine::LoadHandler {
public:
    // No entry may be null, since the loops call through each one unchecked. The order given here
    // is the order of the calls.
    explicit LoadHandlers(std::vector<engine::RefPtr<engine::LoadHandler>> handlers)
        : m_handlers(std::move(handlers)) {}

    void OnLoadStart(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame) override {
        for (const auto& handler : m_handlers) handler->OnLoadStart(browser, frame);
    }
    void OnLoadEnd(const engine::RefPtr<engine::Browser>& browser,
                   const engine::RefPtr<engine::Frame>& frame) override {
        for (const auto& handler : m_handlers) handler->OnLoadEnd(browser, frame);
    }
    void OnLoadError(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override {
        for (const auto& handler : m_handlers)
            handler->OnLoadError(browser, frame, errorCode, errorText, failedUrl);
    }

private:
    // Holds a reference to each handler, so they live at least as long as this object.
    std::vector<engine::RefPtr<engine::LoadHandler>> m_handlers;
};

}  // namespace renderer
