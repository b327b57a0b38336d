// The host's pictures where the element wrote them, in the host's process and through the server: a
// picture that is still held when the next ones come is not written over, and the next ones are whole.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "host/source/element_source.h"
#include "tests/support/apartment.h"
#include "tests/support/local_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/view_picture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 64, kHeight = 40;

bool WaitFor(host::PictureSource& source, std::uint64_t announced) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (source.Announced() < announced)
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            std::this_thread::sleep_for(2ms);
    return true;
}

// Whole and one of the fake renderer's two colours.
bool Whole(const host::Picture& picture) {
    std::uint32_t colour = 0;
    std::memcpy(&colour, picture.Data(), 4);
    if (colour != testing_support::kAlternateColours[0] && colour != testing_support::kAlternateColours[1])
        return false;
    for (int k = 1; k < picture.width * picture.height; ++k)
        if (std::memcmp(picture.Data() + 4 * k, &colour, 4) != 0) return false;
    return true;
}

class ElementPictures : public testing::TestWithParam<bool> {};

TEST_P(ElementPictures, APictureHeldPastTheNextPullsIsNotWrittenOver) {
    const testing_support::Apartment apartment;
    const bool inProcess = GetParam();
    std::optional<testing_support::ScopedLocalServer> server;
    if (!inProcess) server.emplace();
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    host::ElementSettings settings;
    settings.task = "fake:alternate";
    settings.geometry = frame::FrameGeometry{kWidth, kHeight, 0, 0, 0, 0};
    settings.filters = false;
    settings.rate = host::FrameRate{50, 1};
    settings.inProcess = inProcess;
    settings.showReport = [](const std::string&) {};
    const std::unique_ptr<host::PictureSource> source = host::StartElementSource(settings);

    // The launch's empty picture comes first: hold one the renderer painted.
    std::shared_ptr<const host::Picture> held;
    for (std::uint64_t announced = 1; !held || !Whole(*held); ++announced) {
        ASSERT_TRUE(WaitFor(*source, announced)) << "no picture of the renderer's";
        held = source->Share();
    }
    const std::vector<std::uint8_t> as(held->Data(), held->Data() + kWidth * kHeight * 4);

    // The renderer goes on alternating: several pictures later, each in other memory and whole.
    for (std::uint64_t announced = source->Announced() + 1, pulled = 0; pulled < 6; ++announced, ++pulled) {
        ASSERT_TRUE(WaitFor(*source, announced));
        const std::shared_ptr<const host::Picture> latest = source->Share();
        ASSERT_TRUE(latest);
        EXPECT_NE(latest->Data(), held->Data()) << "pulled into the memory of a picture still held";
        EXPECT_TRUE(Whole(*latest));
    }
    EXPECT_EQ(std::memcmp(held->Data(), as.data(), as.size()), 0) << "a held picture was written over";
}

INSTANTIATE_TEST_SUITE_P(Hosts, ElementPictures, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InProcess" : "ThroughTheServer"; });

}  // namespace
