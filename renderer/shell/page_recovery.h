#pragma once

// Keeps a region-mode page alive: when its page process crashes, is killed, stops answering or goes over
// its memory limit, one line on standard error says so and the page is loaded again. A page that keeps
// failing is loaded again after a growing pause (the reload rule of common/back_off.h: at once, then 1 s,
// doubling to 30 s, until it lives a minute), so a page that cannot live costs little. A page that loads
// itself again and again is held to the same pace.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/back_off.h"
#include "renderer/engine/client.h"

namespace renderer {

class PageRecovery : public engine::RequestHandler, public std::enable_shared_from_this<PageRecovery> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `url` is the page to load again; `memoryLimitMiB` is only named in the report (0: no limit).
    PageRecovery(std::string url, std::int64_t memoryLimitMiB, Clock clock = std::chrono::steady_clock::now);

    void OnRenderProcessTerminated(const engine::RefPtr<engine::Browser>& browser,
                                   engine::TerminationStatus status, int errorCode) override;
    bool OnRenderProcessUnresponsive(
        const engine::RefPtr<engine::Browser>& browser,
        const engine::RefPtr<engine::UnresponsiveProcessCallback>& callback) override;

    // A page that loads itself in a loop is said once per row and held to the self-load rule.
    std::chrono::milliseconds OnPageNavigates(const engine::RefPtr<engine::Browser>& browser,
                                              const std::string& url) override;

    // The pause before the next reload when a failure comes now.
    std::chrono::milliseconds NextPause() const;

    // `onPageLost` is told whenever the page process has ended, before the page is loaded again.
    void SetOnPageLost(std::function<void()> onPageLost) { m_onPageLost = std::move(onPageLost); }

private:
    std::string WhatHappened(engine::TerminationStatus status, int errorCode) const;

    std::string m_url;
    std::int64_t m_memoryLimitMiB;
    Clock m_clock;
    std::function<void()> m_onPageLost;
    bool m_endingUnresponsive = false;
    frame::BackOff m_backOff{frame::kReloadRule};      // its run starts at each failure
    frame::BackOff m_selfLoads{frame::kSelfLoadRule};  // its run starts at each load the page asked for
    bool m_selfLoadsSaid = false;                      // in this row
};

// A page that fails again sooner than this after its last failure counts as failing in a row.
inline constexpr std::chrono::milliseconds kSteadyPageTime = frame::kReloadRule.steady;
// The pause after the second failure in a row; it doubles with each further one up to the longest.
inline constexpr std::chrono::milliseconds kFirstReloadPause = frame::kReloadRule.then;

}  // namespace renderer
