#pragma once

// The engine's view of a process command line: "--name" or "--name=value" switches.

#include <string>
#include <string_view>
#include <vector>

#include "renderer/engine/types.h"

namespace engine {

class CommandLine {
public:
    static RefPtr<CommandLine> CreateCommandLine();
    // The command line the engine was initialised with (empty before that).
    static RefPtr<CommandLine> GetGlobalCommandLine();
    static void SetGlobalCommandLine(RefPtr<CommandLine> commandLine);

    void InitFromArgv(std::vector<std::string> arguments);
    // Splits a whole command-line text as the Windows shell does.
    void InitFromString(std::string_view commandLine);

    bool HasSwitch(std::string_view name) const;
    std::string GetSwitchValue(std::string_view name) const;
    const std::vector<std::string>& GetArgv() const { return m_arguments; }

private:
    const std::string* FindSwitch(std::string_view name) const;
    std::vector<std::string> m_arguments;
};

}  // namespace engine
