#include "gst/quenvar_src.h"

#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/frame_form.h"
#include "common/picture_clock.h"
#include "gst/frame_schedule.h"
#include "gst/source_actions.h"
#include "gst/source_properties.h"
#include "host/basics/page_task.h"
#include "host/basics/picture_copy.h"
#include "host/basics/picture_limits.h"
#include "host/source/element_source.h"
#include "platform/kernel/sanitizer_handover.h"

// Shared with the action signals.
GST_DEBUG_CATEGORY(quenvar_src_debug);
#define GST_CAT_DEFAULT quenvar_src_debug

namespace {

using quenvarsrc::FrameSchedule;
using quenvarsrc::SourceProperties;

struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GstBuffer, BufferUnref>;

// What of the element is C++: made in instance_init, destroyed in finalize.
struct SourceState {
    // The properties, the session and the picture on air, between the application's threads (properties,
    // state changes) and the streaming thread.
    std::mutex mutex;
    SourceProperties properties;
    std::string task;  // the page, made a task at start
    GstVideoInfo info{};
    bool negotiated = false;
    std::unique_ptr<host::PictureSource> session;  // the element on air, with its renderer
    // Actions queued by this source, over all its sessions, and those before the session on air: the
    // session's sender numbers its own from 1.
    std::uint64_t queued = 0;
    std::uint64_t queuedBefore = 0;
    std::optional<FrameSchedule> schedule;
    std::optional<frame::PictureClock> grid;  // the renderer's picture grid; none below one a second
    std::int32_t form = 0;                    // the frames' form (common/frame_form.h), asked of the element
    std::uint64_t nextFrame = 0;
    std::uint64_t announcedBefore = 0;
    BufferPtr onAir;  // pushed again, with the next times, while no new picture comes

    // The clock wait of the streaming thread, which unlock() cancels; under waitMutex (a lock of our own,
    // which the thread sanitizer sees, unlike GLib's).
    std::mutex waitMutex;
    GstClockID wait = nullptr;
    bool flushing = false;
    // The pipeline's latency, from its LATENCY event: the sinks show a frame that much after its time,
    // so a push may block that long without the source being late.
    std::atomic<GstClockTime> latency{0};
};

// The element's own names, unique in the process: its reports are told apart by them.
std::string ElementName(GstElement* element) {
    static std::atomic<unsigned> s_count{0};
    gchar* name = gst_element_get_name(element);
    std::string text = std::string(name != nullptr ? name : "quenvarsrc") + "-" + std::to_string(++s_count);
    g_free(name);
    return text;
}

}  // namespace

struct _GstQuenvarSrc {
    GstPushSrc parent;
    SourceState state;
};

G_DEFINE_TYPE(GstQuenvarSrc, gst_quenvar_src, GST_TYPE_PUSH_SRC)

namespace {

constexpr const char* kCaps =
    "video/x-raw, format=(string)BGRA, width=(int)[ 8, 16384 ], height=(int)[ 20, 16384 ], "
    "framerate=(fraction)[ 1/1000, 1000/1 ], pixel-aspect-ratio=(fraction)1/1";

GstStaticPadTemplate g_srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(kCaps));

GstQuenvarSrc* Self(gpointer object) {
    return GST_QUENVAR_SRC(object);
}

// Ends the element and its renderer; nothing of them is left when this returns, but the region's names,
// which the element unlinks as it releases them.
void EndSession(GstQuenvarSrc* self) {
    std::unique_ptr<host::PictureSource> session;
    {
        std::lock_guard lock(self->state.mutex);
        session = std::move(self->state.session);
    }
    if (session) GST_INFO_OBJECT(self, "ending the element");
}

gboolean Start(GstBaseSrc* base) {
    GstQuenvarSrc* self = Self(base);
    SourceState& state = self->state;
    std::lock_guard lock(state.mutex);
    if (state.properties.location.empty()) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No page to show: set the location property."),
                          (nullptr));
        return FALSE;
    }
    try {
        state.task = host::PageTask(state.properties.location);
    } catch (const host::PageError& error) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", error.what()), (nullptr));
        return FALSE;
    }
    state.negotiated = false;
    state.nextFrame = 0;
    state.announcedBefore = 0;
    state.onAir.reset();
    return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
    GstQuenvarSrc* self = Self(base);
    EndSession(self);
    std::lock_guard lock(self->state.mutex);
    self->state.negotiated = false;
    self->state.onAir.reset();
    return TRUE;
}

// The element in the place the mode asks for; throws SourceError with the element's own report.
std::unique_ptr<host::PictureSource> StartSession(GstQuenvarSrc* self, host::ElementSettings settings,
                                                  quenvarsrc::SourceMode mode) {
    settings.inProcess = mode == quenvarsrc::SourceMode::kInProcess;
    if (mode == quenvarsrc::SourceMode::kAuto) {
        try {
            auto session = host::StartElementSource(settings);
            GST_INFO_OBJECT(self, "element %s made in the server", settings.name.c_str());
            return session;
        } catch (const host::SourceError& error) {
            GST_INFO_OBJECT(self, "no server (%s): the element is made in this process", error.what());
            settings.inProcess = true;
        }
    }
    auto session = host::StartElementSource(settings);
    GST_INFO_OBJECT(self, "element %s made %s, %dx%d at %d/%d", settings.name.c_str(),
                    settings.inProcess ? "in this process" : "in the server", settings.geometry.width,
                    settings.geometry.height, settings.rate.numerator, settings.rate.denominator);
    return session;
}

// The element is made when the size and the rate are known, and made again when they change.
gboolean SetCaps(GstBaseSrc* base, GstCaps* caps) {
    GstQuenvarSrc* self = Self(base);
    SourceState& state = self->state;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FPS_N(&info) <= 0 ||
        GST_VIDEO_INFO_FPS_D(&info) <= 0)
        return FALSE;

    std::unique_ptr<host::PictureSource> old;
    {
        std::lock_guard lock(state.mutex);
        if (state.session && state.negotiated && gst_video_info_is_equal(&info, &state.info)) return TRUE;
        old = std::move(state.session);
    }
    // Outside the lock: its sender may be posting an answer whose handler asks for the next action.
    old.reset();
    std::lock_guard lock(state.mutex);

    host::ElementSettings settings;
    settings.task = state.task;
    const SourceProperties& p = state.properties;
    settings.geometry = frame::FrameGeometry{GST_VIDEO_INFO_WIDTH(&info),
                                             GST_VIDEO_INFO_HEIGHT(&info),
                                             p.topCrop,
                                             p.bottomCrop,
                                             p.leftCrop,
                                             p.rightCrop};
    if (const std::string error = host::PictureLimitError(settings.geometry); !error.empty()) {
        GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", error.c_str()), (nullptr));
        return FALSE;
    }
    settings.filters = p.filters;
    // The frames as downstream takes them, so that the element writes each one where it is pushed from.
    settings.frameForm = frame::kFrameTopDown | (p.premultiplied ? 0 : frame::kFrameStraight);
    settings.data = p.data;
    settings.engine = p.engine;
    settings.rate = host::FrameRate{GST_VIDEO_INFO_FPS_N(&info), GST_VIDEO_INFO_FPS_D(&info)};
    if (p.offline) {
        // num-buffers is the run's length; without it the run goes on until the stream ends.
        const gint frames = GST_BASE_SRC(self)->num_buffers;
        settings.offline = frame::OfflineRun{settings.rate.numerator, settings.rate.denominator, 0,
                                             frames > 0 ? frames : 0, 0};
        if (settings.engine.empty()) settings.engine = "chromium";
    }
    if (p.autoplay) {
        frame::PageAction play;
        play.verb = frame::Verb::Play;
        // Offline, on the page's time: in the first frame already.
        if (p.offline)
            settings.timedActions.push_back({0, play});
        else
            settings.startActions.push_back(play);
    }
    settings.name = ElementName(GST_ELEMENT(self));
    settings.showReport = [self](const std::string& line) { GST_WARNING_OBJECT(self, "%s", line.c_str()); };
    state.queuedBefore = state.queued;
    settings.onAnswer = [self, before = state.queued](std::uint64_t number,
                                                      const frame::ActionAnswer& answer) {
        quenvarsrc::PostAnswer(GST_ELEMENT(self), number == 0 ? 0 : before + number, answer);
    };
    // The server's end and the element's return are news for the application: a warning on the bus.
    settings.showNotice = [self](const std::string& line) {
        GST_ELEMENT_WARNING(self, RESOURCE, READ, ("%s", line.c_str()), (nullptr));
    };
    try {
        state.session = StartSession(self, settings, p.mode);
    } catch (const host::SourceError& error) {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", error.what()),
                          ("the element could not be started"));
        return FALSE;
    }
    state.queued += settings.startActions.size() + settings.timedActions.size();
    state.form = settings.frameForm;
    state.info = info;
    state.negotiated = true;
    state.schedule.emplace(settings.rate.numerator, settings.rate.denominator);
    state.grid.reset();
    if (settings.rate.PerSecond() >= 1) state.grid.emplace(settings.rate.PerSecond());
    state.announcedBefore = 0;
    state.onAir.reset();
    return TRUE;
}

// A size and rate the caller leaves open become 1920 x 1080 at 25 a second, or the nearest allowed.
GstCaps* Fixate(GstBaseSrc* base, GstCaps* caps) {
    caps = gst_caps_make_writable(caps);
    GstStructure* structure = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(structure, "width", 1920);
    gst_structure_fixate_field_nearest_int(structure, "height", 1080);
    gst_structure_fixate_field_nearest_fraction(structure, "framerate", 25, 1);
    return GST_BASE_SRC_CLASS(gst_quenvar_src_parent_class)->fixate(base, caps);
}

// A picture is taken at the start of its frame and may be one of the element's ticks old by then.
gboolean Query(GstBaseSrc* base, GstQuery* query) {
    GstQuenvarSrc* self = Self(base);
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        std::lock_guard lock(self->state.mutex);
        // Not live offline: the base class says so.
        if (self->state.properties.offline)
            return GST_BASE_SRC_CLASS(gst_quenvar_src_parent_class)->query(base, query);
        if (!self->state.negotiated) return FALSE;
        const GstClockTime latency = gst_util_uint64_scale_int(
            GST_SECOND, GST_VIDEO_INFO_FPS_D(&self->state.info), GST_VIDEO_INFO_FPS_N(&self->state.info));
        // No upper bound: each frame is taken at its time and pushed, and waits downstream as long as needed.
        gst_query_set_latency(query, TRUE, latency, GST_CLOCK_TIME_NONE);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(gst_quenvar_src_parent_class)->query(base, query);
}

gboolean Unlock(GstBaseSrc* base) {
    GstQuenvarSrc* self = Self(base);
    std::lock_guard lock(self->state.waitMutex);
    self->state.flushing = true;
    if (self->state.wait != nullptr) gst_clock_id_unschedule(self->state.wait);
    return TRUE;
}

gboolean UnlockStop(GstBaseSrc* base) {
    GstQuenvarSrc* self = Self(base);
    std::lock_guard lock(self->state.waitMutex);
    self->state.flushing = false;
    return TRUE;
}

// When to take the picture of a frame that starts at `start` on `clock` and is due downstream at `due`:
// on the picture grid (gst/frame_schedule.h, TakeMoment). The element announces each picture half a period
// after the grid; a frame taken on the grid is as far as can be from the announcements. The frame's times
// stay as they are: the picture is at most a period older, as the latency allows.
GstClockTime OnPictureGrid(GstClock* clock, GstClockTime start, GstClockTime due,
                           const frame::PictureClock& grid) {
    const GstClockTime now = gst_clock_get_time(clock);
    // The pipeline's clock need not be the steady one: the grid is placed on it from this moment.
    const auto steadyNow = std::chrono::steady_clock::now();
    const auto steady = [&](GstClockTime time) {
        return steadyNow +
               std::chrono::nanoseconds(static_cast<std::int64_t>(time) - static_cast<std::int64_t>(now));
    };
    const auto take = quenvarsrc::TakeMoment(grid, steadyNow, steady(start), steady(due));
    if (take <= steadyNow) return now;
    return now + static_cast<GstClockTime>(std::chrono::nanoseconds(take - steadyNow).count());
}

// Waits until `time` on `clock`; false when unlock() cancelled the wait.
bool WaitUntil(GstQuenvarSrc* self, GstClock* clock, GstClockTime time) {
    GstClockID id = nullptr;
    {
        std::lock_guard lock(self->state.waitMutex);
        if (self->state.flushing) return false;
        id = gst_clock_new_single_shot_id(clock, time);
        self->state.wait = id;
    }
    const GstClockReturn result = gst_clock_id_wait(id, nullptr);
    {
        std::lock_guard lock(self->state.waitMutex);
        self->state.wait = nullptr;
    }
    gst_clock_id_unref(id);
    return result != GST_CLOCK_UNSCHEDULED;
}

using HeldPicture = std::shared_ptr<const host::Picture>;

// Downstream's last unref, on whichever thread: its reads came before it, through GLib's atomics the
// thread sanitizer cannot see, and the pool writes into this memory again only after it.
void LetGoOfPicture(gpointer given) {
    const std::unique_ptr<HeldPicture> held(static_cast<HeldPicture*>(given));
    platform::MarkTaken((*held)->Data());
}

// A buffer whose memory is the picture's, held until downstream lets the last buffer of it go.
GstBuffer* PictureBuffer(HeldPicture picture, gsize bytes) {
    auto held = std::make_unique<HeldPicture>(std::move(picture));
    // Read-only: a downstream element that would write into it copies it first.
    auto* data = const_cast<std::uint8_t*>((*held)->Data());
    return gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, data, bytes, 0, bytes, held.release(),
                                       LetGoOfPicture);
}

// A buffer with the element's waiting picture (`read`), or a transparent one when there is none and
// `transparent` is asked for. The element wrote the picture in the frames' form into memory of the
// source's pool (host/source/frame_pool.h): that memory is pushed as it is, without a copy. A picture of
// another form or size (an element that takes no form) is copied into a buffer of its own.
GstFlowReturn ReadIntoBuffer(GstQuenvarSrc* self, SourceState& state, bool transparent, BufferPtr& buffer,
                             bool& read) {
    const std::shared_ptr<const host::Picture> picture = state.session->Share();
    read = picture != nullptr;
    if (!read && !transparent) return GST_FLOW_OK;
    const gsize bytes = GST_VIDEO_INFO_SIZE(&state.info);
    if (read && picture->form == state.form && picture->width == GST_VIDEO_INFO_WIDTH(&state.info) &&
        picture->height == GST_VIDEO_INFO_HEIGHT(&state.info) &&
        GST_VIDEO_INFO_PLANE_STRIDE(&state.info, 0) == picture->width * 4 &&
        bytes == static_cast<gsize>(picture->width) * static_cast<gsize>(picture->height) * 4) {
        // The element's thread wrote it before the pool handed it here; downstream reads it on another.
        platform::MarkHandedOver(picture->Data());
        buffer.reset(PictureBuffer(picture, bytes));
        return GST_FLOW_OK;
    }
    GstBuffer* fresh = nullptr;
    const GstFlowReturn result =
        GST_BASE_SRC_GET_CLASS(self)->alloc(GST_BASE_SRC(self), GST_BUFFER_OFFSET_NONE, bytes, &fresh);
    if (result != GST_FLOW_OK) return result;
    buffer.reset(fresh);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &state.info, buffer.get(), GST_MAP_WRITE)) {
        GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("Cannot write into a video buffer."), (nullptr));
        return GST_FLOW_ERROR;
    }
    const auto form = (state.form & frame::kFrameStraight) != 0 ? host::AlphaForm::kStraight
                                                                : host::AlphaForm::kPremultiplied;
    host::CopyToFrame(read ? picture->Data() : nullptr, read ? picture->width : 0, read ? picture->height : 0,
                      static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                      GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                      static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)), form,
                      read ? picture->form : 0);
    // Downstream reads it on another thread, after GStreamer's queues.
    platform::MarkHandedOver(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    gst_video_frame_unmap(&frame);
    return GST_FLOW_OK;
}

// The picture on air after a new one was announced, or before the first: a fresh buffer with the element's
// picture in it, or a transparent one while there is none.
GstFlowReturn TakePicture(GstQuenvarSrc* self, SourceState& state) {
    const std::uint64_t announced = state.session->Announced();
    if (state.onAir && announced == state.announcedBefore) return GST_FLOW_OK;
    BufferPtr buffer;
    bool read = false;
    if (const GstFlowReturn result = ReadIntoBuffer(self, state, !state.onAir, buffer, read);
        result != GST_FLOW_OK)
        return result;
    if (read) state.announcedBefore = announced;
    if (read || !state.onAir) state.onAir = std::move(buffer);
    return GST_FLOW_OK;
}

// Whether the session goes on: an end of stream ended it, or it stopped delivering (an error on the bus).
// The state's lock held.
GstFlowReturn SessionState(GstQuenvarSrc* self) {
    const SourceState& state = self->state;
    if (!state.session) return GST_FLOW_EOS;
    if (const std::string problem = state.session->Problem(); !problem.empty()) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", problem.c_str()),
                          ("the element stopped delivering pictures"));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

bool Flushing(SourceState& state) {
    std::lock_guard lock(state.waitMutex);
    return state.flushing;
}

// Offline, frame n is the element's picture n, taken as soon as it is made: stamped n / rate exactly, it
// lasts to the next frame's time. The element makes the next only once this one is taken, so a downstream
// that is slow holds the run back and nothing is skipped. The wait gives way every few milliseconds to
// unlock() and to the application's action signals, which take the same lock.
GstFlowReturn CreateOffline(GstQuenvarSrc* self, GstBuffer** out) {
    SourceState& state = self->state;
    for (;;) {
        if (Flushing(state)) return GST_FLOW_FLUSHING;
        std::lock_guard lock(state.mutex);
        if (const GstFlowReturn result = SessionState(self); result != GST_FLOW_OK) return result;
        // The session's own count: an element made anew (new caps) starts its pictures again.
        if (!state.session->WaitForAnnouncement(state.announcedBefore, std::chrono::milliseconds(50)))
            continue;
        BufferPtr buffer;
        bool read = false;
        if (const GstFlowReturn result = ReadIntoBuffer(self, state, false, buffer, read);
            result != GST_FLOW_OK)
            return result;
        if (!read) continue;
        ++state.announcedBefore;
        const std::uint64_t frame = state.nextFrame++;
        const auto at = [&](std::uint64_t n) {
            return gst_util_uint64_scale(n,
                                         GST_SECOND * static_cast<guint64>(GST_VIDEO_INFO_FPS_D(&state.info)),
                                         static_cast<guint64>(GST_VIDEO_INFO_FPS_N(&state.info)));
        };
        GST_BUFFER_PTS(buffer.get()) = at(frame);
        GST_BUFFER_DTS(buffer.get()) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer.get()) = at(frame + 1) - at(frame);
        GST_BUFFER_OFFSET(buffer.get()) = frame;
        GST_BUFFER_OFFSET_END(buffer.get()) = frame + 1;
        *out = buffer.release();
        return GST_FLOW_OK;
    }
}

GstFlowReturn Create(GstPushSrc* push, GstBuffer** out) {
    GstQuenvarSrc* self = Self(push);
    SourceState& state = self->state;
    bool offline = false;
    {
        std::lock_guard lock(state.mutex);
        offline = state.properties.offline;
    }
    if (offline) return CreateOffline(self, out);
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(self));
    const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(self));
    std::uint64_t frame = 0;
    std::uint64_t start = 0;
    GstClockTime takeAt = 0;
    {
        std::lock_guard lock(state.mutex);
        // Ended by an end of stream.
        if (!state.session) {
            if (clock != nullptr) gst_object_unref(clock);
            return GST_FLOW_EOS;
        }
        GstClockTime now = FrameSchedule::kNone;
        if (clock != nullptr) {
            const GstClockTime time = gst_clock_get_time(clock);
            const GstClockTime latency = state.latency.load();
            now = time > base + latency ? time - base - latency : 0;
        }
        frame = state.schedule->Next(state.nextFrame, now);
        start = state.schedule->Start(frame);
        takeAt = base + start;
        if (clock != nullptr && state.grid)
            takeAt = OnPictureGrid(clock, takeAt, takeAt + state.latency.load(), *state.grid);
    }
    if (clock != nullptr) {
        const bool waited = WaitUntil(self, clock, takeAt);
        gst_object_unref(clock);
        if (!waited) return GST_FLOW_FLUSHING;
    }

    std::lock_guard lock(state.mutex);
    if (const GstFlowReturn result = SessionState(self); result != GST_FLOW_OK) return result;
    if (const GstFlowReturn result = TakePicture(self, state); result != GST_FLOW_OK) return result;

    // A repeated picture shares the memory of the one on air; only its times are new.
    GstBuffer* buffer = gst_buffer_copy(state.onAir.get());
    GST_BUFFER_PTS(buffer) = start;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = state.schedule->Duration(frame);
    GST_BUFFER_OFFSET(buffer) = frame;
    GST_BUFFER_OFFSET_END(buffer) = frame + 1;
    if (frame != state.nextFrame) {
        GST_DEBUG_OBJECT(self, "%" G_GUINT64_FORMAT " frames late: skipped", frame - state.nextFrame);
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    }
    state.nextFrame = frame + 1;
    *out = buffer;
    return GST_FLOW_OK;
}

gboolean Event(GstBaseSrc* base, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_LATENCY) {
        GstClockTime latency = 0;
        gst_event_parse_latency(event, &latency);
        Self(base)->state.latency.store(GST_CLOCK_TIME_IS_VALID(latency) ? latency : 0);
    }
    return GST_BASE_SRC_CLASS(gst_quenvar_src_parent_class)->event(base, event);
}

// End of stream, however it came (an application's EOS, num-buffers): the renderer goes at once, not
// only when the pipeline is stopped.
GstPadProbeReturn OnDownstreamEvent(GstPad*, GstPadProbeInfo* info, gpointer self) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) EndSession(Self(self));
    return GST_PAD_PROBE_OK;
}

// An action signal: queued for the page of the element on air; before the stream has started there is none.
gboolean AskPage(GstElement* element, const frame::PageAction& action) {
    GstQuenvarSrc* self = Self(element);
    const std::string verb(frame::VerbName(action.verb));
    std::lock_guard lock(self->state.mutex);
    host::ActionSender* const sender = self->state.session ? self->state.session->Actions() : nullptr;
    if (!sender) {
        GST_WARNING_OBJECT(self, "%s: no element is on air yet", verb.c_str());
        return FALSE;
    }
    const std::optional<std::uint64_t> number = sender->TryPut(action);
    if (!number) {
        GST_WARNING_OBJECT(self, "%s: refused, %zu actions wait already", verb.c_str(),
                           host::ActionSender::kMaxQueued);
        return FALSE;
    }
    self->state.queued = self->state.queuedBefore + *number;
    return TRUE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstQuenvarSrc* self = Self(object);
    std::lock_guard lock(self->state.mutex);
    if (!quenvarsrc::SetSourceProperty(self->state.properties, id, value))
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    // Read by the base class as the state goes to PAUSED, before the stream starts.
    gst_base_src_set_live(GST_BASE_SRC(self), !self->state.properties.offline);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstQuenvarSrc* self = Self(object);
    std::lock_guard lock(self->state.mutex);
    if (!quenvarsrc::GetSourceProperty(self->state.properties, id, value))
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void Finalize(GObject* object) {
    std::destroy_at(&Self(object)->state);
    G_OBJECT_CLASS(gst_quenvar_src_parent_class)->finalize(object);
}

}  // namespace

static void gst_quenvar_src_class_init(GstQuenvarSrcClass* klass) {
    GST_DEBUG_CATEGORY_INIT(quenvar_src_debug, "quenvarsrc", 0, "web page source through a Quenvar element");
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    quenvarsrc::InstallSourceProperties(objectClass);
    quenvarsrc::InstallActionSignals(G_TYPE_FROM_CLASS(klass), AskPage);

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        elementClass, "Quenvar web page source", "Source/Video",
        "Puts a web page on air through a Quenvar title element: B, G, R, A pictures with alpha",
        "Quenvar developers");
    gst_element_class_add_static_pad_template(elementClass, &g_srcTemplate);

    GstBaseSrcClass* baseClass = GST_BASE_SRC_CLASS(klass);
    baseClass->start = Start;
    baseClass->stop = Stop;
    baseClass->set_caps = SetCaps;
    baseClass->fixate = Fixate;
    baseClass->query = Query;
    baseClass->unlock = Unlock;
    baseClass->unlock_stop = UnlockStop;
    baseClass->event = Event;
    GST_PUSH_SRC_CLASS(klass)->create = Create;
}

static void gst_quenvar_src_init(GstQuenvarSrc* self) {
    std::construct_at(&self->state);
    GstBaseSrc* base = GST_BASE_SRC(self);
    gst_base_src_set_live(base, TRUE);
    gst_base_src_set_format(base, GST_FORMAT_TIME);
    gst_pad_add_probe(GST_BASE_SRC_PAD(base), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnDownstreamEvent, self,
                      nullptr);
}
