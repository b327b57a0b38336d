// What the host shows of an element: its name, type, size on the grid and type picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "plugin/element/snapped_size.h"
#include "tests/support/element_host.h"

namespace {

using testing_support::ElementTest;

std::wstring Text(BSTR text) {
    std::wstring copy(com::BstrView(text));
    SysFreeString(text);
    return copy;
}

TEST_F(ElementTest, NameDefaultsToTheTypeName) {
    BSTR name = nullptr;
    ASSERT_EQ(m_title->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), L"Doz2");

    const com::UniqueBstr given = com::MakeBstr(L"Weather");
    ASSERT_EQ(m_title->put_Name(given.get()), S_OK);
    ASSERT_EQ(m_title->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), L"Weather");

    // An empty name is stored as given, and the next reading fills in the type name again.
    ASSERT_EQ(m_title->put_Name(nullptr), S_OK);
    ASSERT_EQ(m_title->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), L"Doz2");
}

TEST_F(ElementTest, TypeDescriptionFollowsTheCallingThreadNotTheElement) {
    ASSERT_EQ(Bind(kLanguageEnglishUS), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(m_title->get_TypeDescription(&text), S_OK);
    EXPECT_EQ(Text(text), L"Doz2 Viewer");
    SetThreadLocale(kLanguageRussian);
    ASSERT_EQ(m_title->get_TypeDescription(&text), S_OK);
    EXPECT_EQ(Text(text), L"Просмотр веб-страниц Doz2");
    ASSERT_EQ(m_title->get_TypeName(&text), S_OK);
    EXPECT_EQ(Text(text), L"Doz2");
}

TEST_F(ElementTest, SizeSnapsToTheGridWithAMinimum) {
    SIZE size{-1, -1};
    ASSERT_EQ(m_title->get_Size(&size), S_OK);
    EXPECT_EQ(size, (SIZE{0, 0}));  // a fresh element has no size yet, not the minimum

    struct Case {
        SIZE grid;  // as the host gives it
        SIZE request;
        SIZE stored;
    };
    const Case cases[] = {
        {{2, 2}, {721, 403}, {722, 404}},
        {{2, 2}, {3, 3}, {8, 20}},
        {{10, 10}, {723, 404}, {720, 400}},
        {{10, 10}, {725, -15}, {730, 20}},  // halves away from zero; then the minimum
        {{1, 1}, {721, 403}, {721, 403}},   // the grid becomes (0, 0): no snapping
        {{1, 1}, {3, 3}, {8, 20}},
        {{7, -3}, {9, 41}, {12, 40}},  // stored as (6, -2): 9 -> 12 and 41
                                       // -> 40 (on 7 and -3: 8, 39)
        {{4, 0}, {721, 403}, {721, 403}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_title->put_Grid(c.grid), S_OK);
        ASSERT_EQ(m_title->put_Size(c.request), S_OK);
        ASSERT_EQ(m_title->get_Size(&size), S_OK);
        EXPECT_EQ(size, c.stored) << c.grid.cx << "," << c.grid.cy << " " << c.request.cx << ","
                                  << c.request.cy;
    }
}

TEST(SnapToGrid, SizesAtTheEdgeOfTheRangeStayInIt) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    EXPECT_EQ(element::SnapToGrid({kMax, kMax}, {2, 2}), (SIZE{kMax - 1, kMax - 1}));
    EXPECT_EQ(element::SnapToGrid({kMax, kMax}, {10, 6}), (SIZE{kMax - 7, kMax - 1}));
}

TEST_F(ElementTest, IconIsTheTypePictureInBgraFromTheTopRow) {
    constexpr std::size_t kBytes = 16 * 16 * 4;
    std::vector<BYTE> buffer(kBytes + 8, 0xCD);
    IconBuffer icon{256, buffer.data()};
    ASSERT_EQ(m_title->GetIcon(&icon), S_OK);

    for (std::size_t i = 3; i < kBytes; i += 4) ASSERT_EQ(buffer[i], 255) << i;
    EXPECT_TRUE(std::all_of(buffer.begin() + kBytes, buffer.end(), [](BYTE b) { return b == 0xCD; }));
    auto pixel = [&](int x, int y) {
        const BYTE* p = &buffer[static_cast<std::size_t>((y * 16 + x) * 4)];
        return std::array<BYTE, 3>{p[0], p[1], p[2]};
    };
    // The globe fills the middle of the picture and leaves the corners and the top row to the background.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(x, 0), pixel(0, 0));
    EXPECT_NE(pixel(8, 8), pixel(0, 0));
    EXPECT_EQ(pixel(15, 15), pixel(0, 0));
    EXPECT_NE(pixel(7, 1), pixel(7, 0));  // the outline's top edge is in the second row, not the last
    EXPECT_EQ(pixel(7, 15), pixel(0, 0));
}

TEST_F(ElementTest, IconRefusesAWrongCountAndMissingBuffers) {
    std::vector<BYTE> buffer(2048, 0xCD);
    for (LONG count : {255, 257, 0, -256}) {
        IconBuffer icon{count, buffer.data()};
        EXPECT_EQ(m_title->GetIcon(&icon), E_INVALIDARG) << count;
    }
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == 0xCD; }));
    IconBuffer noPixels{256, nullptr};
    EXPECT_EQ(m_title->GetIcon(&noPixels), E_POINTER);
    EXPECT_EQ(m_title->GetIcon(nullptr), E_POINTER);
}

TEST_F(ElementTest, NullOutPointersAreRefused) {
    IVqExternalTitle* title = m_title.Get();
    EXPECT_EQ(title->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(title->get_TypeName(nullptr), E_POINTER);
    EXPECT_EQ(title->get_TypeDescription(nullptr), E_POINTER);
    EXPECT_EQ(title->get_ContractVersion(nullptr), E_POINTER);
    EXPECT_EQ(title->get_PropertyCount(nullptr), E_POINTER);
    EXPECT_EQ(title->get_Size(nullptr), E_POINTER);
    ASSERT_EQ(Bind(), S_OK);
    EXPECT_EQ(title->GetPropertyInfo(0, nullptr), E_POINTER);
    EXPECT_EQ(title->GetPropertyValue(0, nullptr), E_POINTER);
}

TEST_F(ElementTest, RenamingWhileAnotherThreadReadsTheName) {
    // Error reports read the name on whatever thread fails, while the host may rename the element.
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            BSTR name = nullptr;
            ASSERT_EQ(m_title->get_Name(&name), S_OK);
            const std::wstring text = Text(name);
            ASSERT_TRUE(text == L"a fairly long first name of the element" || text == L"short" ||
                        text == L"Doz2")
                << std::string(text.begin(), text.end());
        }
    });
    const com::UniqueBstr names[] = {com::MakeBstr(L"a fairly long first name of the element"),
                                     com::MakeBstr(L"short")};
    for (int i = 0; i < 2000; ++i) m_title->put_Name(names[i % 2].get());
    reader.join();
}

}  // namespace
