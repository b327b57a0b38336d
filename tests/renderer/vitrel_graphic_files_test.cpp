// The real renderer serving a graphic's folder: a file of 250 MiB reaches the page whole while the
// pictures keep coming, and nothing outside the folder is reached (tests/pages/large_file).

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/vitrel_region.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Region;

constexpr std::uint64_t kFileSize = std::uint64_t{250} << 20;
constexpr std::uint64_t kPiece = 4096;

// The pieces the page sums: at 0, a third, two thirds (rounded down to a piece) and the end.
std::array<std::uint64_t, 4> PieceOffsets(std::uint64_t length) {
    return {0, length / 3 / kPiece * kPiece, length * 2 / 3 / kPiece * kPiece, length - kPiece};
}

// The graphic in a folder of its own, with a sparse big.bin whose pieces hold bytes of their own, a
// secret beside the folder and a link to it inside.
class LargeFileGraphic {
public:
    LargeFileGraphic()
        : m_root(fs::temp_directory_path() / ("vitrel-large-file-" + std::to_string(getpid()))),
          m_folder(m_root / "graphic") {
        fs::remove_all(m_root);
        fs::create_directories(m_folder);
        for (const char* name : {"large_file.ograf.json", "large_file.mjs"})
            fs::copy_file(fs::path(TEST_PAGES_DIR) / "large_file" / name, m_folder / name);
        fs::copy_file(fs::path(TEST_PAGES_DIR) / "tone.webm", m_folder / "tone.webm");
        std::ofstream(m_root / "secret.txt") << "not the graphic's";
        fs::create_symlink(m_root / "secret.txt", m_folder / "link.txt");
        {
            std::ofstream big(m_folder / "big.bin", std::ios::binary);
            std::uint32_t state = 12345;
            for (const std::uint64_t offset : PieceOffsets(kFileSize)) {
                std::string piece(kPiece, '\0');
                for (char& c : piece) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
                big.seekp(static_cast<std::streamoff>(offset));
                big.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            }
        }
        fs::resize_file(m_folder / "big.bin", kFileSize);
    }
    ~LargeFileGraphic() { fs::remove_all(m_root); }
    LargeFileGraphic(const LargeFileGraphic&) = delete;
    LargeFileGraphic& operator=(const LargeFileGraphic&) = delete;

    std::string Manifest() const { return (m_folder / "large_file.ograf.json").string(); }
    // FNV-1a of the pieces, as the page sums them.
    std::uint32_t PiecesHash() const {
        std::ifstream big(m_folder / "big.bin", std::ios::binary);
        std::uint32_t hash = 0x811c9dc5u;
        for (const std::uint64_t offset : PieceOffsets(kFileSize)) {
            std::string piece(kPiece, '\0');
            big.seekg(static_cast<std::streamoff>(offset));
            big.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            for (const unsigned char b : piece) hash = (hash ^ b) * 0x01000193u;
        }
        return hash;
    }

private:
    fs::path m_root;
    fs::path m_folder;
};

// The value of block `k` along the top; -1 when the block is not the page's.
int Block(const Region& region, int k) {
    const unsigned char* pixel = region.PixelBytes(8 * k + 4, 4);
    if (pixel[0] != 64 || pixel[1] != 64 || pixel[3] != 255) return -1;
    return pixel[2];
}

std::uint32_t Word(const Region& region, int first) {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word |= static_cast<std::uint32_t>(Block(region, first + k)) << (8 * k);
    return word;
}

std::uint32_t Animated(const Region& region) {
    return region.Pixel(4, 20);
}

TEST(VitrelGraphicFiles, AFileOf250MiBArrivesWholeWhilePicturesKeepComingAndNothingOutsideIsReached) {
    const LargeFileGraphic graphic;
    Region region({96, 24});
    ChildProcess vitrel(testing_support::VitrelArguments(region, graphic.Manifest()));
    ASSERT_TRUE(vitrel.Started());
    ASSERT_TRUE(region.WaitForPicture([](const Region& r) { return Block(r, 0) == 1; }, 30s));
    // New pictures while the page loads the file four times over (about 30 a second of the load here;
    // on the headless shell, the file sent whole in one message ended the engine).
    int newPictures = 0;
    std::uint32_t last = Animated(region);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (Block(region, 0) != 2 && std::chrono::steady_clock::now() < end) {
        if (!region.WaitForPicture(200ms) || Block(region, 0) != 1) continue;
        if (Animated(region) != last) ++newPictures;
        last = Animated(region);
    }
    ASSERT_EQ(Block(region, 0), 2);
    EXPECT_EQ(Word(region, 1), kFileSize);
    EXPECT_EQ(Word(region, 5), graphic.PiecesHash());
    EXPECT_EQ(Block(region, 9), 1 | 2 | 4 | 8 | 16)
        << "refused: 1 the path out, 2 the link out, 4 the missing file; came: 8 the range, 16 the video";
    EXPECT_GE(newPictures, 10);
    EXPECT_FALSE(vitrel.WaitForExit(0ms));
}

}  // namespace
