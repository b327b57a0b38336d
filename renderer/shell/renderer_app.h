#pragma once

// The renderer's application object. When the engine is up it decides the mode from the command line:
// with a region name it attaches to the plug-in's frame region and creates a windowless browser that
// paints into it; without one it opens an ordinary browser window on the start page.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/offline_run.h"
#include "platform/kernel/interprocess_mutex.h"
#include "platform/kernel/shared_memory.h"
#include "renderer/engine/app.h"
#include "renderer/shell/action_reader.h"
#include "renderer/shell/page_memory_limit.h"

namespace renderer {

class ActionRunner;

class RendererApp : public engine::App,
                    public engine::BrowserProcessHandler,
                    public std::enable_shared_from_this<RendererApp> {
public:
    // `pageMemoryLimitMiB` is the limit the engine holds region-mode page processes to (0: none); the
    // app only names it when it ends a page. In region mode the element's actions are read from
    // `actionFd` (-1: none are read).
    explicit RendererApp(std::int64_t pageMemoryLimitMiB = kDefaultPageMemoryLimitMiB, int actionFd = -1)
        : m_pageMemoryLimitMiB(pageMemoryLimitMiB), m_actionFd(actionFd) {}

    engine::RefPtr<engine::BrowserProcessHandler> GetBrowserProcessHandler() override {
        return shared_from_this();
    }
    void OnContextInitialized() override;
    engine::RefPtr<engine::Client> GetDefaultClient() override;

    const std::string& RegionName() const { return m_regionName; }
    std::int32_t RegionSize() const { return m_regionSize; }
    bool RegionOpen() const { return m_mapping.has_value(); }
    const platform::MappedView& View() const { return m_view; }

    // Stops reading actions; to be called before the engine shuts down, since the reader hands what it
    // reads to the engine's UI thread.
    void StopReadingActions() { m_actionReader.reset(); }

private:
    // `frameRate`: the pictures a second the browser paints at most.
    void AttachToRegion(const std::string& url, double frameRate);

    // Reads the element's actions and hands them to `runner` on the UI thread.
    void ReadActions(const std::shared_ptr<ActionRunner>& runner);

    std::int64_t m_pageMemoryLimitMiB;
    int m_actionFd;
    std::unique_ptr<ActionReader> m_actionReader;
    // Answers the element (a dispose at once) for a graphic that could not be shown: there is no page.
    std::shared_ptr<ActionRunner> m_pagelessRunner;
    std::string m_regionName;
    std::int32_t m_regionSize = 0;
    // Declared before the view: the view is unmapped first, then the object closed.
    std::optional<platform::SharedMemory> m_mapping;
    platform::MappedView m_view;
    std::optional<platform::InterprocessMutex> m_frameLock;
    std::optional<frame::OfflineRun> m_offline;
};

}  // namespace renderer
