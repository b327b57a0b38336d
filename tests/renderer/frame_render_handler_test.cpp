/*
 * Feeds pictures to the render handler and checks which bytes of the frame region change, when the
 * ready flag goes up and which scripts reach the browser. A region here is a zeroed buffer with a
 * header in front and guard bytes behind, so both a stray write and a missing one can be seen.
 * Each test fills in the header, builds a handler on the buffer and calls OnPaint directly, in
 * place of an engine. The pending-autoplay flag is shared by the whole process, so it is reset
 * before each test.
 */
#include "renderer/output/frame_render_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/frame_region.h"
#include "renderer/engine/fake/fake_browser.h"
#include "tests/support/frame_lock_holder.h"
#include "tests/support/view_picture.h"

namespace {

using engine::PaintElementType;
using frame::FrameGeometry;
using renderer::FrameRenderHandler;
using testing_support::MakeViewPicture;
using testing_support::ReadPixel;
using testing_support::ViewPixel;

// Differs from the zeros that fill the rest of the buffer, so the guard can be told from untouched
// pixels.
constexpr unsigned char kGuard = 0xEE;
constexpr std::size_t kGuardBytes = 64;

// A region in ordinary memory with guard bytes behind the mapped length.
class Region {
public:
    explicit Region(const FrameGeometry& g) : Region(g, static_cast<std::size_t>(frame::RegionSize(g))) {}
    // The buffer is at least as long as a header, even when the mapped length given to the handler
    // is shorter, so the header can be written in full. The guard starts at the mapped length.
    Region(const FrameGeometry& g, std::size_t mappedLength)
        : m_bytes(std::max(mappedLength, frame::kHeaderSize) + kGuardBytes, 0), m_mappedLength(mappedLength) {
        frame::WriteHeader(Header(), g);
        // Must follow the header: with a mapping shorter than the header, writing the header last
        // would overwrite the start of the guard.
        std::memset(m_bytes.data() + m_mappedLength, kGuard, m_bytes.size() - m_mappedLength);
    }

    frame::FrameHeader& Header() { return *reinterpret_cast<frame::FrameHeader*>(m_bytes.data()); }
    unsigned char* Data() { return m_bytes.data(); }
    std::size_t MappedLength() const { return m_mappedLength; }
    // Rows count in memory order, so row 0 is the lowest line of the picture. With a width of 4,
    // row 1 column 2 lies (1 * 4 + 2) * 4 = 24 bytes behind the header. The width comes from the
    // header, so it follows a header that was rewritten.
    std::uint32_t Row(int row, int column) {
        const int w = Header().width;
        return ReadPixel(m_bytes.data() + frame::kHeaderSize +
                         (static_cast<std::size_t>(row) * w + column) * 4);
    }
    bool GuardIntact() const {
        for (std::size_t k = m_mappedLength; k < m_bytes.size(); ++k)
            if (m_bytes[k] != kGuard) return false;
        return true;
    }
    // Relies on the buffer starting as zeros, so a paint under test must hold pixels that are not
    // zero for a write to show.
    bool PixelsUntouched() const {
        for (std::size_t k = frame::kHeaderSize; k < m_mappedLength; ++k)
            if (m_bytes[k] != 0) return false;
        return true;
    }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_mappedLength;
};

class FrameRenderHandlerTest : public ::testing::Test {
protected:
    // Without this, a test that ends with the flag still set would make the next test's first
    // paint run the video script.
    void SetUp() override { renderer::AutoplayPending() = false; }

    void Paint(FrameRenderHandler& handler, int width, int height,
               PaintElementType type = PaintElementType::View) {
        const auto picture = MakeViewPicture(width, height);
        handler.OnPaint(m_browser, type, {}, picture.data(), width, height);
    }

    // googletest builds a new fixture for each test, so the recorded scripts and invalidations
    // start empty.
    std::shared_ptr<engine::fake::FakeBrowser> m_browser = std::make_shared<engine::fake::FakeBrowser>();
};

TEST_F(FrameRenderHandlerTest, CropsAndTurnsThePictureBottomUp) {
    struct Case {
        FrameGeometry g;
    };
    const FrameGeometry cases[] = {
        {720, 576, 10, 20, 30, 40}, {720, 576, 0, 0, 0, 0}, {320, 1, 5, 6, 7, 8},
        {1, 1, 0, 0, 0, 0},         {3, 4, 0, 9, 0, 2},
    };
    for (const FrameGeometry& g : cases) {
        SCOPED_TRACE(::testing::Message() << g.width << "x" << g.height << " crops " << g.topCrop << ","
                                          << g.bottomCrop << "," << g.leftCrop << "," << g.rightCrop);
        Region region(g);
        FrameRenderHandler handler(region.Data(), region.MappedLength());

        engine::Rect view;
        // The view is the picture plus its crops: the first case asks for 720 + 30 + 40 = 790 by
        // 576 + 10 + 20 = 606. The paint below uses the size returned here, as an engine would.
        handler.GetViewRect(m_browser, view);
        EXPECT_EQ(view, (engine::Rect{0, 0, g.ViewWidth(), g.ViewHeight()}));

        Paint(handler, view.width, view.height);
        EXPECT_EQ(region.Header().frameReady, 1);
        // Region row i holds view line T + H - 1 - i from column L.
        for (int i = 0; i < g.height; ++i)
            for (int x = 0; x < g.width; ++x)
                ASSERT_EQ(region.Row(i, x), ViewPixel(g.leftCrop + x, g.topCrop + g.height - 1 - i))
                    << "row " << i << " column " << x;
        EXPECT_TRUE(region.GuardIntact());
    }
}

TEST_F(FrameRenderHandlerTest, The720x576CaseFromTheProtocol) {
    Region region({720, 576, 10, 20, 30, 40});
    FrameRenderHandler handler(region.Data(), region.MappedLength());
    Paint(handler, 790, 606);
    // The lowest line kept is 10 + 576 - 1 = 585, and the left crop puts the first column at 30.
    // These numbers are written out so that a mistake shared by the formulas of the test above
    // would still show.
    EXPECT_EQ(region.Row(0, 0), ViewPixel(30, 585));
    EXPECT_EQ(region.Row(1, 0), ViewPixel(30, 584));
    EXPECT_EQ(region.Row(575, 0), ViewPixel(30, 10));
}

TEST_F(FrameRenderHandlerTest, EmptyPictureStillRaisesTheFlag) {
    for (const FrameGeometry& g :
         {FrameGeometry{0, 0}, FrameGeometry{0, 10, 1, 1, 2, 2}, FrameGeometry{10, 0}}) {
        Region region(g);
        FrameRenderHandler handler(region.Data(), region.MappedLength());
        // A paint has at least one pixel each way here, even where the view is 0 wide or high: the
        // 10x0 geometry is painted as 10x1. There is nothing to copy, yet the reader must still
        // learn that a frame came.
        Paint(handler, std::max(g.ViewWidth(), 1), std::max(g.ViewHeight(), 1));
        EXPECT_EQ(region.Header().frameReady, 1);
        EXPECT_TRUE(region.GuardIntact());
    }
}

TEST_F(FrameRenderHandlerTest, UnreadPictureIsOverwritten) {
    Region region({4, 2});
    FrameRenderHandler handler(region.Data(), region.MappedLength());
    const std::vector<std::uint32_t> first(8, 0x11111111), second(8, 0x22222222);
    handler.OnPaint(m_browser, PaintElementType::View, {}, first.data(), 4, 2);
    // The flag is still up from the first paint. The handler does not wait for a reader, so the
    // newest picture wins.
    handler.OnPaint(m_browser, PaintElementType::View, {}, second.data(), 4, 2);
    EXPECT_EQ(region.Header().frameReady, 1);
    for (int i = 0; i < 2; ++i)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(region.Row(i, x), 0x22222222u);

    // Plays the reader's part: once the flag is taken down, the next paint has to raise it again.
    frame::ClearFrameReady(region.Header());
    handler.OnPaint(m_browser, PaintElementType::View, {}, first.data(), 4, 2);
    EXPECT_EQ(region.Header().frameReady, 1);
}

TEST_F(FrameRenderHandlerTest, VideoScriptRunsOnceOnTheFirstPaint) {
    renderer::AutoplayPending() = true;
    Region region({4, 2});
    FrameRenderHandler handler(region.Data(), region.MappedLength());
    // A browser with an address of its own, because the script call is expected to carry the
    // frame's address.
    auto browser = std::make_shared<engine::fake::FakeBrowser>("http://localhost/page.html");
    const std::vector<std::uint32_t> picture(8);

    handler.OnPaint(browser, PaintElementType::View, {}, picture.data(), 4, 2);
    ASSERT_EQ(browser->MainFrame().Scripts().size(), 1u);
    const engine::fake::ScriptCall& call = browser->MainFrame().Scripts()[0];
    EXPECT_EQ(call.code, "document.querySelectorAll('video').forEach(video => { video.play(); });");
    EXPECT_EQ(call.scriptUrl, "http://localhost/page.html");
    EXPECT_EQ(call.startLine, 0);

    // Neither loading another page nor building a new handler arms the script again, because the
    // state belongs to the process and not to a page or a handler.
    browser->MainFrame().LoadURL("http://localhost/other.html");
    handler.OnPaint(browser, PaintElementType::View, {}, picture.data(), 4, 2);
    // Once per process: a second handler does not run it either.
    FrameRenderHandler another(region.Data(), region.MappedLength());
    another.OnPaint(browser, PaintElementType::View, {}, picture.data(), 4, 2);
    EXPECT_EQ(browser->MainFrame().Scripts().size(), 1u);
}

TEST_F(FrameRenderHandlerTest, NoBrowserOrNoRegionTouchesNothing) {
    renderer::AutoplayPending() = true;
    Region region({4, 2});
    const std::vector<std::uint32_t> picture(8, 0xFFFFFFFF);

    FrameRenderHandler handler(region.Data(), region.MappedLength());
    // Without a browser even a paint of the right size is dropped whole: no pixels, no flag.
    handler.OnPaint(nullptr, PaintElementType::View, {}, picture.data(), 4, 2);
    FrameRenderHandler noRegion(nullptr, 0);
    noRegion.OnPaint(m_browser, PaintElementType::View, {}, picture.data(), 4, 2);
    // Filled with other numbers first, so that the empty rectangle must come from the handler.
    engine::Rect view{1, 2, 3, 4};
    noRegion.GetViewRect(m_browser, view);
    EXPECT_EQ(view, engine::Rect{});

    EXPECT_EQ(region.Header().frameReady, 0);
    EXPECT_TRUE(region.PixelsUntouched());
    EXPECT_TRUE(m_browser->MainFrame().Scripts().empty());
    // The flag has to survive paints that were dropped; otherwise the first paint that counts
    // would no longer start the videos.
    EXPECT_TRUE(renderer::AutoplayPending());
}

// Whatever the header or the paint say, the writer reads only inside the paint and writes only inside
// the mapping; a paint it cannot place is skipped whole.
TEST_F(FrameRenderHandlerTest, SkipsPaintsItCannotPlace) {
    // The width of the view is 8 + 3 + 4 and its height 6 + 1 + 2.
    const FrameGeometry g{8, 6, 1, 2, 3, 4};  // view 15 x 9
    const std::size_t fullLength = static_cast<std::size_t>(frame::RegionSize(g));
    struct Case {
        const char* what;
        std::size_t mappedLength;
        int paintWidth, paintHeight;
        PaintElementType type;
        FrameGeometry header;
    };
    // Each case breaks one condition of a paint that would otherwise fit. The grown header matches
    // its 15x10 paint, but its extra row needs 8 * 4 = 32 bytes more than are mapped. The last
    // header asks for 65536 * 65536 * 4 bytes, which is 2 to the power of 34 and too much for a
    // 32-bit size.
    const Case cases[] = {
        {"narrower paint", fullLength, 14, 9, PaintElementType::View, g},
        {"shorter paint", fullLength, 15, 8, PaintElementType::View, g},
        {"larger paint (resize)", fullLength, 30, 18, PaintElementType::View, g},
        {"popup widget", fullLength, 15, 9, PaintElementType::Popup, g},
        {"mapping shorter than the header promises", fullLength - 1, 15, 9, PaintElementType::View, g},
        {"header grown after launch", fullLength, 15, 10, PaintElementType::View, {8, 7, 1, 2, 3, 4}},
        {"negative crop in the header", fullLength, 15, 9, PaintElementType::View, {8, 6, 1, 2, -3, 4}},
        {"negative height in the header", fullLength, 15, 9, PaintElementType::View, {8, -6, 1, 2, 3, 4}},
        {"header whose region overflows",
         fullLength,
         15,
         9,
         PaintElementType::View,
         {65536, 65536, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Region region(g, c.mappedLength);
        // The buffer keeps the length it was given for g; only the header's numbers change, so
        // header and mapping can disagree.
        frame::WriteHeader(region.Header(), c.header);
        FrameRenderHandler handler(region.Data(), region.MappedLength());
        Paint(handler, c.paintWidth, c.paintHeight, c.type);
        EXPECT_EQ(region.Header().frameReady, 0);
        EXPECT_TRUE(region.PixelsUntouched());
        EXPECT_TRUE(region.GuardIntact());
    }

    // A mapping too short even for the header is no region at all.
    Region tiny({0, 0}, 39);
    FrameRenderHandler handler(tiny.Data(), 39);
    // An empty picture raises the flag when the mapping is long enough, as tested above. The flag
    // staying down therefore comes from the mapped length alone.
    Paint(handler, 0, 0);
    EXPECT_EQ(tiny.Header().frameReady, 0);
}

// A paint that cannot take the frame lock within the wait is not written over the reader's copy, and not
// lost either: the view is asked for again, and the paint that answers is written.
TEST_F(FrameRenderHandlerTest, PaintThatCannotTakeTheLockIsAskedForAgainAndWrittenThen) {
    // No crops, so the view and the picture have the same size.
    const FrameGeometry g{8, 6};
    Region region(g);
    auto lock = platform::InterprocessMutex::Create("quenvar-handler-lock-test-" + std::to_string(getpid()));
    // The handler gets the lock's address, so the lock is declared first and outlives it.
    FrameRenderHandler handler(region.Data(), region.MappedLength(), &lock);
    {
        // Holds the lock until the end of this block, standing in for a reader in the middle of
        // its copy.
        testing_support::FrameLockHolder reader(lock);
        ASSERT_TRUE(reader.Holding());
        Paint(handler, g.width, g.height);
        EXPECT_EQ(region.Header().frameReady, 0);
        EXPECT_TRUE(region.PixelsUntouched());
        // One refused paint asks for the view once.
        EXPECT_EQ(m_browser->Host().Invalidations(), 1);
    }
    // The engine's answer: the view as it stands, painted again.
    Paint(handler, g.width, g.height);
    EXPECT_EQ(region.Header().frameReady, 1);
    for (int row = 0; row < g.height; ++row)
        for (int x = 0; x < g.width; ++x)
            ASSERT_EQ(region.Row(row, x), ViewPixel(x, g.height - 1 - row)) << row;
    // The paint that succeeded must not ask again; if it did, each answer would bring on another
    // paint.
    EXPECT_EQ(m_browser->Host().Invalidations(), 1);
}

}  // namespace
