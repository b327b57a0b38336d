#pragma once

// The action messages the fake renderer records while a test lives: the renderer is the fake one, and
// every message it reads on its standard input is a line of JSON in a file of the test's.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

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

private:
    std::filesystem::path m_file;
};

}  // namespace testing_support
