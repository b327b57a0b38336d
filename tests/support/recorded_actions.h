#pragma once

// The action messages the fake renderer records while a test lives: the renderer is the fake one, and
// every message it reads on its standard input is a line of JSON in a file of the test's.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/page_action.h"

namespace frame {

// For the tests' messages: an action as the renderer reads it.
inline void PrintTo(const PageAction& action, std::ostream* out) {
    *out << ActionMessage(action).dump();
}

}  // namespace frame

namespace testing_support {

// The action an operator's line holds, as the test expects it.
inline frame::PageAction ActionOf(std::string_view line) {
    return std::get<frame::PageAction>(frame::ParseActionLine(line));
}

class RecordedActions {
public:
    RecordedActions()
        : m_file(std::filesystem::temp_directory_path() / ("recorded-actions-" + std::to_string(getpid()))) {
        std::filesystem::remove(m_file);
        setenv("QUENVAR_RENDERER", FAKE_RENDERER_PATH, 1);
        setenv("FAKE_RENDERER_ACTIONS", m_file.c_str(), 1);
    }
    ~RecordedActions() {
        unsetenv("FAKE_RENDERER_ACTIONS");
        unsetenv("QUENVAR_RENDERER");
        std::filesystem::remove(m_file);
    }
    RecordedActions(const RecordedActions&) = delete;
    RecordedActions& operator=(const RecordedActions&) = delete;

    // The messages of these kinds ("update", "call", ...) in the order they came; the element's messages
    // of other kinds are left out.
    std::vector<nlohmann::json> Of(const std::set<std::string>& kinds) const {
        std::vector<nlohmann::json> actions;
        std::ifstream in(m_file);
        for (std::string line; std::getline(in, line);) {
            nlohmann::json action = nlohmann::json::parse(line, nullptr, false);
            if (action.is_object() && kinds.contains(action.value("action", "")))
                actions.push_back(std::move(action));
        }
        return actions;
    }

    // The same as the actions they carry, without the element's ids; a message that carries none is left
    // out.
    std::vector<frame::PageAction> Actions(const std::set<std::string>& kinds) const {
        std::vector<frame::PageAction> actions;
        for (const nlohmann::json& message : Of(kinds)) {
            std::variant<frame::PageAction, std::string> action = frame::ActionFromMessage(message);
            if (frame::PageAction* carried = std::get_if<frame::PageAction>(&action))
                actions.push_back(std::move(*carried));
        }
        return actions;
    }

private:
    std::filesystem::path m_file;
};

}  // namespace testing_support
