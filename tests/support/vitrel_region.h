#pragma once

// The real renderer on a frame region the test created, as the plug-in would: the region, the renderer's
// standard error, and its page processes.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/frame_region.h"
#include "common/renderer_command_line.h"
#include "platform/kernel/shared_memory.h"
#include "tests/support/processes.h"
#include "tests/support/view_picture.h"

namespace testing_support {

using namespace std::chrono_literals;

class Region {
public:
    explicit Region(const frame::FrameGeometry& g)
        : m_geometry(g),
          m_name("quenvar-vitrel-test-" + std::to_string(getpid()) + "-" + std::to_string(++s_count)),
          m_size(frame::RegionSize(g)),
          m_memory(platform::SharedMemory::Create(m_name, static_cast<std::size_t>(m_size))),
          m_view(m_memory, 0) {
        frame::WriteHeader(Header(), g);
    }
    frame::FrameHeader& Header() { return *static_cast<frame::FrameHeader*>(m_view.Data()); }
    const frame::FrameGeometry& Geometry() const { return m_geometry; }
    const std::string& Name() const { return m_name; }
    std::int32_t Size() const { return m_size; }
    std::uint32_t Pixel(int x, int y) const {
        return testing_support::ReadPixel(static_cast<const unsigned char*>(m_view.Data()) +
                                          frame::PixelOffset(m_geometry.width, m_geometry.height, x, y));
    }
    // The B, G, R, A bytes of a pixel.
    const unsigned char* PixelBytes(int x, int y) const {
        return static_cast<const unsigned char*>(m_view.Data()) +
               frame::PixelOffset(m_geometry.width, m_geometry.height, x, y);
    }
    std::uint32_t Centre() const { return Pixel(m_geometry.width / 2, m_geometry.height / 2); }
    void Fill(std::uint32_t value) {
        auto* pixels = static_cast<std::uint32_t*>(m_view.Data()) + frame::kHeaderSize / sizeof value;
        std::fill_n(pixels, static_cast<std::size_t>(m_geometry.width) * m_geometry.height, value);
    }
    bool AllPixels(std::uint32_t value) const {
        for (int y = 0; y < m_geometry.height; ++y)
            for (int x = 0; x < m_geometry.width; ++x)
                if (Pixel(x, y) != value) return false;
        return true;
    }

    // Waits for a picture and takes it; true when one arrived in time.
    bool WaitForPicture(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (frame::IsFrameReady(Header())) {
                frame::ClearFrameReady(Header());
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Takes pictures until one satisfies `shows`; true when one did in time.
    bool WaitForPicture(const std::function<bool(const Region&)>& shows, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
            if (WaitForPicture(200ms) && shows(*this)) return true;
        return false;
    }
    bool WaitForCentre(std::uint32_t value, std::chrono::milliseconds timeout) {
        return WaitForPicture([value](const Region& r) { return r.Centre() == value; }, timeout);
    }

private:
    static inline int s_count = 0;
    frame::FrameGeometry m_geometry;
    std::string m_name;
    std::int32_t m_size;
    platform::SharedMemory m_memory;
    platform::MappedView m_view;
};

inline std::vector<std::string> VitrelArguments(const std::string& commandLine) {
    std::vector<std::string> arguments = frame::SplitCommandLine(commandLine);
    arguments[0] = VITREL_PATH;
    return arguments;
}

// The plug-in's command line for `page` on `region`, with `extra` switches after it.
inline std::vector<std::string> VitrelArguments(const Region& region, const std::string& page,
                                                std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments =
        VitrelArguments(frame::BuildRendererCommandLine(region.Name(), region.Size(), page));
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// A file that takes the renderer's standard error, read back line by line.
class ErrorLog {
public:
    ErrorLog()
        : m_path(std::filesystem::temp_directory_path() / ("quenvar-vitrel-test-" + std::to_string(getpid()) +
                                                           "-" + std::to_string(++s_count) + ".log")) {}
    ~ErrorLog() { std::filesystem::remove(m_path); }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    std::string Path() const { return m_path.string(); }
    std::vector<std::string> Lines() const {
        std::ifstream file(m_path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    // The lines that hold `text`.
    std::vector<std::string> LinesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout) const {
        return testing_support::Eventually([&] { return !LinesWith(text).empty(); }, timeout);
    }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

// The engine's page processes under a renderer: the processes without children below its page zygote
// (the zygote that runs sandboxed; its twin without the zygote sandbox starts the engine's utility
// processes). Sandboxed, the page zygote forks a second zygote that the page processes come from. The
// zygotes are the renderer's children on one engine, its browser shell's on the other.
inline std::vector<pid_t> PageProcesses(pid_t renderer) {
    const auto isPageZygote = [](pid_t pid) {
        // A process that sets its own title may hold all its arguments in one, separated by blanks.
        std::vector<std::string> arguments;
        for (const std::string& text : testing_support::CommandLine(pid)) {
            std::istringstream words(text);
            for (std::string word; words >> word;) arguments.push_back(word);
        }
        bool zygote = false, unsandboxed = false;
        for (const std::string& argument : arguments) {
            zygote = zygote || argument == "--type=zygote";
            unsandboxed = unsandboxed || argument == "--no-zygote-sandbox";
        }
        return zygote && !unsandboxed;
    };
    std::vector<testing_support::ProcessInfo> all = testing_support::AllProcesses();
    std::erase_if(all, [](const testing_support::ProcessInfo& info) { return info.state == 'Z'; });
    const auto childrenOf = [&all](pid_t parent) {
        std::vector<pid_t> children;
        for (const testing_support::ProcessInfo& info : all)
            if (info.parent == parent) children.push_back(info.pid);
        return children;
    };
    std::vector<pid_t> pages;
    std::vector<pid_t> below;
    std::vector<pid_t> around = childrenOf(renderer);
    while (!around.empty() && below.empty()) {
        const pid_t pid = around.back();
        around.pop_back();
        if (isPageZygote(pid)) {
            below = childrenOf(pid);
        } else {
            const std::vector<pid_t> children = childrenOf(pid);
            around.insert(around.end(), children.begin(), children.end());
        }
    }
    while (!below.empty()) {
        const pid_t pid = below.back();
        below.pop_back();
        const std::vector<pid_t> children = childrenOf(pid);
        if (children.empty()) pages.push_back(pid);
        below.insert(below.end(), children.begin(), children.end());
    }
    return pages;
}

}  // namespace testing_support
