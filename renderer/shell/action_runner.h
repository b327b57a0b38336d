#pragma once

// Carries out the element's actions on the page in the order they came, and sees that each one the element
// gave an id is answered once. The element opens every stream with "begin", where the page was; until it
// has come (or the stream has ended) and while a document loads, actions wait (at most kMaxWaitingActions;
// later ones are refused). Each document that has loaded is first brought back to where the page was (the
// first after begin answering its load), then given the actions that wait. reload, begin and dispose are
// carried out here; every other action is left to the page kind. A reload waits (at most kReloadWaitMs)
// for the answers the document owes, which would be lost with it; a document that goes all the same
// (loaded again, or its page process lost) leaves what it owed answered as failed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "common/offline_run.h"
#include "common/title_history.h"
#include "renderer/engine/client.h"
#include "renderer/shell/action.h"
#include "renderer/shell/awaited_answers.h"
#include "renderer/shell/page_kind.h"

namespace renderer {

inline constexpr std::size_t kMaxWaitingActions = 1024;
// The page's own bound on an action, and time for its answer to come.
inline constexpr int kReloadWaitMs = kActionLimitMs + 1000;

class ActionRunner : public engine::LoadHandler, public engine::PageClockHandler {
public:
    // `awaitBegin`: actions come on a stream that the element opens with "begin". `kind` may be null only
    // for a runner that refuses everything (see RefuseAll).
    ActionRunner(std::unique_ptr<PageKind> kind, std::shared_ptr<AwaitedAnswers> answers, bool awaitBegin);

    void Receive(Action action);
    // The stream has ended, or nothing opened it in time: the page goes on from where it is.
    void StreamEnded();
    // The page's process has ended: actions wait for the page to be loaded again.
    void PageLost();
    // There is no page to show (a graphic that cannot be shown, for `why`): every action that waits or
    // comes, and the load, is refused.
    void RefuseAll(std::string why);

    void OnLoadStart(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame) override;
    void OnLoadEnd(const engine::RefPtr<engine::Browser>& browser,
                   const engine::RefPtr<engine::Frame>& frame) override;
    void OnLoadError(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;

    // An offline run's page time has reached `pageTimeUs`: the timed actions due by then are taken, in
    // the order they came, and the loaded document is told its time. Without an offline run, timed
    // actions are taken as they come.
    //
    // An action the page kind schedules itself (a non-real-time graphic) is handed to it at once, with a
    // page time: its own while that is still ahead of the page (or no picture has been made yet), else
    // the next picture's, the first it can still be seen in, as on a plain page; one without a time
    // before the first picture gets the first picture's.
    void OnPageTime(const engine::RefPtr<engine::Browser>& browser, std::int64_t pageTimeUs,
                    const engine::PictureHold& hold) override;
    void SetOffline(std::optional<frame::OfflineRun> run) { m_offline = run; }

    std::size_t Waiting() const { return m_waiting.size(); }
    const frame::TitleHistory& History() const { return m_history; }

private:
    bool Ready() const { return m_loaded && m_begun && !m_holding; }
    // Holds a reload (and what comes after it) until the answers the document owes have come, or
    // kReloadWaitMs have gone.
    void Hold();
    void Release(std::uint64_t hold);
    // A document has gone: what it owed is failed with `why`, and the next one starts from scratch.
    void DocumentGone(std::string_view why);
    // Restores the loaded document and carries out what waits, once both the load and begin are there.
    void CarryWaiting();
    void Carry(const Action& action);
    void Refuse(const Action& action, const std::string& why);

    std::unique_ptr<PageKind> m_kind;
    std::shared_ptr<AwaitedAnswers> m_answers;
    std::weak_ptr<engine::Browser> m_browser;
    bool m_loaded = false;
    bool m_begun;
    bool m_restored = false;    // the loaded document has been brought back to the history
    bool m_dropping = false;    // the waiting line is full and this has been said
    bool m_holding = false;     // a reload waits for answers, and what comes after it with it
    bool m_reloadNow = false;   // the wait is over: the reload goes ahead, whatever is still owed
    std::uint64_t m_holds = 0;  // each hold's number, so that a late timer releases no later hold
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // tells what outlives the runner it is gone
    std::string m_loadFailure;                                // of the document loading or loaded
    std::uint64_t m_owedLoad = 0;  // begin's load, until a document has answered it
    std::string m_refusal;         // not empty: there is no page, and everything is refused
    std::deque<Action> m_waiting;
    // The page time a scheduled action is given (see OnPageTime).
    std::int64_t ScheduledTime(const Action& action) const;

    std::optional<frame::OfflineRun> m_offline;
    std::int64_t m_pageTimeUs = -1;  // the page time last reached; -1: none yet
    std::deque<Action> m_timed;      // due later, by page time, then in the order they came
    frame::TitleHistory m_history;
};

}  // namespace renderer
