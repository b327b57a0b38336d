#include "plugin/link/answer_record.h"

namespace plugin::link {

void AnswerRecord::Add(const frame::ActionAnswer& answer) {
    std::lock_guard lock(m_mutex);
    ++(answer.status == frame::AnswerStatus::Done ? m_done : m_notDone);
    m_answers.push_back(answer);
    if (m_answers.size() > m_kept) m_answers.pop_front();
}

std::vector<frame::ActionAnswer> AnswerRecord::After(std::uint64_t after) const {
    std::lock_guard lock(m_mutex);
    std::vector<frame::ActionAnswer> found;
    // Answers come in the order the page gives them, not by id: each is looked at.
    for (const frame::ActionAnswer& answer : m_answers)
        if (answer.id > after) found.push_back(answer);
    return found;
}

std::uint64_t AnswerRecord::Done() const {
    std::lock_guard lock(m_mutex);
    return m_done;
}

std::uint64_t AnswerRecord::NotDone() const {
    std::lock_guard lock(m_mutex);
    return m_notDone;
}

}  // namespace plugin::link
