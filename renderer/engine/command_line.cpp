/*
 * Keeps a process's arguments as a list, filled from argv or from one text, and looks switches up
 * in it. One shared instance, replaced and fetched under a lock, stands for the process.
 */
#include "renderer/engine/command_line.h"

#include <mutex>

#include "common/renderer_command_line.h"

namespace engine {

namespace {
std::mutex g_globalLock;
RefPtr<CommandLine>& GlobalCommandLine() {
    static RefPtr<CommandLine> global = CommandLine::CreateCommandLine();
    return global;
}
}  // namespace

RefPtr<CommandLine> CommandLine::CreateCommandLine() {
    return std::make_shared<CommandLine>();
}

RefPtr<CommandLine> CommandLine::GetGlobalCommandLine() {
    std::lock_guard lock(g_globalLock);
    return GlobalCommandLine();
}

void CommandLine::SetGlobalCommandLine(RefPtr<CommandLine> commandLine) {
    std::lock_guard lock(g_globalLock);
    // Null installs an empty command line, so the getter still has an object to return.
    GlobalCommandLine() = commandLine ? std::move(commandLine) : CreateCommandLine();
}

void CommandLine::InitFromArgv(std::vector<std::string> arguments) {
    m_arguments = std::move(arguments);
}

void CommandLine::InitFromString(std::string_view commandLine) {
    m_arguments = frame::SplitCommandLine(commandLine);
}

// The result points into m_arguments, so a later Init call invalidates it.
const std::string* CommandLine::FindSwitch(std::string_view name) const {
    // Entry 0 is the program, not a switch.
    for (std::size_t k = 1; k < m_arguments.size(); ++k) {
        std::string_view argument = m_arguments[k];
        if (argument == "--") break;  // everything after it is a plain argument
        if (!argument.starts_with("--")) continue;
        argument.remove_prefix(2);
        // The name must fill the argument or be followed by =, so url matches --url and --url=x
        // but not --urls.
        if (argument.starts_with(name) && (argument.size() == name.size() || argument[name.size()] == '='))
            return &m_arguments[k];
    }
    return nullptr;
}

bool CommandLine::HasSwitch(std::string_view name) const {
    return FindSwitch(name) != nullptr;
}

std::string CommandLine::GetSwitchValue(std::string_view name) const {
    return frame::SwitchValue(m_arguments, name);
}

}  // namespace engine
