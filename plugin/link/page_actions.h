#pragma once

// The actions a host asks of the page (update, play, stop, a call of one of its functions...), on their
// way to the renderer: checked, made into messages, kept in order while no renderer reads them, and
// written to the renderer's standard input without ever waiting for it. A message is a 4-byte
// little-endian length, then the action as one JSON object in UTF-8; texts travel as JSON strings, never
// as script.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace plugin::link {

// The most one text of an action may hold, in UTF-8 bytes.
inline constexpr std::size_t kMaxActionText = std::size_t{1} << 20;

// A path of plain JavaScript identifiers joined by dots ("update", "titles.lower.show").
bool IsIdentifierPath(std::string_view name);
// Whether `text` is one JSON value.
bool IsJson(std::string_view text);
// Whether `text` is UTF-8 that a JSON string can carry.
bool IsCarriableText(std::string_view text);

std::string ActionMessage(const nlohmann::json& action);

// What the page said of the actions it carried out.
struct ActionResults {
    std::uint32_t done = 0;
    std::uint32_t failed = 0;
};

class ActionQueue {
public:
    static constexpr std::size_t kMaxWaiting = 1024;

    // False when kMaxWaiting messages wait already.
    bool Push(std::string message);
    // Writes what the renderer's input takes now, in order; false when its reader has gone.
    bool Flush(int input);
    // A new renderer reads from the start of the first message that waits, even one written in part to
    // the renderer before it.
    void Restart();
    // Drops every message that waits (a new task).
    void Clear();
    std::size_t Waiting() const;

    // The data a graphic's load() gets; empty: none.
    void SetData(std::string json);
    ActionResults Results() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_messages;
    std::size_t m_written = 0;  // of the first message
    std::string m_data;
    ActionResults m_results;
};

}  // namespace plugin::link
