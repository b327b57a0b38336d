// The region crosses a process boundary: a child opens it by name and paints; the parent reads it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/frame_region.h"
#include "common/renderer_command_line.h"
#include "platform/kernel/shared_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/view_picture.h"

namespace {

using testing_support::RunToEnd;

TEST(CrossProcessPaint, ChildPaintsParentReadsBottomUp) {
    // The four crops all differ, so mixing up two of them shifts the picture and fails the
    // comparison.
    const frame::FrameGeometry g{64, 48, 3, 4, 5, 6};
    // The process id keeps test runs at the same time from opening each other's region.
    const std::string name = "quenvar-test-paint-" + std::to_string(getpid());
    const std::int32_t size = frame::RegionSize(g);
    platform::SharedMemory memory = platform::SharedMemory::Create(name, static_cast<std::size_t>(size));
    platform::MappedView view(memory, static_cast<std::size_t>(size));
    auto& header = *static_cast<frame::FrameHeader*>(view.Data());
    frame::WriteHeader(header, g);

    // The address holds a space and quotes, so building and splitting the command line must agree
    // on quoting. The program name is then replaced by the fake renderer's path.
    std::vector<std::string> arguments =
        frame::SplitCommandLine(frame::BuildRendererCommandLine(name, size, "file:///tmp/a \"page\".html"));
    arguments[0] = FAKE_RENDERER_PATH;
    ASSERT_EQ(RunToEnd(arguments), 0);

    ASSERT_TRUE(frame::IsFrameReady(header));
    const auto* bytes = static_cast<const unsigned char*>(view.Data());
    // Here y counts from the top of the picture; PixelOffset turns it into the place in the
    // bottom-up region.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            ASSERT_EQ(testing_support::ReadPixel(bytes + frame::PixelOffset(g.width, g.height, x, y)),
                      testing_support::ViewPixel(g.leftCrop + x, g.topCrop + y))
                << x << "," << y;
}

TEST(CrossProcessPaint, UnknownRegionPaintsNothing) {
    std::vector<std::string> arguments = frame::SplitCommandLine(
        frame::BuildRendererCommandLine("quenvar-test-absent-" + std::to_string(getpid()), 40, "x"));
    arguments[0] = FAKE_RENDERER_PATH;
    // The child reports a region it cannot open by exit code 3, against 0 after a paint.
    EXPECT_EQ(RunToEnd(arguments), 3);
}

}  // namespace
