#pragma once

// The renderer a host started and the region it paints into, seen from outside through /proc and
// /dev/shm: found by its command line, and gone without a trace once the host has ended it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/processes.h"

namespace testing_support {

struct RendererSeen {
    pid_t pid = 0;
    std::string region;
};

// The live renderers of the process `holder` (the server the element lives in, or the host itself when
// it holds the element): its children that were given a region, each with it.
inline std::vector<RendererSeen> RenderersOf(pid_t holder) {
    std::vector<RendererSeen> found;
    for (const pid_t child : ChildrenOf(holder)) {
        const auto process = ReadProcess(child);
        if (!process || process->state == 'Z') continue;
        for (const std::string& argument : CommandLine(child))
            if (argument.starts_with("--regionname=")) found.push_back({child, argument.substr(13)});
    }
    return found;
}

// A renderer of the process `holder` names (0 while there is none yet), once there is one.
inline std::optional<RendererSeen> WaitForRenderer(
    const std::function<pid_t()>& holder, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::optional<RendererSeen> seen;
    Eventually(
        [&] {
            const pid_t parent = holder();
            if (parent <= 0) return false;
            if (const std::vector<RendererSeen> renderers = RenderersOf(parent); !renderers.empty())
                seen = renderers.back();
            return seen.has_value();
        },
        timeout);
    return seen;
}

inline std::optional<RendererSeen> WaitForRenderer(
    pid_t holder, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return WaitForRenderer([holder] { return holder; }, timeout);
}

// Neither the renderer nor any process of its group nor its region's names are left.
inline bool LeftNothing(const RendererSeen& renderer) {
    return Eventually(
        [&] {
            return Gone(renderer.pid) && LiveGroupMembers(renderer.pid).empty() &&
                   !std::filesystem::exists("/dev/shm/" + renderer.region) &&
                   !std::filesystem::exists("/dev/shm/" + renderer.region + ".lock");
        },
        std::chrono::seconds(20));
}

// The renderer and every process of its group have ended.
inline bool RendererEnded(const RendererSeen& renderer) {
    return Eventually([&] { return Gone(renderer.pid) && LiveGroupMembers(renderer.pid).empty(); },
                      std::chrono::seconds(20));
}

// The element takes its region's names away once the renderer has marked its first picture.
inline bool RegionNamesGone(const RendererSeen& renderer) {
    return Eventually(
        [&] {
            return !std::filesystem::exists("/dev/shm/" + renderer.region) &&
                   !std::filesystem::exists("/dev/shm/" + renderer.region + ".lock");
        },
        std::chrono::seconds(30));
}

}  // namespace testing_support
