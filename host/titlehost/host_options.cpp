/*
 * Turns the arguments of titlehost into a HostOptions, or throws std::invalid_argument with the
 * one line that main prints. ParseHostOptions walks the arguments once and hands each value to a
 * small parser that refuses anything but a complete, well-formed one. Rules that tie several
 * options together wait until the walk is over, so the order on the command line does not matter
 * to them. Rates are kept as whole fractions throughout, and HostOptions::Ticks turns the run's
 * length into pictures from them, both for the last checks here and for the run itself.
 */
#include "host/titlehost/host_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string_view>
#include <variant>

#include "common/bounded_json.h"
#include "common/page_action.h"
#include "common/renderer_command_line.h"
#include "host/basics/picture_limits.h"
#include "host/titlehost/encoded_format.h"

namespace host {

namespace {

// Being noreturn, it lets callers carry on without an else: whatever follows a Refuse may count on
// the condition having been met.
[[noreturn]] void Refuse(std::string_view option, const std::string& reason) {
    throw std::invalid_argument(std::string(option) + ": " + reason);
}

// The value must be the whole of the text: from_chars stops at the first character it cannot use,
// so "12a" leaves `end` short of the text's end and is refused. It takes a minus sign but neither
// a plus sign nor leading blanks, hence the separate test for negative values.
std::int64_t ParseWhole(std::string_view text, std::string_view option, std::int64_t limit) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0)
        Refuse(option, "not a whole number: " + std::string(text));
    if (value > limit) Refuse(option, std::string(text) + " is too large");
    return value;
}

// Numbers separated by `separator`, exactly `count` of them.
std::vector<std::int32_t> ParseWholeList(std::string_view text, char separator, std::size_t count,
                                         std::string_view option) {
    std::vector<std::int32_t> values;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // At the last number `end` is npos and the count becomes huge, which substr cuts to what
        // is left. A separator at the very end, as in "1920x", leaves an empty piece, refused
        // below.
        const std::string_view number = text.substr(start, end - start);
        if (number.empty()) Refuse(option, "a number is missing in " + std::string(text));
        values.push_back(
            static_cast<std::int32_t>(ParseWhole(number, option, std::numeric_limits<std::int32_t>::max())));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (values.size() != count)
        Refuse(option, "expected " + std::to_string(count) + " numbers: " + std::string(text));
    return values;
}

// from_chars also reads "inf" and "nan" as doubles, so finiteness is tested separately. Zero
// passes, since a picture or an action may be asked for at the start; --seconds refuses it for
// itself.
double ParseSeconds(std::string_view text, std::string_view option) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value < 0)
        Refuse(option, "not a time in seconds: " + std::string(text));
    return value;
}

// A rate that is N x 1000/1001 written with a few decimals (29.97, 59.94, 23.976) is that rate: what
// broadcast means by it, and what a stream header must say.
FrameRate BroadcastRate(std::int64_t numerator, std::int64_t denominator) {
    // The nearest N, by rounding rate x 1001/1000. 29.97 comes in as 2997/100: (2999997 + 50000) /
    // 100000 gives 30, and the difference below is |2999997 - 3000000| = 3, so the rate is
    // 30000/1001. 12.5 comes in as 125/10: N is 13 and the difference 4875, too far, so it is only
    // reduced, to 25/2.
    const std::int64_t whole = (numerator * 1001 + denominator * 500) / (denominator * 1000);
    // |numerator / denominator - whole * 1000 / 1001| below half of the last decimal written.
    const std::int64_t difference = std::llabs(numerator * 1001 - whole * 1000 * denominator);
    // The difference is scaled by 1001 x denominator, so half of the last decimal, 1 / (2 x
    // denominator), becomes 2 x difference < 1001. The remainder test keeps whole rates as they
    // are: 30 has a difference of only 30 and would otherwise turn into 30000/1001.
    if (whole > 0 && numerator % denominator != 0 && 2 * difference < 1001)
        return {static_cast<std::int32_t>(whole * 1000), 1001};
    const std::int64_t common = std::gcd(numerator, denominator);
    return {static_cast<std::int32_t>(numerator / common), static_cast<std::int32_t>(denominator / common)};
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal rate with at most three decimals, or a fraction N/D, kept as an exact fraction: 12.5 is 25/2,
// 29.97 is 30000/1001.
FrameRate ParseRate(std::string_view text, std::string_view option) {
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const std::string_view top = text.substr(0, slash);
        const std::string_view bottom = text.substr(slash + 1);
        // Nine digits always fit 32 bits, so the casts below lose nothing, and 1000 x denominator
        // stays well within 64 bits. A fraction is taken at its word and only reduced: 2997/100 is
        // not turned into 30000/1001.
        if (!AllDigits(top) || !AllDigits(bottom) || top.size() > 9 || bottom.size() > 9)
            Refuse(option, "not a picture rate: " + std::string(text));
        const std::int64_t numerator = ParseWhole(top, option, std::numeric_limits<std::int32_t>::max());
        const std::int64_t denominator = ParseWhole(bottom, option, std::numeric_limits<std::int32_t>::max());
        if (numerator == 0 || denominator == 0 || numerator > 1000 * denominator)
            Refuse(option, "the rate must be above 0 and at most 1000");
        const std::int64_t common = std::gcd(numerator, denominator);
        return {static_cast<std::int32_t>(numerator / common),
                static_cast<std::int32_t>(denominator / common)};
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? "" : text.substr(point + 1);
    // Digits are needed on both sides of a point: ".5" and "25." are refused, while "25" without a
    // point is fine.
    const bool wellFormed =
        AllDigits(whole) && decimals.size() <= 3 && (point == std::string_view::npos || AllDigits(decimals));
    if (!wellFormed || whole.size() > 4) Refuse(option, "not a picture rate: " + std::string(text));
    std::int64_t numerator = ParseWhole(whole, option, 9999);
    std::int64_t denominator = 1;
    // Moves the point out digit by digit: 29.97 goes from 29/1 through 299/10 to 2997/100.
    for (char digit : decimals) {
        numerator = numerator * 10 + (digit - '0');
        denominator *= 10;
    }
    if (numerator == 0 || numerator > 1000 * denominator)
        Refuse(option, "the rate must be above 0 and at most 1000");
    return BroadcastRate(numerator, denominator);
}

std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// The length in pictures wins over the one in seconds. Seconds are rounded to the nearest tick: 10
// s at 30000/1001 is 299.7, so 300 ticks.
std::optional<std::int64_t> HostOptions::Ticks() const {
    if (frames) return frames;
    if (!seconds) return std::nullopt;
    return std::llround(*seconds * rate.numerator / rate.denominator);
}

// Options that came through ParseHostOptions never have a length of 0 ticks, which leaves 0 free
// to mean a run without an end.
frame::OfflineRun OfflineRunOf(const HostOptions& options) {
    return {options.rate.numerator, options.rate.denominator, 0, options.Ticks().value_or(0), 0};
}

HostOptions ParseHostOptions(const std::vector<std::string>& arguments) {
    HostOptions options;
    // Looked for before anything is parsed, so a mistake elsewhere on the line cannot hide the
    // help. Even a "-h" standing as another option's value counts.
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        options.help = true;
        return options;
    }
    bool pngDirGiven = false;
    bool pngEveryGiven = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        std::string name = arguments[k];
        // The options without a value match by their full name only; "--quiet=1" falls through to
        // the list of known names and is refused there.
        if (name == "-q" || name == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (name == "--synthetic") {
            options.synthetic = true;
            continue;
        }
        if (name == "--in-process") {
            options.inProcess = true;
            continue;
        }
        if (name == "--png-every-tick") {
            options.pngEveryTick = true;
            continue;
        }
        if (name == "--offline") {
            options.offline = true;
            continue;
        }
        if (name.size() > 1 && name[0] == '-') {
            if (name.rfind("--", 0) != 0) throw std::invalid_argument("unknown option: " + name);
        } else {
            if (!options.page.empty()) throw std::invalid_argument("more than one page: " + name);
            options.page = name;
            continue;
        }
        // The options that take a value. This list and the chain of branches below must be kept in
        // step: a name missing here is refused as unknown, and one without a branch would swallow
        // its value and do nothing. Testing the name before looking for a value makes an unknown
        // last option say so instead of "missing value".
        const std::string_view known[] = {
            "--size",    "--crop",      "--filters",  "--fps",           "--seconds", "--lang",
            "--png-dir", "--png-every", "--png-at",   "--contact-sheet", "--y4m",     "--bgra",
            "--call",    "--data",      "--commands", "--engine",        "--frames",  "--out"};
        if (std::find(std::begin(known), std::end(known), std::string_view(name).substr(0, name.find('='))) ==
            std::end(known))
            throw std::invalid_argument("unknown option: " + name.substr(0, name.find('=')));
        std::string value;
        // Only the first '=' divides, so the value may hold more of them. The value is copied out
        // before the name is cut short.
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (k + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, which is what lets "--commands -"
            // name standard input.
            value = arguments[++k];
        } else {
            Refuse(name, "missing value");
        }

        if (name == "--size") {
            const std::vector<std::int32_t> size = ParseWholeList(value, 'x', 2, name);
            if (size[0] == 0 || size[1] == 0) Refuse(name, "the picture must not be empty");
            options.geometry.width = size[0];
            options.geometry.height = size[1];
        } else if (name == "--crop") {
            const std::vector<std::int32_t> crop = ParseWholeList(value, ',', 4, name);
            options.geometry.topCrop = crop[0];
            options.geometry.bottomCrop = crop[1];
            options.geometry.leftCrop = crop[2];
            options.geometry.rightCrop = crop[3];
        } else if (name == "--filters") {
            if (value != "on" && value != "off") Refuse(name, "on or off, not " + value);
            options.filters = value == "on";
        } else if (name == "--fps") {
            options.rate = ParseRate(value, name);
        } else if (name == "--call") {
            // The first space ends the time; the rest goes to the action parser with its own
            // spaces, so "2 call titles.show Jane Doe" is 2 s and "call titles.show Jane Doe".
            const std::size_t space = value.find(' ');
            if (space == std::string::npos) Refuse(name, "'SECONDS ACTION [ARGUMENT]', not " + value);
            TimedAction call;
            call.seconds = ParseSeconds(value.substr(0, space), name);
            std::variant<frame::PageAction, std::string> parsed =
                frame::ParseActionLine(value.substr(space + 1));
            if (const std::string* problem = std::get_if<std::string>(&parsed)) Refuse(name, *problem);
            call.action = std::move(std::get<frame::PageAction>(parsed));
            options.calls.push_back(std::move(call));
        } else if (name == "--data") {
            if (!value.empty() && !frame::IsBoundedJson(value))
                Refuse(name, "the data " + frame::JsonProblem(value));
            options.data = value;
        } else if (name == "--engine") {
            // The renderer's default has no name of its own here: leaving the option out asks for it.
            if (value.empty() || !frame::IsRendererEngine(value))
                Refuse(name, "chromium or qtwebengine, not " + value);
            options.engine = value;
        } else if (name == "--commands") {
            if (value.empty()) Refuse(name, "an empty file name");
            options.commands = value;
        } else if (name == "--seconds") {
            options.seconds = ParseSeconds(value, name);
            if (*options.seconds <= 0) Refuse(name, "must be more than 0");
        } else if (name == "--frames") {
            options.frames = ParseWhole(value, name, std::numeric_limits<std::int32_t>::max());
            if (*options.frames == 0) Refuse(name, "must be at least 1");
        } else if (name == "--out") {
            if (!EncodedFormatOf(value))
                Refuse(name, std::string("not a file ffmpeg writes here: ") + kEncodedFormats);
            options.outFile = value;
        } else if (name == "--lang") {
            if (value != "0" && value != "1033" && value != "1049")
                Refuse(name, "0, 1033 or 1049, not " + value);
            // Cannot throw: only the three spellings above get this far.
            options.language = std::stoi(value);
        } else if (name == "--png-dir") {
            if (value.empty()) Refuse(name, "an empty folder name");
            options.pngFolder = value;
            pngDirGiven = true;
        } else if (name == "--png-every") {
            options.pngEvery = ParseWhole(value, name, std::numeric_limits<std::int64_t>::max());
            if (options.pngEvery == 0) Refuse(name, "must be at least 1");
            pngEveryGiven = true;
        } else if (name == "--png-at") {
            // A second --png-at replaces the first one's times, while each --call adds to the
            // list.
            options.pngTimes.clear();
            for (std::size_t start = 0;;) {
                const std::size_t end = value.find(',', start);
                options.pngTimes.push_back(
                    ParseSeconds(std::string_view(value).substr(start, end - start), name));
                if (end == std::string::npos) break;
                start = end + 1;
            }
        } else if (name == "--contact-sheet") {
            if (value.empty()) Refuse(name, "an empty file name");
            options.contactSheet = value;
        } else if (name == "--y4m") {
            if (value != "444" && value != "420") Refuse(name, "444 or 420, not " + value);
            options.y4m = value == "444" ? Chroma::k444 : Chroma::k420;
        } else if (name == "--bgra") {
            if (value != "straight" && value != "premultiplied")
                Refuse(name, "straight or premultiplied, not " + value);
            options.bgra = value == "straight" ? AlphaForm::kStraight : AlphaForm::kPremultiplied;
        }
    }

    if (options.page.empty() && !options.synthetic) throw std::invalid_argument("no page given");
    if ((pngEveryGiven || !options.pngTimes.empty() || options.pngEveryTick) && !pngDirGiven)
        throw std::invalid_argument("--png-every, --png-at and --png-every-tick need --png-dir");
    // The default step applies only when --png-dir stands alone; with any choice of pictures
    // given, pngEvery stays as that choice left it.
    if (pngDirGiven && !pngEveryGiven && options.pngTimes.empty() && !options.pngEveryTick)
        options.pngEvery = 25;
    if (options.seconds && options.frames) throw std::invalid_argument("--seconds and --frames: choose one");
    if (options.offline && options.engine == "qtwebengine")
        throw std::invalid_argument("--offline: only the chromium engine makes offline runs");
    if (options.offline && options.synthetic)
        throw std::invalid_argument("--offline renders a page: --synthetic has no page time");
    if (options.y4m && options.bgra)
        throw std::invalid_argument("--y4m and --bgra both write to standard output: choose one");
    // Checked on the final geometry, since size and margins count together and may come in either
    // order.
    std::string error = frame::GeometryError(options.geometry);
    if (error.empty()) error = PictureLimitError(options.geometry);
    if (!error.empty()) throw std::invalid_argument("--size/--crop: " + error);
    // At 25 pictures a second, 0.01 s rounds to 0 ticks. This has to come before the block below,
    // which takes the tick before the end as the last.
    if (options.seconds && options.Ticks() == 0)
        throw std::invalid_argument("--seconds: shorter than one picture");
    // Ticks count from 0, so 10 s at 25 has 250 ticks and its last picture at 9.96 s: "--png-at
    // 10" is refused. The 1e-9 lets a time typed as exactly the last one through despite rounding.
    // A run without a set length has nothing to check against.
    if (options.Ticks()) {
        // The picture of a time after the last tick would never be taken.
        const double last = options.rate.SecondsAt(*options.Ticks() - 1);
        for (const double time : options.pngTimes)
            if (time > last + 1e-9)
                Refuse("--png-at",
                       Seconds(time) + " is past the run's last picture, at " + Seconds(last) + " s");
        // Nor would an action asked after it be seen.
        for (const TimedAction& call : options.calls)
            if (call.seconds > last + 1e-9)
                Refuse("--call",
                       Seconds(call.seconds) + " is past the run's last picture, at " + Seconds(last) + " s");
    }
    return options;
}

}  // namespace host
