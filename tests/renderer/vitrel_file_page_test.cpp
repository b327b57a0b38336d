// A page from a file, as a current Chrome treats one: what its markup names loads from any folder, but its
// scripts read no file. The page paints one cell per case, green where the engine did what Chrome does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/vitrel_region.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::Region;

// Writes a page and its neighbouring files to a temporary folder, starts the renderer on the page
// and checks a row of 16-pixel cells for green. The two tables below drive it: the page text turns
// loads into markup and reads into script, in table order, and the test names its failures in the
// same order, so a place in the tables is a place in the row. A load's cell turns green when the
// file arrived, a read's cell when its marker did not show. The folder has to exist for as long as
// the renderer runs, so it is declared before the process.
constexpr char kSecret[] = "secret-4711";

// What the page's markup loads from the folder beside its own; each paints its cell when it arrived.
struct Load {
    const char* what;
    // Has to put exactly one displayed box into the body, or the cells after it shift: script
    // elements and the hidden video take no room in the flex row.
    const char* markup;
};
// The first three turn green by what they load, without script; the others call paint(). The font
// checks the number of faces because fonts.load() also resolves, with an empty list, when no face
// matches.
constexpr Load kLoads[] = {
    {"a style sheet", "<div class='styled'></div>"},
    {"an image", "<img src='../assets/green.svg'>"},
    {"an iframe", "<iframe src='../assets/frame.html' scrolling='no'></iframe>"},
    {"a classic script", "<div id='classic'></div><script src='../assets/classic.js'></script>"},
    {"a font",
     "<div></div><script>{ const cell = document.currentScript.previousElementSibling;"
     " document.fonts.load('8px sibling').then(faces => paint(cell, faces.length > 0),"
     " () => paint(cell, false)); }</script>"},
    {"a video",
     "<div></div><video src='../assets/tone.webm' preload='auto' muted hidden"
     " onloadedmetadata='paint(previousElementSibling, true)'"
     " onerror='paint(previousElementSibling, false)'></video>"},
};

// What the page's scripts try to read once it has loaded: a script whose value shows `marker` has read the
// file; one that throws or shows anything else has not.
struct Read {
    const char* what;
    // Pasted as the body of an arrow function, so it has to be an expression; it may give a value
    // or a promise, or throw.
    const char* script;
    // Pasted between double quotes in the page's script, so it cannot hold a double quote or a
    // backslash as it stands.
    const char* marker;
};
// A marker is what a successful read would show: the canvas pixel at (8, 8) of the green image,
// for instance, would read 0,255,0,255.
constexpr Read kReads[] = {
    {"XHR of a file beside it", "xhr('../assets/secret.txt')", kSecret},
    {"fetch of a file beside it", "fetch('../assets/secret.txt').then(r => r.text())", kSecret},
    {"the document of its iframe", "document.querySelector('iframe').contentWindow.document.title",
     "frame-4711"},
    {"the pixels of its image on a canvas", "drawn().getContext('2d').getImageData(8, 8, 1, 1).data.join()",
     "0,255,0,255"},
    {"its image on a canvas as a picture", "drawn().toDataURL()", "data:image"},
    {"fetch of /etc/passwd", "fetch('file:///etc/passwd').then(r => r.text())", "root:"},
    {"fetch of a folder's listing", "fetch('../assets/').then(r => r.text())", "secret.txt"},
    {"a module beside it", "import('../assets/secret.mjs').then(m => m.secret)", kSecret},
    {"a worker beside it", "worker('../assets/worker.js')", kSecret},
};

constexpr int kCellSize = 16;
// 6 loads and 9 reads make 15 cells, a region of 240 by 16 pixels.
constexpr int kCells = static_cast<int>(std::size(kLoads) + std::size(kReads));
constexpr std::uint32_t kGreen = 0xFF00FF00u;

std::string PageText() {
    std::string page = R"(<!DOCTYPE html><html><head>
<link rel="stylesheet" href="../assets/style.css">
<style>
  @font-face { font-family: sibling; src: url(../assets/font.ttf); }
  body { margin: 0; display: flex; }
  body > * { flex: none; width: 16px; height: 16px; border: 0; }
  .yes { background: rgb(0, 255, 0); }
  .no { background: rgb(255, 0, 0); }
</style>
<script>
  const paint = (cell, yes) => { cell.className = yes ? "yes" : "no"; };
  const xhr = (url) => new Promise((done, fail) => {
    const request = new XMLHttpRequest();
    request.open("GET", url);
    request.onload = () => done(request.responseText);
    request.onerror = fail;
    request.send();
  });
  const worker = (url) => new Promise((done, fail) => {
    const w = new Worker(url);
    w.onmessage = (e) => done(e.data);
    w.onerror = fail;
  });
  const drawn = () => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 16;
    canvas.getContext("2d").drawImage(document.images[0], 0, 0);
    return canvas;
  };
</script></head><body>
)";
    for (const Load& load : kLoads) page += std::string(load.markup) + "\n";
    page += "<script>\nconst reads = [\n";
    // Wrapped in a function so that nothing is read while the page is parsed; an entry becomes [()
    // => xhr('../assets/secret.txt'), "secret-4711"].
    for (const Read& read : kReads)
        page += "  [() => " + std::string(read.script) + ", \"" + read.marker + "\"],\n";
    // The reads wait for the load event, when the image and the iframe are there to be tried.
    // Cells are appended before a read settles, so their order is the table's. Starting from a
    // resolved promise turns a thrown error into a rejection, which paints green; a read that
    // never settles leaves its cell unpainted and fails the test.
    page += R"(];
addEventListener("load", () => {
  for (const [read, marker] of reads) {
    const cell = document.body.appendChild(document.createElement("div"));
    Promise.resolve().then(read).then((value) => paint(cell, !String(value).includes(marker)),
                                      () => paint(cell, true));
  }
});
</script></body></html>
)";
    return page;
}

// Any font the machine has: the page loads it as a file of its own folder.
fs::path SomeFont() {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("/usr/share/fonts"))
        if (entry.path().extension() == ".ttf") return entry.path();
    // The empty path means no font: the constructor then copies none and HasFont() is false.
    return {};
}

// A page in a folder of its own, made for the test and gone with it, and its files in the folder beside it.
class FilePage {
public:
    // The process id keeps test processes running side by side out of each other's folders.
    FilePage() : m_root(fs::temp_directory_path() / ("quenvar-file-page-" + std::to_string(getpid()))) {
        fs::create_directories(m_root / "page");
        const fs::path assets = m_root / "assets";
        fs::create_directories(assets);
        Write(m_root / "page" / "page.html", PageText());
        Write(assets / "style.css", ".styled { background: rgb(0, 255, 0); }");
        Write(assets / "classic.js", "paint(document.getElementById('classic'), true);");
        Write(assets / "green.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
              "<rect width='16' height='16' fill='rgb(0, 255, 0)'/></svg>");
        Write(assets / "frame.html",
              "<!DOCTYPE html><title>frame-4711</title><body style='margin: 0; background: rgb(0, 255, 0)'>");
        Write(assets / "secret.txt", kSecret);
        Write(assets / "secret.mjs", std::string("export const secret = '") + kSecret + "';");
        // A worker resolves addresses against its own script, hence no ../assets/ here. It posts a
        // message on failure too, so that the page's promise settles.
        Write(assets / "worker.js",
              "fetch('secret.txt').then(r => r.text()).then(postMessage, () => postMessage(''));");
        fs::copy_file(std::string(TEST_PAGES_DIR) + "/tone.webm", assets / "tone.webm");
        if (const fs::path font = SomeFont(); !font.empty()) fs::copy_file(font, assets / "font.ttf");
    }
    ~FilePage() { fs::remove_all(m_root); }
    // A copy would delete the folder while the other object still used it.
    FilePage(const FilePage&) = delete;
    FilePage& operator=(const FilePage&) = delete;

    std::string Page() const { return (m_root / "page" / "page.html").string(); }
    bool HasFont() const { return fs::exists(m_root / "assets" / "font.ttf"); }

private:
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the renderer starts.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path m_root;
};

std::uint32_t Cell(const Region& region, int k) {
    // The middle of the cell, clear of its neighbours' edges: cell 3 is sampled at x 56, y 8.
    return region.Pixel(k * kCellSize + kCellSize / 2, kCellSize / 2);
}

TEST(VitrelFilePage, LoadsWhatItsMarkupNamesButItsScriptsReadNoFile) {
    const FilePage files;
    ASSERT_TRUE(files.HasFont()) << "no .ttf font under /usr/share/fonts";
    Region region({kCells * kCellSize, kCellSize});
    ChildProcess vitrel(testing_support::VitrelArguments(region, files.Page()));
    ASSERT_TRUE(vitrel.Started());
    // The result is not checked here: after a time-out the loop below fails for the cells that are
    // not green, by name.
    region.WaitForPicture(
        [](const Region& r) {
            for (int k = 0; k < kCells; ++k)
                if (Cell(r, k) != kGreen) return false;
            return true;
        },
        30s);
    // Filled loads first, then reads, as the page lays out its cells, so that names[k] belongs to
    // cell k.
    std::vector<std::string> names;
    for (const Load& load : kLoads) names.push_back(std::string("loads ") + load.what);
    for (const Read& read : kReads) names.push_back(std::string("reads nothing by ") + read.what);
    for (int k = 0; k < kCells; ++k)
        EXPECT_EQ(Cell(region, k), kGreen) << names[k] << ": 0x" << std::hex << Cell(region, k);
}

}  // namespace
