// A GStreamer source as a host in the pipeline's own process takes it: SOURCE ! video/x-raw,format=BGRA,...
// ! appsink on the pipeline clock, each buffer mapped read-only and its page stamp read where the source
// left it, as the host's run loop reads a picture the element wrote. What leaves the process is one small
// record per picture (bench/pulled_picture.h) on standard output, not the picture, so that the pipeline
// costs what a host's consumer costs and no pipe's copies.
//   bench_gst_pull WIDTH HEIGHT RATE SOURCE [PROPERTY=VALUE...]

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/page_stamp.h"
#include "bench/pulled_picture.h"

namespace {

struct Unref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};

// The bus's error, if one came; empty otherwise.
std::string BusError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    if (!message) return {};
    std::string said = "the stream ended";
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        said = error ? error->message : "an error";
        if (error) g_error_free(error);
    }
    gst_message_unref(message);
    return said;
}

bool WriteAll(const void* data, std::size_t bytes) {
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t wrote = write(STDOUT_FILENO, at, bytes);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        at += wrote;
        bytes -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_gst_pull WIDTH HEIGHT RATE SOURCE [PROPERTY=VALUE...]\n");
        return 2;
    }
    gst_init(nullptr, nullptr);
    const std::string caps = std::string("video/x-raw,format=BGRA,width=") + argv[1] + ",height=" + argv[2] +
                             ",framerate=" + argv[3] + "/1";
    std::vector<const gchar*> words(argv + 4, argv + argc);
    for (const char* rest : {"!", caps.c_str(), "!", "appsink", "name=pull", "sync=true", "max-buffers=1"})
        words.push_back(rest);
    words.push_back(nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launchv(words.data(), &error);
    if (!pipeline || error) {
        std::fprintf(stderr, "bench_gst_pull: %s\n", error ? error->message : "no pipeline");
        return 1;
    }
    const std::unique_ptr<GstElement, Unref> owned(pipeline);
    const std::unique_ptr<GstElement, Unref> sink(gst_bin_get_by_name(GST_BIN(pipeline), "pull"));
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int status = 0;
    for (;;) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), GST_SECOND / 5);
        if (!sample) {
            if (const std::string problem = BusError(pipeline); !problem.empty()) {
                std::fprintf(stderr, "bench_gst_pull: %s\n", problem.c_str());
                status = 1;
                break;
            }
            continue;
        }
        bench::PulledPicture pulled;
        GstMapInfo map;
        if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
            if (map.size >= static_cast<gsize>(width) * static_cast<gsize>(height) * 4) {
                const std::optional<bench::Stamp> stamp =
                    bench::ReadStamp(width, height, [&](std::int32_t x, std::int32_t y) {
                        return map.data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x)) *
                                              4;
                    });
                pulled.wallMs = bench::WallMilliseconds();
                if (stamp) {
                    pulled.readable = 1;
                    pulled.stamp = *stamp;
                }
            }
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        }
        gst_sample_unref(sample);
        // The bench has stopped reading: the measurement is over.
        if (!WriteAll(&pulled, sizeof pulled)) break;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return status;
}
