/*
 * Turns the argument list into one DensityOptions, starting from the struct's defaults, so an
 * option that is not given keeps its default. Each pass of the loop takes a name and its value,
 * checks both, then converts the value; the first problem throws through Refuse, so no partly
 * filled result is returned. An option given twice keeps only its last value.
 */
#include "bench/density_options.h"

#include <cstdlib>
#include <optional>
#include <sstream>

namespace bench::density {

namespace {

// Empty items are dropped: "1,,2," gives "1" and "2", and "," gives an empty list. Spaces are
// kept.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
    throw std::invalid_argument(std::string(name).append(": ").append(why));
}

}  // namespace

DensityOptions ParseDensityOptions(const std::vector<std::string>& arguments) {
    DensityOptions options;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        std::string name = arguments[k];
        std::optional<std::string> value;
        // Only the first '=' splits, so a value may itself contain one. Without '=', the next
        // argument is consumed as the value, whatever it looks like.
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        } else if (k + 1 < arguments.size()) {
            value = arguments[++k];
        }
        if (name != "--seconds" && name != "--counts" && name != "--pages" && name != "--sides" &&
            name != "--engine")
            Refuse(name, "unknown option");
        if (!value || value->empty()) Refuse(name, "needs a value");
        if (name == "--seconds") {
            char* end = nullptr;
            options.seconds = std::strtod(value->c_str(), &end);
            // The end check refuses trailing text such as "20s"; the negated comparison also
            // refuses NaN, which "< 1" would let through.
            if (*end != '\0' || !(options.seconds >= 1))
                Refuse(name, "not a number of seconds of at least 1");
        } else if (name == "--counts") {
            options.counts.clear();
            for (const std::string& item : SplitList(*value)) {
                char* end = nullptr;
                const long count = std::strtol(item.c_str(), &end, 10);
                // strtol saturates on overflow, so a huge number fails the upper bound before the
                // cast to int.
                if (*end != '\0' || count < 1 || count > 64)
                    Refuse(name, std::string("not a count from 1 to 64: ").append(item));
                options.counts.push_back(static_cast<int>(count));
            }
        } else if (name == "--pages") {
            options.pages = SplitList(*value);
        } else if (name == "--engine") {
            options.engines = ParseEngines(*value);
        } else {
            // Both sides go off first, so the list alone decides: "ours" leaves wpesrc off.
            options.ours = options.wpesrc = false;
            for (const std::string& side : SplitList(*value)) {
                if (side == "ours")
                    options.ours = true;
                else if (side == "wpesrc")
                    options.wpesrc = true;
                else
                    Refuse(name, std::string("not ours or wpesrc: ").append(side));
            }
        }
        // A value of "," passes the emptiness check above yet splits into nothing.
        if ((name == "--counts" && options.counts.empty()) || (name == "--pages" && options.pages.empty()))
            Refuse(name, "an empty list");
    }
    return options;
}

}  // namespace bench::density
