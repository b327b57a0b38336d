#pragma once

// A renderer never outlives the host that holds its element: titlehost with the element in its own
// process, killed once the page is on air, takes the renderer and the renderer's helpers with it. The
// same case for the fake renderer and for the real one.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/renderer_seen.h"
#include "tests/support/titlehost_runner.h"

namespace testing_support {

inline void ExpectKillingTheHostEndsItsRenderer(const std::string& page) {
    Titlehost run({page, "--in-process", "--size", "64x48", "-q"});
    const auto renderer = WaitForRenderer(run.Pid());
    ASSERT_TRUE(renderer) << run.Err();
    // On air: the element lets the region's names go at the first picture.
    ASSERT_TRUE(RegionNamesGone(*renderer)) << "no picture arrived: " << run.Err();
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(RendererEnded(*renderer));
}

}  // namespace testing_support
