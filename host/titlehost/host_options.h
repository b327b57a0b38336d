#pragma once

// The command line of titlehost.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/frame_region.h"
#include "common/offline_run.h"
#include "host/basics/frame_rate.h"
#include "host/basics/page_task.h"
#include "host/basics/picture_copy.h"
#include "host/basics/timed_action.h"
#include "host/titlehost/yuv_frame.h"

namespace host {

enum ExitCode : int {
    kExitOk = 0,            // the run ended: its time was up, or it was interrupted
    kExitUsage = 2,         // unknown option, bad value, size out of range
    kExitNoPage = 3,        // the page file does not exist
    kExitSourceFailed = 4,  // the element or its renderer could not start, or stopped delivering
    kExitOutputFailed = 5,  // a PNG, the contact sheet or the video stream could not be written
    kExitNoPicture = 6,     // the run ended without a single picture from the page
    kExitNotLoaded = 7,     // the page never loaded: its load failed (the element's line says why)
};

struct HostOptions {
    bool help = false;
    std::string page;
    frame::FrameGeometry geometry{1920, 1080, 0, 0, 0, 0};
    bool filters = true;
    FrameRate rate;
    std::optional<double> seconds;       // none: until interrupted
    std::optional<std::int64_t> frames;  // the run's length in pictures, instead of seconds
    // Pictures on the page's own time, each taken as soon as it is made, instead of the host's clock.
    bool offline = false;
    std::string outFile;  // --out: a file encoded by ffmpeg, its container and codec by its name
    std::int32_t language = 0;
    std::string pngFolder;
    std::int64_t pngEvery = 0;
    std::vector<double> pngTimes;
    bool pngEveryTick = false;
    std::string contactSheet;
    std::optional<Chroma> y4m;
    std::optional<AlphaForm> bgra;  // a raw B, G, R, A stream on standard output
    bool quiet = false;
    bool synthetic = false;
    bool inProcess = false;
    std::string data;                // one JSON value for the page to load with; empty: none
    std::string engine;              // the renderer's browser engine; empty: the renderer's default
    std::vector<TimedAction> calls;  // --call, in the order given
    std::string commands;            // action lines read while the run goes on; "-": standard input

    bool HasActions() const { return !calls.empty() || !commands.empty(); }

    // The ticks the run lasts (in an offline run its pictures); none: until interrupted.
    std::optional<std::int64_t> Ticks() const;
};

inline constexpr const char* kHostUsage =
    "usage: titlehost [options] PAGE\n"
    "Puts PAGE (an address, or the path of an HTML file) on air through one element and pulls its\n"
    "pictures at the host's rate.\n"
    "\n"
    "  --size WxH           picture size (default 1920x1080)\n"
    "  --crop T,B,L,R       margins cut from the rendered page, in pixels (default 0,0,0,0); the page\n"
    "                       (size plus margins) is at most 16384 pixels a side, 8192 x 8192 in all\n"
    "  --filters on|off     the element's smoothing filters (default on)\n"
    "  --fps R              the host's picture rate, e.g. 25, 50, 29.97 (that is 30000/1001), or a\n"
    "                       fraction N/D (default 25)\n"
    "  --seconds N          run for N seconds (default: until Ctrl-C or SIGTERM)\n"
    "  --frames N           run for N pictures\n"
    "  --offline            render on the page's own time, as fast as the page can be drawn: picture n\n"
    "                       shows page time n / rate, every one taken (none skipped or repeated), the\n"
    "                       --call times on page time; the same pictures every run (engine chromium)\n"
    "  --out FILE           encode into FILE with ffmpeg, with alpha: .mov ProRes 4444, .webm VP9,\n"
    "                       .mkv FFV1 (lossless)\n"
    "  --lang 0|1033|1049   the element's language: the system's, English, Russian (default 0)\n"
    "  --png-dir DIR        save pictures as PNG into DIR (every 25th new one unless told below)\n"
    "  --png-every N        every Nth new picture\n"
    "  --png-at T1,T2,...   the picture on air at these times, in seconds\n"
    "  --png-every-tick     the picture on air at every tick, named by the tick (tick_000050.png)\n"
    "  --contact-sheet F    a PNG contact sheet of the run: thumbnails with their times\n"
    "  --y4m 444|420        a YUV4MPEG2 stream on standard output, one frame per tick, repeating the\n"
    "                       last picture when none is new (BT.601 limited range, over black)\n"
    "  --bgra straight|premultiplied\n"
    "                       raw B, G, R, A pictures with alpha on standard output, one per tick,\n"
    "                       top line first (ffmpeg -f rawvideo -pix_fmt bgra, which is straight)\n"
    "  --synthetic          a built-in moving test picture instead of the page (PAGE not needed)\n"
    "  --in-process         the element in this process, not in the Quenvar server (the default,\n"
    "                       which is started from its registration when it is not running)\n"
    "  --data JSON          the data the page loads with: a graphic's load() gets it, a plain page's\n"
    "                       update() once it has loaded\n"
    "  --engine chromium|qtwebengine\n"
    "                       the renderer's browser engine (default: the renderer's own choice)\n"
    "  --call 'S ACTION [ARGUMENT]'\n"
    "                       at S seconds into the run (0: at once), ask the page for ACTION: update\n"
    "                       JSON, play [JSON], next, stop [JSON], custom ID [JSON], reload, call NAME\n"
    "                       [TEXT]; JSON for play: {\"delta\":1,\"goto\":2,\"skipAnimation\":true}, each\n"
    "                       optional; for stop: {\"skipAnimation\":true}\n"
    "                       (repeatable; e.g. --call '2 call titles.show Jane Doe')\n"
    "  --commands FILE      the same action lines without the time, asked of the page as they arrive\n"
    "                       in FILE ('-': standard input); blank lines and lines starting with # are\n"
    "                       skipped, and the end of FILE does not end the run\n"
    "  -q, --quiet          no progress line on standard error\n"
    "  -h, --help           this text\n"
    "\n"
    "Outputs that cannot keep up with the clock drop pictures, counted on the progress line, and so are\n"
    "the page's actions: done, and otherwise; each one the page did not carry out is also a line.\n"
    "\n"
    "Examples:\n"
    "  titlehost page.html --seconds 10 --data '{\"name\":\"Jane Doe\"}' --call '1 play' --call '8 stop'\n"
    "  titlehost page.html --commands cues.txt     cues.txt: lines such as  update {\"name\":\"John\"}\n"
    "  titlehost page.html --commands -            the same lines typed or piped in while it runs\n"
    "  titlehost graphic.ograf.json --offline --seconds 10 --call '0 play' --out title.mov\n"
    "\n"
    "Exit codes: 0 the run ended (time up or interrupted); 2 bad command line; 3 page file not found;\n"
    "4 the element or its renderer could not start or stopped delivering; 5 an output could not be\n"
    "written; 6 the run ended without a single picture from the page; 7 the page never loaded (its\n"
    "load failed, as the element's line before says).\n";

// The offline run the options ask for: at the host's rate from page time 0, for the run's pictures (0: until
// stopped).
frame::OfflineRun OfflineRunOf(const HostOptions& options);

// Each option as "--name value" or "--name=value"; --help anywhere wins. Throws std::invalid_argument
// with a one-line reason.
HostOptions ParseHostOptions(const std::vector<std::string>& arguments);

}  // namespace host
