#pragma once

// The element as the host's picture source: one element object, in the Quenvar server or in this process,
// created through its class object, bound, given the task, size and properties, started, and pulled from.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/frame_region.h"
#include "host/basics/frame_rate.h"
#include "host/basics/picture_source.h"

namespace host {

struct ElementSettings {
    std::string task;               // an address, or the absolute path of an HTML file
    frame::FrameGeometry geometry;  // picture size and crop margins
    bool filters = true;            // hFilter and vFilter
    FrameRate rate;
    std::int32_t language = 0;  // 0: the system's, 1033, 1049
    // In this process through the element's class object; else in the server that the class's
    // registration names, as a title engine would have it.
    bool inProcess = false;
    std::string name{};    // the element's name; empty: its own default
    std::string data{};    // one JSON value, the data the page loads with (SetData); empty: none
    std::string engine{};  // the renderer's browser engine (SetEngine); empty: the renderer's default
    // Asked of the page right after the element starts, each time it is made.
    std::vector<HostAction> startActions{};
    // Ask the element now and then what the page did with its actions (PageResults).
    bool countResults = false;
    using Show = std::function<void(const std::string& line)>;
    // Each report line of the element, in this process or told by the server; empty: standard error, as
    // "titlehost: element: LINE".
    Show showReport{};
    // What the host has to say of the element's server: that it has gone, that pictures are back, why
    // they are not; empty: standard error, as "titlehost: LINE".
    Show showNotice{};
};

// Puts the task on air. The returned source ends the element when it is destroyed: the renderer and the
// region go with it. Throws SourceError with the element's own report when the element cannot start.
// An element in the server is watched: when its server ends or stops answering, the source says so
// (showNotice), makes the element again with the same settings (a new server starts) at the pace the
// element restarts its renderer, and its pictures come back by themselves; the picture on air meanwhile
// is the last one. A lasting failure on the way becomes its Problem().
std::unique_ptr<PictureSource> StartElementSource(const ElementSettings& settings);

}  // namespace host
