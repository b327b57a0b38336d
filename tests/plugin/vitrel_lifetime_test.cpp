// Killing a server ends the real renderer it started, and the renderer's helper processes with it.

#include <string>

#include "tests/support/server_kill.h"

namespace {

TEST(VitrelLifetime, KillingTheServerEndsTheRendererAndItsHelpers) {
    testing_support::ExpectKillingTheServerEndsItsRenderer(VITREL_PATH,
                                                           std::string(TEST_PAGES_DIR) + "/blocks.html");
}

}  // namespace
