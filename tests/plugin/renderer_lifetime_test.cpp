// Killing a server ends the renderer it started, with the fake renderer.

#include "tests/support/server_kill.h"

namespace {

TEST(RendererLifetime, KillingTheServerEndsItsRenderer) {
    testing_support::ExpectKillingTheServerEndsItsRenderer(FAKE_RENDERER_PATH, "fake:paints=1,stay");
}

}  // namespace
