#pragma once

// The renderer's lines about its page, from the shell and the bindings alike: its failures, its page's
// troubles and, when asked for, the page's console. Each goes to the element that started the renderer
// when there is one (the sink the shell sets once it knows the element's socket), so that the host that
// holds the element hears it as the element's line; without one, or when the sink cannot take it, it goes
// to standard error through the process's debugger output. The renderer's notes about itself (its engine,
// its sandbox) stay on standard error: they say nothing of any one page.

#include <functional>
#include <string>

namespace engine {

// Takes one line, without its line end; false when it could not, and the line goes to standard error.
using LineSink = std::function<bool(const std::string& line)>;

// From now on; an empty sink sends every line to standard error again.
void SetLineSink(LineSink sink);

// One line, without its line end.
void WriteLine(const std::string& line);

}  // namespace engine
