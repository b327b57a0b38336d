#include "renderer/shell/awaited_answers.h"

#include "renderer/shell/action_answers.h"
#include "renderer/shell/answer_mark.h"

namespace renderer {

std::string AwaitedAnswers::Await(std::uint64_t id, std::string_view verb) {
    return Keep({0, id, std::string(verb), false, {}});
}

std::string AwaitedAnswers::AwaitDisposal() {
    return Keep({0, 0, "dispose", true, {}});
}

std::string AwaitedAnswers::AwaitOwn(std::string_view verb, Told told) {
    return Keep({0, 0, std::string(verb), false, std::move(told)});
}

std::string AwaitedAnswers::Keep(Awaited awaited) {
    if (m_bySecret.size() >= kMaxAwaited) {
        const auto oldest = m_secretByOrder.begin();
        const auto found = m_bySecret.find(oldest->second);
        const Awaited givenUp = std::move(found->second);
        m_bySecret.erase(found);
        m_secretByOrder.erase(oldest);
        std::string why = "the page had not answered it when ";
        why += std::to_string(kMaxAwaited);
        why += " later ones were awaited";
        GiveUp(givenUp, why);
    }
    std::string secret = NewSecret();
    awaited.order = m_nextOrder++;
    m_secretByOrder.emplace(awaited.order, secret);
    m_bySecret.emplace(secret, std::move(awaited));
    return secret;
}

bool AwaitedAnswers::Take(std::string_view message) {
    const std::optional<Mark> mark = ReadMark(message);
    if (!mark) return false;
    const auto found = m_bySecret.find(mark->secret);
    if (found == m_bySecret.end()) return false;
    const Awaited awaited = std::move(found->second);
    m_secretByOrder.erase(awaited.order);
    m_bySecret.erase(found);
    Settle(awaited, mark->body);
    if (m_settled) m_settled();
    return true;
}

void AwaitedAnswers::Abandon(std::string_view why) {
    // Taken out first: an answer may lead to new secrets.
    std::map<std::uint64_t, std::string> order = std::move(m_secretByOrder);
    std::map<std::string, Awaited, std::less<>> kept = std::move(m_bySecret);
    m_secretByOrder.clear();
    m_bySecret.clear();
    for (const auto& [_, secret] : order) GiveUp(kept.at(secret), why);
    if (!order.empty() && m_settled) m_settled();
}

void AwaitedAnswers::GiveUpOn(std::string_view secret, std::string_view why) {
    const auto found = m_bySecret.find(secret);
    if (found == m_bySecret.end()) return;
    const Awaited awaited = std::move(found->second);
    m_secretByOrder.erase(awaited.order);
    m_bySecret.erase(found);
    GiveUp(awaited, why);
    if (m_settled) m_settled();
}

void AwaitedAnswers::Settle(const Awaited& awaited, std::string_view body) {
    frame::ActionAnswer answer = AnswerOfMark(awaited.id, awaited.verb, body);
    if (awaited.told) {
        awaited.told(answer);
        return;
    }
    if (!awaited.disposal) {
        Answer(answer);
        return;
    }
    // The graphic is out of the document whatever its dispose() did.
    if (answer.status != frame::AnswerStatus::Done) ReportPageLine("dispose failed: " + answer.statusMessage);
    AnswerDisposed();
}

void AwaitedAnswers::GiveUp(const Awaited& awaited, std::string_view why) {
    if (awaited.told) {
        awaited.told(frame::MakeAnswer(0, awaited.verb, frame::AnswerStatus::Failed, std::string(why)));
        return;
    }
    if (awaited.disposal) {
        AnswerDisposed();
        return;
    }
    // A replay cut short with its document is nothing to tell.
    if (awaited.id == 0) return;
    Answer(frame::MakeAnswer(awaited.id, awaited.verb, frame::AnswerStatus::Failed, std::string(why)));
}

}  // namespace renderer
