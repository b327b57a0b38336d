// The real renderer on local pages: it paints into a region the test created, as the plug-in would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/frame_region.h"
#include "common/renderer_command_line.h"
#include "platform/kernel/shared_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/view_picture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

const std::string kBlocksPage = std::string(TEST_PAGES_DIR) + "/blocks.html";

// The blocks page's colour at a view position, as B, G, R, A bytes.
std::uint32_t BlockColour(int viewX, int viewY) {
    const std::uint32_t red = (viewX / 20 * 8) & 255, green = (viewY / 20 * 8) & 255;
    return 0x80u | green << 8 | red << 16 | 0xFFu << 24;
}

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
    const std::string& Name() const { return m_name; }
    std::int32_t Size() const { return m_size; }
    std::uint32_t Pixel(int x, int y) const {
        return testing_support::ReadPixel(static_cast<const unsigned char*>(m_view.Data()) +
                                          frame::PixelOffset(m_geometry.width, m_geometry.height, x, y));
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

    // The page is drawn by script after load: wait until a picture shows the blocks, not a blank page.
    bool WaitForBlocks(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        const int x = m_geometry.width / 2, y = m_geometry.height / 2;
        while (std::chrono::steady_clock::now() < end) {
            if (WaitForPicture(200ms) &&
                Pixel(x, y) == BlockColour(m_geometry.leftCrop + x, m_geometry.topCrop + y))
                return true;
        }
        return false;
    }

private:
    static inline int s_count = 0;
    frame::FrameGeometry m_geometry;
    std::string m_name;
    std::int32_t m_size;
    platform::SharedMemory m_memory;
    platform::MappedView m_view;
};

std::vector<std::string> VitrelArguments(const std::string& commandLine) {
    std::vector<std::string> arguments = frame::SplitCommandLine(commandLine);
    arguments[0] = VITREL_PATH;
    return arguments;
}

TEST(VitrelRegion, PaintsThePageCroppedAndBottomUp) {
    const frame::FrameGeometry geometries[] = {
        {320, 240, 0, 0, 0, 0},
        {320, 240, 10, 20, 30, 40},
        {320, 240, 45, 0, 0, 65},
        {320, 240, 0, 33, 71, 0},
    };
    for (const frame::FrameGeometry& g : geometries) {
        SCOPED_TRACE(::testing::Message() << "crops " << g.topCrop << "," << g.bottomCrop << "," << g.leftCrop
                                          << "," << g.rightCrop);
        Region region(g);
        ChildProcess vitrel(
            VitrelArguments(frame::BuildRendererCommandLine(region.Name(), region.Size(), kBlocksPage)));
        ASSERT_TRUE(vitrel.Started());
        ASSERT_TRUE(region.WaitForBlocks(20s));
        // Block centres only: the page's own edges are exact, but keep clear of them anyway.
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int viewX = g.leftCrop + x, viewY = g.topCrop + y;
                if (viewX % 20 < 3 || viewX % 20 > 16 || viewY % 20 < 3 || viewY % 20 > 16) continue;
                ASSERT_EQ(region.Pixel(x, y), BlockColour(viewX, viewY)) << "picture " << x << "," << y;
            }
        EXPECT_FALSE(vitrel.WaitForExit(0ms));
    }
}

TEST(VitrelRegion, WithoutAnAddressItEndsAtOnce) {
    Region region({32, 32});
    ChildProcess vitrel({VITREL_PATH, "--autoplay-policy=no-user-gesture-required",
                         "--regionname=" + region.Name(), "--fifo-size=4136"});
    EXPECT_EQ(vitrel.WaitForExit(10s), 0);
    EXPECT_EQ(region.Header().frameReady, 0);
}

TEST(VitrelRegion, UnknownRegionLeavesItAliveAndIdle) {
    ChildProcess vitrel(VitrelArguments(frame::BuildRendererCommandLine(
        "quenvar-vitrel-test-absent-" + std::to_string(getpid()), 4136, kBlocksPage)));
    EXPECT_FALSE(vitrel.WaitForExit(3s));
}

TEST(VitrelRegion, WithoutASizeItMapsTheWholeRegion) {
    Region region({64, 48});
    ChildProcess vitrel({VITREL_PATH, "--regionname=" + region.Name(), "--url=" + kBlocksPage});
    EXPECT_TRUE(region.WaitForBlocks(20s));
}

TEST(VitrelRegion, TaskWithQuotesAndBlanksArrivesWhole) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quenvar test \"pages\" " + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path page = folder / "a \"quoted\" page \\ name.html";
    std::filesystem::copy_file(kBlocksPage, page, std::filesystem::copy_options::overwrite_existing);

    Region region({64, 48, 2, 2, 2, 2});
    ChildProcess vitrel(
        VitrelArguments(frame::BuildRendererCommandLine(region.Name(), region.Size(), page.string())));
    EXPECT_TRUE(region.WaitForBlocks(20s));
    vitrel.Kill();
    std::filesystem::remove_all(folder);
}

// The page paints green once its unmuted video plays, blue when play() was refused.
std::uint32_t WaitForAutoplayVerdict(Region& region) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        if (region.WaitForPicture(200ms)) {
            const std::uint32_t pixel = region.Pixel(2, 2);
            if (pixel == 0xFF00FF00u || pixel == 0xFF0000FFu) return pixel;
        }
    }
    return 0;
}

TEST(VitrelRegion, EngineSwitchLetsTheVideoPlayWithoutAGesture) {
    const std::string page = std::string(TEST_PAGES_DIR) + "/autoplay.html";
    {
        Region region({32, 32});
        ChildProcess vitrel(
            VitrelArguments(frame::BuildRendererCommandLine(region.Name(), region.Size(), page)));
        EXPECT_EQ(WaitForAutoplayVerdict(region), 0xFF00FF00u) << "green: playing";
    }
    {
        // Without the switch the engine's gesture rule holds and the same script is refused.
        Region region({32, 32});
        ChildProcess vitrel({VITREL_PATH, "--regionname=" + region.Name(), "--url=" + page});
        EXPECT_EQ(WaitForAutoplayVerdict(region), 0xFF0000FFu) << "blue: refused";
    }
}

}  // namespace
