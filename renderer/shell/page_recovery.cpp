/*
 * Turns the end of a page process into one report line and a fresh load of the same address,
 * spaced out by a back-off. A page that hangs takes the same route: the unresponsive callback sets
 * a flag and ends the process, and the termination callback words its line by that flag, then
 * clears it. Loads the page starts by itself are paced by a second back-off, so neither kind of
 * trouble lengthens the other's pauses.
 */
#include "renderer/shell/page_recovery.h"

#include <utility>

#include "renderer/engine/runtime.h"
#include "renderer/output/frame_render_handler.h"
#include "renderer/shell/report_line.h"

namespace renderer {

namespace {

std::string Seconds(std::chrono::milliseconds duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

PageRecovery::PageRecovery(std::string url, std::int64_t memoryLimitMiB, Clock clock)
    : m_url(std::move(url)), m_memoryLimitMiB(memoryLimitMiB), m_clock(std::move(clock)) {}

// Asks for the pause without recording a failure; the failure is recorded in
// OnRenderProcessTerminated.
std::chrono::milliseconds PageRecovery::NextPause() const {
    return m_backOff.NextPause(m_clock());
}

std::string PageRecovery::WhatHappened(engine::TerminationStatus status, int errorCode) const {
    // Tested before the status, which would describe the forced end as a signal or an exit code
    // and hide that the page hung.
    if (m_endingUnresponsive)
        return "the page " + m_url + " stopped answering and its page process was ended";
    const std::string process = "the page process of " + m_url;
    switch (status) {
        case engine::TerminationStatus::ProcessWasKilled:
            return process + " was killed (signal " + std::to_string(errorCode) + ")";
        case engine::TerminationStatus::ProcessCrashed:
            return process + " crashed (signal " + std::to_string(errorCode) + ")";
        case engine::TerminationStatus::ProcessOom:
            return process + " went over its memory limit of " + std::to_string(m_memoryLimitMiB) +
                   " MiB and was ended";
        case engine::TerminationStatus::ViewLost:
            return "the browser engine gave no picture of " + m_url +
                   " any more (its readback of the view failed) and the page was given a new view";
        case engine::TerminationStatus::AbnormalTermination:
            break;
    }
    return process + " ended (exit code " + std::to_string(errorCode) + ")";
}

void PageRecovery::OnRenderProcessTerminated(const engine::RefPtr<engine::Browser>& browser,
                                             engine::TerminationStatus status, int errorCode) {
    // Every failure is said; the rule gives only the pause. A page counts as steady a minute after its last
    // failure.
    const std::chrono::milliseconds pause = m_backOff.Ended(WhatHappened(status, errorCode), m_clock()).pause;
    // The run starts at the failure and not at the reload, so the pause is part of the steady
    // minute: after a 30 s pause the page has to live only about 30 s more.
    m_backOff.Started(m_clock());
    std::string line = WhatHappened(status, errorCode) + "; loading the page again";
    if (pause.count() > 0) line += " in " + std::to_string(pause.count() / 1000) + " s";
    ReportLine(line);
    // Cleared only after both calls of WhatHappened above; left set, the next crash would be
    // reported as a hang.
    m_endingUnresponsive = false;
    if (m_onPageLost) m_onPageLost();

    if (!browser) return;
    std::weak_ptr<engine::Browser> weakBrowser = browser;
    // Holds the browser weakly and the address by copy, so a reload still waiting neither keeps a
    // closed browser alive nor needs this object.
    auto reload = [weakBrowser, url = m_url] {
        auto alive = weakBrowser.lock();
        auto frame = alive ? alive->GetMainFrame() : nullptr;
        if (!frame) return;
        // The page starts over as it did when the renderer started: its videos are started again too.
        AutoplayPending() = true;
        frame->LoadURL(url);
    };
    if (pause.count() == 0)
        reload();
    else
        engine::PostDelayedTask(reload, pause.count());
}

std::chrono::milliseconds PageRecovery::OnPageNavigates(const engine::RefPtr<engine::Browser>&,
                                                        const std::string& url) {
    const auto now = m_clock();
    const frame::BackOff::Decision decision = m_selfLoads.Ended("loads itself", now);
    // The run starts when the held load goes out. A load asked for at 10 s and held for 4 s starts
    // its run at 14 s, so waiting does not count as staying.
    m_selfLoads.Started(now + decision.pause);
    // Said at the first load held in a row; the row's first load goes at once.
    if (decision.pause.count() == 0) m_selfLoadsSaid = false;
    // The exchange runs only when there is a pause, so a load that goes at once cannot use up the
    // row's one report.
    if (decision.pause.count() > 0 && !std::exchange(m_selfLoadsSaid, true))
        ReportLine("the page " + m_url + " loads itself again and again (now " + url +
                   "); each of its own loads waits, from " + Seconds(frame::kSelfLoadRule.then) +
                   " s doubling up to " + Seconds(frame::kSelfLoadRule.longest) + " s, until one stays " +
                   Seconds(frame::kSelfLoadRule.steady) + " s");
    return decision.pause;
}

bool PageRecovery::OnRenderProcessUnresponsive(
    const engine::RefPtr<engine::Browser>&,
    const engine::RefPtr<engine::UnresponsiveProcessCallback>& callback) {
    // The report waits for the end of the process, which is when the page is loaded again.
    m_endingUnresponsive = true;
    // The flag is already set here, so the report is worded as a hang however soon the process
    // ends.
    callback->Terminate();
    return true;
}

}  // namespace renderer
