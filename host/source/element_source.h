#pragma once

// The element as the host's picture source: one element object, in the Quenvar server or in this process,
// created through its class object, bound, given the task, size and properties, started, and pulled from.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_region.h"
#include "common/offline_run.h"
#include "common/page_action.h"
#include "host/basics/frame_rate.h"
#include "host/basics/picture_source.h"
#include "host/basics/timed_action.h"
#include "host/source/action_sender.h"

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
    // The form the host's pictures are wanted in (common/frame_form.h, IVqTitleFrameForm); an element that
    // takes no other form hands over its own, which each Picture's `form` tells.
    std::int32_t frameForm = 0;
    // Queued for the page once, right after the element starts; an element made anew after its server
    // went gets them through the page's history, as it gets every action the last one took.
    std::vector<frame::PageAction> startActions{};
    // An offline run (IVqTitleOffline::SetOffline) instead of pictures on the wall clock. The source then
    // takes no picture on its announcement: each one waits for the host's Pull or Share, and the
    // element makes the next only after it. An element whose server goes is not made again (a new one
    // would not go on where the run was): the loss is the source's Lost() for good.
    std::optional<frame::OfflineRun> offline{};
    // In an offline run, asked before the start on the page's time (AskAt): each is carried out before the
    // first picture of its time. Their answers are counted with the others.
    std::vector<TimedAction> timedActions{};
    // Each answer to the page's actions (see ActionSender::Answered); empty: none is shown.
    ActionSender::Answered onAnswer{};
    using Show = std::function<void(const std::string& line)>;
    // Each report line of the element, in this process or told by the server; empty: standard error, as
    // "titlehost: element: LINE".
    Show showReport{};
    // What the host has to say of the element's server: that it has gone, that pictures are back, why
    // they are not; empty: standard error, as "titlehost: LINE".
    Show showNotice{};
    // Each action asked on the page's time, with the element's id of it (StartElementSource hands it to
    // the sender of the page's actions, which then counts and shows its answer).
    std::function<void(std::uint64_t id, frame::Verb verb)> askedAt{};
};

// Puts the task on air. The returned source ends the element when it is destroyed: the renderer and the
// region go with it. Throws SourceError with the element's own report when the element cannot start.
// Its Actions() queue the page's actions, asked of the element on a thread of their own.
// An element in the server is watched: when its server ends or stops answering, the source says so
// (showNotice), makes the element again with the same settings (a new server starts) at the pace the
// element restarts its renderer, and its pictures come back by themselves; the picture on air meanwhile
// is the last one. The new element is given the page's history before it starts, so that it shows the
// page as the last one had it, without animating in; the actions the last one took and did not answer
// are answered lost. A lasting failure on the way becomes its Problem().
std::unique_ptr<PictureSource> StartElementSource(const ElementSettings& settings);

}  // namespace host
