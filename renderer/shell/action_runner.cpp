/*
 * Carries actions out on the page in order, keeping back those that cannot go yet. Receive takes
 * begin and dispose at once, puts an offline action that is due later into m_timed, and carries
 * the rest directly or queues them in m_waiting. A finished load, begin, the stream's end and a
 * released hold all lead to CarryWaiting, which restores the document once and then drains the
 * queue while Ready() holds. When a document goes, m_loaded and m_restored are cleared, so the
 * next one is restored before it is given an action.
 */
#include "renderer/shell/action_runner.h"

#include <algorithm>
#include <utility>

#include "renderer/engine/runtime.h"
#include "renderer/shell/action_answers.h"
#include "renderer/shell/load_error_reporter.h"
#include "renderer/shell/report_line.h"

namespace renderer {

ActionRunner::ActionRunner(std::unique_ptr<PageKind> kind, std::shared_ptr<AwaitedAnswers> answers,
                           bool awaitBegin)
    : m_kind(std::move(kind)), m_answers(std::move(answers)), m_begun(!awaitBegin) {
    // The answers are shared and can outlive the runner, so the callback tests the weak token
    // before it touches a member. It ends a hold early, once nothing is owed any more.
    m_answers->OnSettled([this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.expired() && m_holding && m_answers->Size() == 0) Release(m_holds);
    });
}

// Ready() is false while m_holding is set, which stops CarryWaiting's loop and sends new actions
// to the queue behind the reload.
void ActionRunner::Hold() {
    m_holding = true;
    const std::uint64_t hold = ++m_holds;
    engine::PostDelayedTask(
        [this, alive = std::weak_ptr<int>(m_alive), hold] {
            if (!alive.expired()) Release(hold);
        },
        kReloadWaitMs);
}

// Reached from the answers settling or from the timer, whichever is first. If hold 1 ends early
// and hold 2 has begun, the timer of hold 1 still calls Release(1), which differs from m_holds ==
// 2 and does nothing.
void ActionRunner::Release(std::uint64_t hold) {
    if (!m_holding || hold != m_holds) return;
    m_holding = false;
    m_reloadNow = true;
    CarryWaiting();
}

void ActionRunner::Receive(Action action) {
    if (!m_refusal.empty()) {
        Refuse(action, m_refusal);
        return;
    }
    if (action.kind == Action::Kind::Begin) {
        m_history = std::move(action.history);
        m_owedLoad = action.load;
        m_begun = true;
        CarryWaiting();
        return;
    }
    if (action.kind == Action::Kind::Dispose) {
        // Not queued: the renderer is about to be ended, whatever waits.
        const auto browser = m_browser.lock();
        // Until the document has loaded, the page kind is given a null frame to dispose of.
        const auto mainFrame = browser && m_loaded ? browser->GetMainFrame() : nullptr;
        m_kind->Dispose(mainFrame.get());
        return;
    }
    // In an offline run an action due later waits for its page time; one that cannot wait is refused. One
    // the page schedules itself goes to it as soon as it can take it.
    const bool scheduled = m_offline && m_kind && m_kind->Schedules(action.page);
    // The time is fixed on arrival and stays with the action if it has to queue, so Carry can pass
    // it on later.
    if (scheduled) action.atUs = ScheduledTime(action);
    const bool timedLater = !scheduled && m_offline && action.atUs && *action.atUs > m_pageTimeUs;
    if (timedLater) {
        if (m_timed.size() + m_waiting.size() < kMaxWaitingActions) {
            // upper_bound places an action after those with an equal time, which keeps arrival
            // order: with 40000 and 80000 waiting, another 40000 goes between them.
            const auto later =
                std::upper_bound(m_timed.begin(), m_timed.end(), *action.atUs,
                                 [](std::int64_t at, const Action& timed) { return at < *timed.atUs; });
            m_timed.insert(later, std::move(action));
            return;
        }
    } else if (Ready() && m_waiting.empty()) {
        Carry(action);
        return;
    }
    // Also reached when the page is ready but earlier actions still wait, as carrying this one
    // directly would overtake them. A timed action that found no room skips this and is refused
    // below.
    if (!timedLater && m_waiting.size() < kMaxWaitingActions) {
        m_waiting.push_back(std::move(action));
        return;
    }
    const std::string why = std::to_string(kMaxWaitingActions) + " actions already wait for the page to load";
    if (action.id != 0) {
        Answer(frame::MakeAnswer(action.id, frame::VerbName(action.page.verb), frame::AnswerStatus::Refused,
                                 why));
        return;
    }
    // Without an id there is nobody to answer, so one line speaks for the whole run of dropped
    // actions; m_dropping is reset when a load ends.
    if (!m_dropping) ReportLine(why + ": the next ones are dropped until it has");
    m_dropping = true;
}

std::int64_t ActionRunner::ScheduledTime(const Action& action) const {
    // Only a time strictly ahead is kept: with the page at 80000, an action for 80000 moves to a
    // later picture. While m_pageTimeUs is -1, whatever time the action carries is kept.
    if (action.atUs && (*action.atUs > m_pageTimeUs || m_pageTimeUs < 0)) return *action.atUs;
    if (m_pageTimeUs < 0) return frame::PicturePageTimeUs(*m_offline, m_offline->first);
    return frame::PicturePageTimeUs(*m_offline, frame::FirstPictureAt(*m_offline, m_pageTimeUs) + 1);
}

void ActionRunner::OnPageTime(const engine::RefPtr<engine::Browser>&, std::int64_t pageTimeUs,
                              const engine::PictureHold& hold) {
    // Set before the loop, since Receive compares against it: an action due exactly now is no
    // longer later than the page time, so it is not put back into m_timed.
    m_pageTimeUs = pageTimeUs;
    while (!m_timed.empty() && *m_timed.front().atUs <= pageTimeUs) {
        Action due = std::move(m_timed.front());
        m_timed.pop_front();
        Receive(std::move(due));
    }
    if (!m_kind || !m_loaded || !m_restored || !m_refusal.empty()) return;
    const auto browser = m_browser.lock();
    if (auto mainFrame = browser ? browser->GetMainFrame() : nullptr)
        m_kind->PageTime(pageTimeUs, hold, *mainFrame);
}

void ActionRunner::Refuse(const Action& action, const std::string& why) {
    switch (action.kind) {
        case Action::Kind::Begin:
            if (action.load != 0)
                Answer(frame::MakeAnswer(action.load, frame::kLoadVerb, frame::AnswerStatus::Refused, why));
            return;
        case Action::Kind::Dispose:
            AnswerDisposed();
            return;
        case Action::Kind::Page:
            Answer(frame::MakeAnswer(action.id, frame::VerbName(action.page.verb),
                                     frame::AnswerStatus::Refused, why));
            return;
    }
}

// `why` must not be empty, because a non-empty m_refusal is what makes Receive refuse and keeps
// CarryWaiting and OnPageTime away from a page kind that may be null.
void ActionRunner::RefuseAll(std::string why) {
    m_refusal = std::move(why);
    if (m_owedLoad != 0)
        Answer(frame::MakeAnswer(std::exchange(m_owedLoad, 0), frame::kLoadVerb, frame::AnswerStatus::Refused,
                                 m_refusal));
    for (const Action& action : m_waiting) Refuse(action, m_refusal);
    m_waiting.clear();
}

void ActionRunner::StreamEnded() {
    // Does nothing after a begin. Otherwise the history is still empty and no load is owed, and
    // the wait for begin is over.
    if (m_begun) return;
    m_begun = true;
    CarryWaiting();
}

void ActionRunner::DocumentGone(std::string_view why) {
    // Cleared before Abandon: should that settle the answers and release a hold, CarryWaiting
    // finds Ready() false and gives nothing to the document that has gone.
    m_loaded = false;
    m_restored = false;
    m_loadFailure.clear();
    m_answers->Abandon(why);
    if (m_kind) m_kind->DocumentStarted();
}

void ActionRunner::PageLost() {
    DocumentGone("the page's process ended before it answered");
}

void ActionRunner::OnLoadStart(const engine::RefPtr<engine::Browser>& browser,
                               const engine::RefPtr<engine::Frame>&) {
    m_browser = browser;
    DocumentGone("the page was loaded again before it answered");
}

void ActionRunner::OnLoadError(const engine::RefPtr<engine::Browser>&, const engine::RefPtr<engine::Frame>&,
                               int errorCode, const std::string& errorText, const std::string& failedUrl) {
    // A load cancelled by a newer one is no failure of the document.
    if (errorCode == engine::kErrAborted) return;
    // Kept until the document goes, so that Restore can be told of it even if begin comes after
    // the load has ended.
    m_loadFailure = LoadFailure(errorCode, errorText, failedUrl);
}

void ActionRunner::OnLoadEnd(const engine::RefPtr<engine::Browser>& browser,
                             const engine::RefPtr<engine::Frame>&) {
    m_browser = browser;
    m_loaded = true;
    m_dropping = false;
    CarryWaiting();
}

void ActionRunner::CarryWaiting() {
    // The load and begin can come in either order; the call made by the later of them gets past
    // this test.
    if (!Ready() || !m_refusal.empty()) return;
    if (!m_restored) {
        // A later call for the same document, such as after a hold, skips the restore. The
        // exchange hands the owed load to one restore only; documents after it get 0.
        m_restored = true;
        const auto browser = m_browser.lock();
        if (auto mainFrame = browser ? browser->GetMainFrame() : nullptr)
            m_kind->Restore(m_history, *mainFrame, {std::exchange(m_owedLoad, 0), m_loadFailure});
    }
    // A reload among them starts a new load: the rest wait for that one.
    while (Ready() && !m_waiting.empty()) {
        const Action action = std::move(m_waiting.front());
        // Removed before Carry, which may put this same action back at the front when a reload has
        // to wait.
        m_waiting.pop_front();
        Carry(action);
    }
}

void ActionRunner::Carry(const Action& action) {
    const auto browser = m_browser.lock();
    const auto mainFrame = browser ? browser->GetMainFrame() : nullptr;
    if (!mainFrame) {
        Answer(frame::MakeAnswer(action.id, frame::VerbName(action.page.verb), frame::AnswerStatus::Failed,
                                 "the page is gone"));
        return;
    }
    if (action.page.verb == frame::Verb::Reload && m_answers->Size() > 0 && !m_reloadNow) {
        // At the front, so that the reload stays ahead of the actions that came after it.
        m_waiting.push_front(action);
        Hold();
        return;
    }
    if (action.page.verb == frame::Verb::Reload) {
        m_reloadNow = false;
        // Done once the reload has started; what the new document is brought back to is nobody's answer.
        Answer(frame::MakeAnswer(action.id, frame::VerbName(action.page.verb), frame::AnswerStatus::Done));
        // Cleared here rather than left to OnLoadStart, so that actions arriving before the new
        // load starts wait for it instead of going to the old document.
        m_loaded = false;
        m_restored = false;
        m_kind->DocumentStarted();
        browser->Reload();
        return;
    }
    // A scheduled action is the page kind's to bring back with its schedule.
    if (m_offline && m_kind->Schedules(action.page) && action.atUs) {
        m_kind->Schedule(action.page, action.id, *action.atUs, *mainFrame);
        return;
    }
    // What the page is given from here on is where a document loaded again must be brought back to.
    if (m_kind->Carry(action.page, action.id, *mainFrame))
        m_history.Record(frame::ActionMessage(action.page));
}

}  // namespace renderer
