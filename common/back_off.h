#pragma once

// When to try again after something that was started has ended or failed: the renderer the element starts,
// the page the renderer loads, the element a host makes in its server. One rule for all of them: after a
// steady run the next try comes after the rule's first pause; each further end in a row waits `then`,
// doubled for each end after that, up to `longest`, so that what cannot live is not tried in a tight loop;
// a run of `steady` ends the row. In a row each kind of end (an exit code, a signal, a reason) is to be said
// once.

#include <chrono>
#include <string>
#include <vector>

namespace frame {

struct BackOffRule {
    std::chrono::milliseconds first;    // after a steady run
    std::chrono::milliseconds then;     // after the second end in a row; doubles from there
    std::chrono::milliseconds longest;  // no pause is longer
    std::chrono::milliseconds steady;   // a run this long ends the row
};

// A renderer, or an element in a server, started again.
inline constexpr BackOffRule kRestartRule{std::chrono::milliseconds(250), std::chrono::milliseconds(500),
                                          std::chrono::seconds(30), std::chrono::seconds(30)};
// A page loaded again: at once after a steady run, then 1 s, doubling.
inline constexpr BackOffRule kReloadRule{std::chrono::milliseconds(0), std::chrono::seconds(1),
                                         std::chrono::seconds(30), std::chrono::seconds(60)};
// A page that sends itself elsewhere or loads itself again: at the reload's pace, but a page that stays a
// second ends the row, so that a page that moves on by itself every few seconds is never held.
inline constexpr BackOffRule kSelfLoadRule{kReloadRule.first, kReloadRule.then, kReloadRule.longest,
                                           std::chrono::seconds(1)};

class BackOff {
public:
    using Clock = std::chrono::steady_clock;

    struct Decision {
        std::chrono::milliseconds pause;  // until the next try
        bool report;                      // the first end of its kind in this row
    };

    explicit BackOff(const BackOffRule& rule) : m_rule(rule) {}

    // It was started (again).
    void Started(Clock::time_point now) { m_started = now; }
    // It ended, or failed to start, in the way `kind` names.
    Decision Ended(const std::string& kind, Clock::time_point now);
    // The pause an end now would be given, without counting it.
    std::chrono::milliseconds NextPause(Clock::time_point now) const;

    const BackOffRule& Rule() const { return m_rule; }

private:
    BackOffRule m_rule;
    Clock::time_point m_started{};
    int m_endsInARow = 0;
    std::vector<std::string> m_reported;
};

}  // namespace frame
