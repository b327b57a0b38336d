#pragma once

// The renderer's answers to the element, on the socket its actions come on: the result of each action,
// the lines the element is to report for the page, and that the page has been disposed of. Without such a
// socket (a renderer started by hand) lines go to standard error and results nowhere. Answers are never
// waited for: one that does not fit the socket now is dropped.

#include <string_view>

namespace renderer {

// The socket answers go to from now on; -1: none.
void SetAnswerSocket(int socket);

void AnswerDone(std::string_view action);
// Counted as a failure, with its line "action ACTION failed: MESSAGE".
void AnswerFailed(std::string_view action, std::string_view message);
// A line for the element to report, about the page as a whole.
void AnswerLine(std::string_view line);
void AnswerDisposed();

}  // namespace renderer
