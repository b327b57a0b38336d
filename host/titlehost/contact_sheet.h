#pragma once

// A contact sheet of the run: thumbnails of the picture on air at evenly spaced times, each with its
// host time below it, in a grid, written as one PNG at the end. Transparent parts of the page show a
// checkerboard. However long the run, the sheet keeps at most kMaxThumbnails: when it is full it drops
// every other thumbnail and samples half as often.

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "host/basics/frame_rate.h"
#include "host/titlehost/run_loop.h"

namespace host {

class ContactSheet final : public PictureOutput {
public:
    static constexpr int kMaxThumbnails = 24;
    static constexpr int kColumns = 4;
    static constexpr int kThumbnailWidth = 320;  // narrower pictures keep their own width
    static constexpr int kPadding = 8;
    static constexpr int kLabelScale = 2;
    static constexpr int kLabelHeight = 5 * kLabelScale + 6;

    // Writes to `path` at Finish; an empty path only collects (tests). Throws OutputError at once when
    // `path` cannot be written.
    ContactSheet(std::string path, FrameRate rate);

    void OnTick(const TickReport& report) override;
    // Writes the sheet; a run without any picture writes none. Throws OutputError when it cannot.
    void Finish(const RunStats& stats) override;

    // The sheet of the thumbnails taken so far; a null image before the first.
    QImage Compose() const;
    std::vector<double> Times() const;

private:
    struct Thumbnail {
        QImage image;
        double seconds;
    };

    const std::string m_path;
    std::int64_t m_stride;  // ticks between samples
    std::vector<Thumbnail> m_thumbnails;
    QSize m_cell;
};

}  // namespace host
