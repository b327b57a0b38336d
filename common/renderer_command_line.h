#pragma once

// The renderer's command line: built by the plug-in as one text, split into an argument vector by the
// same rules on both sides, so that quoting lives in one place.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// The renderer's file name, without a path.
inline constexpr std::string_view kRendererProgram = "Vitrel";

// The renderer's own switch for the host's picture rate, in pictures a second.
inline constexpr std::string_view kFrameRateSwitch = "frame-rate";

// The renderer's own switch that chooses its browser engine; without it the renderer takes its default.
inline constexpr std::string_view kEngineSwitch = "engine";
// The engines the renderer knows, by the names its switch takes.
inline constexpr std::string_view kChromiumEngine = "chromium";
inline constexpr std::string_view kQtWebEngine = "qtwebengine";
inline constexpr std::string_view kRendererEngines[] = {kChromiumEngine, kQtWebEngine};
// Whether `name` is one of kRendererEngines, or empty (the renderer's default). Exact: the names go to the
// renderer as they are.
bool IsRendererEngine(std::string_view name);

// "Vitrel --autoplay-policy=no-user-gesture-required --regionname=NAME --fifo-size=S --url="TASK""
// with the task quoted so that it always stays one argument. Texts are UTF-8. With a host rate,
// " --frame-rate=R" follows, R being the shortest text that reads back as the same number; with an engine
// (one of kRendererEngines), " --engine=NAME" after that.
std::string BuildRendererCommandLine(std::string_view regionName, std::int32_t regionSize,
                                     std::string_view task,
                                     std::optional<double> framesPerSecond = std::nullopt,
                                     std::string_view engine = {});

// The longest argument the system passes to a program, its closing NUL included (Linux: MAX_ARG_STRLEN,
// 32 pages); a longer one makes the start fail.
inline constexpr std::size_t kLongestArgument = 131072;
// The longest task, in UTF-8 bytes, whose "--url=" argument still fits.
inline constexpr std::size_t kLongestTaskBytes = kLongestArgument - 1 - std::string_view("--url=").size();

// Whether every argument of the renderer's command line for `task` (UTF-8), as the renderer gets it after
// splitting, fits kLongestArgument.
bool TaskFitsRendererCommandLine(std::string_view task);

// Wraps an argument in double quotes so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(std::string_view argument);

// Splits a command line into arguments by the rules of the Windows shell's CommandLineToArgvW: the
// program name runs to the first blank or is quoted without escapes; later arguments are separated by
// blanks and tabs; 2n backslashes before a quote give n backslashes and toggle quoting, 2n+1 give n
// backslashes and a literal quote; other backslashes are literal. Non-ASCII bytes pass through.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The value of "--name=value" in an argument vector (the first match; the program name and anything
// after "--" are not switches), or empty when absent.
std::string SwitchValue(const std::vector<std::string>& arguments, std::string_view name);

// atoi rules: leading blanks, an optional sign, then decimal digits up to the first other character;
// no digits gives 0. Values beyond the 32-bit range saturate.
std::int32_t ParseAtoi(std::string_view text);

}  // namespace frame
