/*
 * Turns the command line into a HostOptions in one pass over the arguments, then checks what only
 * the finished set can show: a missing page, picture times without a folder, a crop that does not
 * fit, a run that rounds to no tick. The parsing helpers return a value in range or throw
 * std::invalid_argument through Refuse, with the option's name in front. Ticks is used by the last
 * of these checks as well as by the caller, so both round a run's length alike.
 */
#include "host/host_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

namespace host {

namespace {

[[noreturn]] void Refuse(std::string_view option, const std::string& reason) {
    throw std::invalid_argument(std::string(option) + ": " + reason);
}

// from_chars skips no spaces and takes no plus sign, and the text must be used up, so "", " 5",
// "+5" and "5x" are refused. A number too big for 64 bits sets the error code and is reported as
// not whole, before the limit is looked at.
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
        // Without a further separator end is npos, and substr cuts the oversized length to the
        // rest of the text. An empty part, as in "1,,2", reaches ParseWhole and is refused there.
        const std::size_t end = text.find(separator, start);
        values.push_back(static_cast<std::int32_t>(
            ParseWhole(text.substr(start, end - start), option, std::numeric_limits<std::int32_t>::max())));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Counted after parsing, so a bad number is reported before a wrong count.
    if (values.size() != count)
        Refuse(option, "expected " + std::to_string(count) + " numbers: " + std::string(text));
    return values;
}

double ParseSeconds(std::string_view text, std::string_view option) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan" as numbers, and nan would pass the test for below
    // zero, hence isfinite.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value < 0)
        Refuse(option, "not a time in seconds: " + std::string(text));
    return value;
}

// A decimal rate with at most three decimals, kept as an exact fraction: 29.97 is 2997/100.
FrameRate ParseRate(std::string_view text, std::string_view option) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? "" : text.substr(point + 1);
    const bool wellFormed =
        !whole.empty() && decimals.size() <= 3 && (point == std::string_view::npos || !decimals.empty()) &&
        std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        std::all_of(decimals.begin(), decimals.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!wellFormed || whole.size() > 4) Refuse(option, "not a picture rate: " + std::string(text));
    std::int64_t numerator = ParseWhole(whole, option, 9999);
    std::int64_t denominator = 1;
    // Each decimal shifts the numerator and scales the denominator: 12.50 goes 12/1, 125/10,
    // 1250/100, and the common divisor 50 makes it 25/2. With at most four whole digits and three
    // decimals the numerator stays within 9999999, which fits the 32-bit fields.
    for (char digit : decimals) {
        numerator = numerator * 10 + (digit - '0');
        denominator *= 10;
    }
    // Compared in scaled form, without rounding: 1000.001 is 1000001/1000, and 1000001 is above
    // 1000 * 1000.
    if (numerator == 0 || numerator > 1000 * denominator)
        Refuse(option, "the rate must be above 0 and at most 1000");
    const std::int64_t common = std::gcd(numerator, denominator);
    return {static_cast<std::int32_t>(numerator / common), static_cast<std::int32_t>(denominator / common)};
}

}  // namespace

// Empty when no length was given. Otherwise the nearest whole tick: 10 seconds at 2997/100 are
// 299.7, so 300.
std::optional<std::int64_t> HostOptions::Ticks() const {
    if (!seconds) return std::nullopt;
    return std::llround(*seconds * rate.numerator / rate.denominator);
}

HostOptions ParseHostOptions(const std::vector<std::string>& arguments) {
    HostOptions options;
    // Looked for before anything is parsed, so help is shown even when another argument is wrong.
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        options.help = true;
        return options;
    }
    // These outlive the loop because the options may come in any order, and the checks below need
    // to know which were given.
    bool pngDirGiven = false;
    bool pngEveryGiven = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        std::string name = arguments[k];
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
        // A lone "-" falls through to the page branch. The short options that exist were handled
        // above, so another word with a single dash is unknown.
        if (name.size() > 1 && name[0] == '-') {
            if (name.rfind("--", 0) != 0) throw std::invalid_argument("unknown option: " + name);
        } else {
            if (!options.page.empty()) throw std::invalid_argument("more than one page: " + name);
            options.page = name;
            continue;
        }
        const std::string_view known[] = {"--size",    "--crop",          "--filters", "--fps",
                                          "--seconds", "--lang",          "--png-dir", "--png-every",
                                          "--png-at",  "--contact-sheet", "--y4m"};
        // Checked before a value is taken, so an unknown option at the end of the line is called
        // unknown and not reported as missing its value.
        if (std::find(std::begin(known), std::end(known), std::string_view(name).substr(0, name.find('='))) ==
            std::end(known))
            throw std::invalid_argument("unknown option: " + name.substr(0, name.find('=')));
        std::string value;
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            // Copied before the name is cut at the equals sign. "--png-dir=" thus has an empty
            // value, which its own branch refuses, rather than a missing one.
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (k + 1 < arguments.size()) {
            // The next argument is taken as it stands, even with a leading dash, and the increment
            // keeps the loop from reading it again as an option.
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
        } else if (name == "--seconds") {
            options.seconds = ParseSeconds(value, name);
            // ParseSeconds lets 0 through because --png-at may ask for the very start; a run of no
            // length is refused here.
            if (*options.seconds <= 0) Refuse(name, "must be more than 0");
        } else if (name == "--lang") {
            if (value != "0" && value != "1033" && value != "1049")
                Refuse(name, "0, 1033 or 1049, not " + value);
            // The value is one of the three texts above, so stoi cannot throw.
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
            // A repeated --png-at replaces the earlier times instead of adding to them.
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
        }
    }

    if (options.page.empty() && !options.synthetic) throw std::invalid_argument("no page given");
    if ((pngEveryGiven || !options.pngTimes.empty()) && !pngDirGiven)
        throw std::invalid_argument("--png-every and --png-at need --png-dir");
    // A folder alone gets a default interval. With --png-at alone pngEvery is left as it was, so
    // only the option's own times are set.
    if (pngDirGiven && !pngEveryGiven && options.pngTimes.empty()) options.pngEvery = 25;
    if (const std::string error = frame::GeometryError(options.geometry); !error.empty())
        throw std::invalid_argument("--size/--crop: " + error);
    // Needs the final rate, so it waits until the loop is over. At 25 pictures a second 0.01
    // seconds are 0.25 ticks and round to 0, which is refused; 0.03 are 0.75 and run as one tick.
    if (options.seconds && options.Ticks() == 0)
        throw std::invalid_argument("--seconds: shorter than one picture");
    return options;
}

}  // namespace host
