#pragma once

// The renderer's answers to the element, on the socket its actions come on, each one framed JSON object:
//   {"answer": ANSWER}     what became of one action (ANSWER in the form of common/action_answer.h)
//   {"line": TEXT}         one of the renderer's lines (renderer/engine/renderer_lines.h), for the element to
//                          report as its own
//   {"disposed": true}     the page has been disposed of
// Without such a socket (a renderer started by hand) lines, and answers that are not done, go to standard
// error. An action that carries no id (a replay of the history, or one from a stream without ids) has
// nobody to answer: only its failure is said, as a line. Answers are never waited for: one that does not
// fit the socket now is dropped, and a line that does not goes to standard error.

#include <string_view>

#include "common/action_answer.h"

namespace renderer {

// The socket answers and the renderer's lines go to from now on; -1: none.
void SetAnswerSocket(int socket);

void Answer(const frame::ActionAnswer& answer);
// "Vitrel: " + `line` as one of the renderer's lines, outside the bound on their rate: a line that answers
// for an action, of which there are only as many as actions.
void ReportPageLine(std::string_view line);
void AnswerDisposed();

}  // namespace renderer
