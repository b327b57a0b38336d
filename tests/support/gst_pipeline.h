#pragma once

// GStreamer for the source's tests: the plug-in library of the build loaded into this process, and
// pipelines, harnesses, buses and samples held by RAII.

#include <gst/app/gstappsink.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/sanitizer_handover.h"
#include "tests/support/renderer_seen.h"

namespace testing_support {

// GStreamer started once per process, with the build's quenvarsrc in its registry.
inline void EnsureGstReady() {
    static const bool ready = [] {
        gst_init(nullptr, nullptr);
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(QUENVAR_GST_PLUGIN, &error);
        if (plugin == nullptr) {
            ADD_FAILURE() << "cannot load " << QUENVAR_GST_PLUGIN << ": " << (error ? error->message : "?");
            if (error != nullptr) g_error_free(error);
            return false;
        }
        gst_object_unref(plugin);
        return true;
    }();
    ASSERT_TRUE(ready);
}

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct HarnessTeardown {
    void operator()(GstHarness* harness) const { gst_harness_teardown(harness); }
};
using Buffer = std::unique_ptr<GstBuffer, BufferUnref>;
using Sample = std::unique_ptr<GstSample, SampleUnref>;
using Message = std::unique_ptr<GstMessage, MessageUnref>;
using Caps = std::unique_ptr<GstCaps, CapsUnref>;
using Harness = std::unique_ptr<GstHarness, HarnessTeardown>;

// A pipeline from a gst-launch-1.0 description, set to NULL and released when it goes.
class Pipeline {
public:
    explicit Pipeline(const std::string& description) {
        GError* error = nullptr;
        m_pipeline.reset(gst_parse_launch(description.c_str(), &error));
        if (error != nullptr) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
    }
    ~Pipeline() {
        if (m_pipeline) gst_element_set_state(Get(), GST_STATE_NULL);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* Get() const { return GST_ELEMENT(m_pipeline.get()); }
    GstElement* ByName(const char* name) const {
        GstElement* element = gst_bin_get_by_name(GST_BIN(Get()), name);
        gst_object_unref(element);  // the pipeline holds it
        return element;
    }
    GstStateChangeReturn SetState(GstState state) const { return gst_element_set_state(Get(), state); }

    // The first message of one of `types` within `timeout`; null when none came.
    Message WaitFor(GstMessageType types,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        std::unique_ptr<GstBus, ObjectUnref> bus(gst_element_get_bus(Get()));
        return Message(gst_bus_timed_pop_filtered(
            bus.get(), static_cast<GstClockTime>(timeout.count()) * GST_MSECOND, types));
    }

    // The next picture from the appsink named `sink`; null at the end of the stream or after `timeout`.
    Sample Pull(const char* sink = "sink",
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        return Sample(gst_app_sink_try_pull_sample(GST_APP_SINK(ByName(sink)),
                                                   static_cast<GstClockTime>(timeout.count()) * GST_MSECOND));
    }

private:
    std::unique_ptr<GstElement, ObjectUnref> m_pipeline;
};

// The text of an error message.
inline std::string ErrorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error != nullptr ? error->message : "";
    if (error != nullptr) g_error_free(error);
    g_free(debug);
    return text;
}

// A picture of B, G, R, A pixels, top line first, copied out of a buffer of `info`.
struct Frame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    bool Transparent() const {
        for (const std::uint32_t pixel : pixels)
            if (pixel != 0) return false;
        return true;
    }
};

inline Frame ReadFrame(GstBuffer* buffer, const GstVideoInfo& info) {
    Frame frame;
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
        ADD_FAILURE() << "cannot map the buffer";
        return frame;
    }
    frame.width = GST_VIDEO_FRAME_WIDTH(&mapped);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    platform::MarkTaken(data);
    const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0));
    for (std::int32_t y = 0; y < frame.height; ++y)
        std::memcpy(&frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width)],
                    data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(frame.width) * 4);
    // Read: the memory may be the source's to write into again once the buffer is let go.
    platform::MarkHandedOver(data);
    gst_video_frame_unmap(&mapped);
    return frame;
}

inline Frame ReadFrame(GstSample* sample) {
    GstVideoInfo info;
    gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
    return ReadFrame(gst_sample_get_buffer(sample), info);
}

}  // namespace testing_support
