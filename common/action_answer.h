#pragma once

// What became of one action the element was asked for, as the element hands it to its host: the action's
// id (the number the element gave it when it took it), its verb ("load" for the graphic's load, which the
// element asks for itself at each new task), and how it ended, in OGraf's terms: a status code (2xx: done),
// a message, and the graphic's result (a JSON text, empty for none).
//
//   done     the page carried it out (a plain page: its function returned, or its promise resolved)
//   failed   the page said no: a graphic's status that is not 2xx, a throw, a rejected promise, a missing
//            function, a time limit
//   refused  it never reached the page: the page kind has no such action (a custom action of a plain page,
//            a call of a graphic), or the graphic cannot be shown
//   lost     the renderer that had it ended before it answered; what it did to the page's state is kept
//            (the next renderer brings the page back to it)
//
// The JSON form, on the renderer's stream, in the element's report and on the wire:
//   {"id": N, "action": VERB, "status": "done", "statusCode": 200, "statusMessage": "", "result": null}

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace frame {

enum class AnswerStatus { Done, Failed, Refused, Lost };

std::string_view AnswerStatusName(AnswerStatus status);

// The status codes given when the page gave none.
inline constexpr int kDoneCode = 200;
inline constexpr int kFailedCode = 500;
inline constexpr int kRefusedCode = 400;
inline constexpr int kLostCode = 503;

// The verb of the graphic's load.
inline constexpr std::string_view kLoadVerb = "load";

// The most a result or a message may hold, in bytes: larger ones are cut (a message) or dropped (a
// result, which is then said in the message).
inline constexpr std::size_t kMaxAnswerText = std::size_t{64} << 10;

struct ActionAnswer {
    std::uint64_t id = 0;
    std::string action;
    AnswerStatus status = AnswerStatus::Done;
    int statusCode = kDoneCode;
    std::string statusMessage;
    std::string result;  // one JSON value; empty: none

    bool operator==(const ActionAnswer&) const = default;
};

// An answer of `status` with that status's own code.
ActionAnswer MakeAnswer(std::uint64_t id, std::string_view action, AnswerStatus status,
                        std::string statusMessage = {});

nlohmann::json AnswerJson(const ActionAnswer& answer);
// The answer an object holds; none when it is not one (no positive id, no known status, wrong types).
// Texts over kMaxAnswerText are bounded as said above.
std::optional<ActionAnswer> AnswerFromJson(const nlohmann::json& object);

// One line for a person: "action 7 (update) failed: status 500 (the data is wrong)"; for an action
// nobody asked for by an id (id 0), "action update failed: status 500 (...)".
std::string AnswerLine(const ActionAnswer& answer);

}  // namespace frame
