#pragma once

// The page's console as far as the renderer reads it: a message that is the mark of an answer the page
// owes (see awaited_answers.h) is taken as that answer and kept from the engine's log; every other message,
// whatever it says, is the page's own and left to the engine, which need not even read those that do not
// start as a mark.

#include <memory>

#include "renderer/engine/client.h"
#include "renderer/shell/answer_mark.h"
#include "renderer/shell/awaited_answers.h"

namespace renderer {

class ConsoleAnswers : public engine::DisplayHandler {
public:
    explicit ConsoleAnswers(std::shared_ptr<AwaitedAnswers> answers) : m_answers(std::move(answers)) {}

    bool OnConsoleMessage(const engine::RefPtr<engine::Browser>&, engine::ConsoleLevel,
                          const std::string& message) override {
        return m_answers->Take(message);
    }
    std::string_view TakenConsolePrefix() const override { return kAnswerMark; }
    std::string_view ConsolePassKey() const override { return AnswerPassKey(); }

private:
    std::shared_ptr<AwaitedAnswers> m_answers;
};

}  // namespace renderer
