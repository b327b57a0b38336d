#pragma once

// The answers an element has had, for its host: the last ones kept (GetAnswers) and how many there were
// of each kind since the element was made (GetResults). Thread-safe.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/action_answer.h"

namespace plugin::link {

class AnswerRecord {
public:
    explicit AnswerRecord(std::size_t kept) : m_kept(kept) {}

    void Add(const frame::ActionAnswer& answer);
    // The kept answers whose ids are above `after`, oldest first.
    std::vector<frame::ActionAnswer> After(std::uint64_t after) const;
    std::uint64_t Done() const;
    // Failed, refused and lost.
    std::uint64_t NotDone() const;

private:
    const std::size_t m_kept;
    mutable std::mutex m_mutex;
    std::deque<frame::ActionAnswer> m_answers;
    std::uint64_t m_done = 0;
    std::uint64_t m_notDone = 0;
};

}  // namespace plugin::link
