// Killing a server ends the real renderer it started, the renderer's helper processes with it, and leaves
// no name.

#include <string>

#include "tests/support/server_kill.h"

namespace {

TEST(VitrelLifetime, KillingTheServerEndsTheRendererAndItsHelpersAndLeavesNoName) {
    testing_support::ExpectKillingTheServerLeavesNothing(VITREL_PATH,
                                                         std::string(TEST_PAGES_DIR) + "/blocks.html");
}

}  // namespace
