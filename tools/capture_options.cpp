/*
 * Turns the argument list into a CaptureOptions in one pass, then checks what can only be judged
 * once every option has been read. Each argument is split into a name and a value, and the value
 * goes through a strict parser that rejects leftovers. Whatever is wrong ends in
 * std::invalid_argument, so a caller gets either complete options or none.
 */
#include "tools/capture_options.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace tools {

namespace {

// The whole text must be digits: from_chars skips no blanks and takes no plus sign, and the end
// check turns away "12a". An empty text is an error too. Zero passes, so callers that cannot use
// it check for it themselves.
std::int64_t ParseCount(std::string_view text, std::string_view option) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0)
        throw std::invalid_argument("--" + std::string(option) + ": not a count: " + std::string(text));
    return value;
}

// Numbers separated by `separator`, exactly `count` of them.
std::vector<std::int32_t> ParseList(std::string_view text, char separator, std::size_t count,
                                    std::string_view option) {
    std::vector<std::int32_t> values;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // For the last number `end` is npos and the length is huge, which substr cuts to the rest
        // of the text. An empty piece, as in "1,,2" or after a trailing separator, is refused by
        // ParseCount.
        const std::int64_t value = ParseCount(text.substr(start, end - start), option);
        if (value > INT32_MAX) throw std::invalid_argument("--" + std::string(option) + ": too large");
        values.push_back(static_cast<std::int32_t>(value));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Checked after the split, so "640" for a size gives one value where two are expected, and
    // "1,2,3" gives three of the four crops.
    if (values.size() != count)
        throw std::invalid_argument("--" + std::string(option) + ": expected " + std::to_string(count) +
                                    " numbers: " + std::string(text));
    return values;
}

double ParseSeconds(const std::string& text) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // `used` must cover the text, so "2.5s" is refused with 3 of 4 characters read. An empty text
    // does match the zero set above, but then the value 0 fails the second test. Writing it as
    // !(value > 0) also refuses NaN, which value <= 0 would let through.
    if (used != text.size() || !(value > 0))
        throw std::invalid_argument("--seconds: not a duration: " + text);
    return value;
}

}  // namespace

CaptureOptions ParseCaptureOptions(const std::vector<std::string>& arguments) {
    CaptureOptions options;
    bool haveSize = false;
    bool haveSeconds = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        std::string name = arguments[k];
        std::string value;
        if (name.rfind("--", 0) != 0) throw std::invalid_argument("unexpected argument: " + name);
        // Only the first equals sign separates: "--switch=--num-raster-threads=1" becomes the name
        // "--switch" and the value "--num-raster-threads=1".
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (k + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, since the value of --switch
            // itself starts with dashes. Advancing k here keeps it from being read as an option
            // name.
            value = arguments[++k];
        } else {
            throw std::invalid_argument(name + ": missing value");
        }

        if (name == "--page") {
            options.page = value;
        } else if (name == "--size") {
            const std::vector<std::int32_t> size = ParseList(value, 'x', 2, "size");
            options.geometry.width = size[0];
            options.geometry.height = size[1];
            haveSize = true;
        } else if (name == "--crop") {
            const std::vector<std::int32_t> crop = ParseList(value, ',', 4, "crop");
            options.geometry.topCrop = crop[0];
            options.geometry.bottomCrop = crop[1];
            options.geometry.leftCrop = crop[2];
            options.geometry.rightCrop = crop[3];
        } else if (name == "--seconds") {
            options.seconds = ParseSeconds(value);
            haveSeconds = true;
        } else if (name == "--out") {
            options.outFolder = value;
        } else if (name == "--every") {
            options.every = ParseCount(value, "every");
            if (options.every == 0) throw std::invalid_argument("--every: must be at least 1");
        } else if (name == "--vitrel") {
            options.vitrel = value;
        } else if (name == "--switch") {
            // A value that is not a switch would be taken by the renderer for its task.
            if (value.rfind("--", 0) != 0) throw std::invalid_argument("--switch: not a switch: " + value);
            // Switches add up in the order given; for the other options a repeated one replaces
            // the earlier value.
            options.switches.push_back(value);
        } else if (name == "--fps") {
            char* end = nullptr;
            const double rate = std::strtod(value.c_str(), &end);
            // An empty value leaves `end` at the terminator, but its rate of 0 is out of range.
            // The negated range also refuses NaN.
            if (*end != '\0' || !(rate >= 1 && rate <= 240))
                throw std::invalid_argument("--fps: not a rate from 1 to 240: " + value);
            options.framesPerSecond = rate;
        } else {
            throw std::invalid_argument("unknown option: " + name);
        }
    }
    // Page and folder count as missing when empty, so "--page=" is refused here as well. Size and
    // seconds need their flags to tell "not given" from a value.
    if (options.page.empty() || !haveSize || !haveSeconds || options.outFolder.empty())
        throw std::invalid_argument("--page, --size, --seconds and --out are required");
    if (options.geometry.width == 0 || options.geometry.height == 0)
        throw std::invalid_argument("--size: the picture must not be empty");
    // Left to the end because --crop may come before --size, and the two can only be judged
    // together.
    if (const std::string error = frame::GeometryError(options.geometry); !error.empty())
        throw std::invalid_argument(error);
    return options;
}

}  // namespace tools
