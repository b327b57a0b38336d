// Killing a server ends the renderer it started and leaves no name, with the fake renderer.

#include "tests/support/server_kill.h"

namespace {

TEST(RendererLifetime, KillingTheServerEndsItsRendererAndLeavesNoName) {
    testing_support::ExpectKillingTheServerLeavesNothing(FAKE_RENDERER_PATH, "fake:paints=1,stay");
}

}  // namespace
