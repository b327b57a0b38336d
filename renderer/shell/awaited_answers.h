#pragma once

// The answers the page owes the renderer: each script of ours that carries out an action, a replay or a
// disposal is given a secret of its own (see answer_mark.h), which is kept here with what the script was
// for until its mark comes, and used once. A console message that is not the mark of a secret kept here is
// no answer. What a document owed when it is gone is answered here too, so every action the element asked
// for is answered once, whatever the page does.
//
// Not thread-safe: the engine's UI thread alone uses it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/action_answer.h"

namespace renderer {

class AwaitedAnswers {
public:
    // The secrets kept at most: a new one beyond it gives up on the oldest, answered as failed.
    static constexpr std::size_t kMaxAwaited = 4096;

    // The secret for the script that carries out action `id` (0: a replay, which nobody is answered for) of
    // `verb`.
    std::string Await(std::uint64_t id, std::string_view verb);
    // The secret for the script that disposes of the page; its mark says the page has been disposed of.
    std::string AwaitDisposal();
    // The secret for a script of the renderer's own (`verb` names it): its outcome, or its failure when it
    // is given up on or abandoned, goes to `told` instead of the element. `told` is dropped once called.
    using Told = std::function<void(const frame::ActionAnswer& answer)>;
    std::string AwaitOwn(std::string_view verb, Told told);

    // Answers the console message `message` when it is the mark of a kept secret, which is then used up;
    // false for every other message.
    bool Take(std::string_view message);
    // The document is gone: what it still owed is answered as failed, with `why`.
    void Abandon(std::string_view why);
    // The script of `secret` has had its time: when it has not answered yet, its action is answered as
    // failed with `why` (a page that took our console away cannot keep an action unanswered).
    void GiveUpOn(std::string_view secret, std::string_view why);

    std::size_t Size() const { return m_bySecret.size(); }
    // `settled` is told after each secret that is used up, given up on or abandoned.
    void OnSettled(std::function<void()> settled) { m_settled = std::move(settled); }

private:
    struct Awaited {
        std::uint64_t order = 0;
        std::uint64_t id = 0;
        std::string verb;
        bool disposal = false;
        Told told;
    };

    std::string Keep(Awaited awaited);
    static void Settle(const Awaited& awaited, std::string_view body);
    static void GiveUp(const Awaited& awaited, std::string_view why);

    std::function<void()> m_settled;
    std::uint64_t m_nextOrder = 0;
    std::map<std::string, Awaited, std::less<>> m_bySecret;
    std::map<std::uint64_t, std::string> m_secretByOrder;  // oldest first
};

}  // namespace renderer
