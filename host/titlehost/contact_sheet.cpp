/*
 * Samples the run's pictures into thumbnails and lays them out as one labelled grid. OnTick takes
 * a thumbnail at multiples of m_stride and thins the set when it grows too large, Compose draws
 * whatever is held, and Finish saves that. The first picture sampled fixes m_cell, the size that
 * later ones are scaled to whatever their own shape.
 */
#include "host/titlehost/contact_sheet.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/titlehost/label_font.h"
#include "host/titlehost/output_files.h"

namespace host {

namespace {

constexpr QRgb kBackground = 0xFF202020;
constexpr QRgb kLabelColour = 0xFFE0E0E0;
constexpr int kCheckerSquare = 8;

// A thumbnail of the picture, turned top-down. The scaling reads the picture in place and makes the copy
// the thumbnail lives in, so the picture's buffer is not held.
QImage MakeThumbnail(const Picture& picture, QSize cell) {
    const QImage view(picture.Data(), picture.width, picture.height,
                      static_cast<qsizetype>(picture.width) * 4, QImage::Format_ARGB32_Premultiplied);
    return view.scaled(cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).mirrored(false, true);
}

void DrawChecker(QPainter& painter, QRect area) {
    painter.fillRect(area, QColor(0x99, 0x99, 0x99));
    // Every other row starts one square further right, which makes the pattern; squares at the
    // edges are clipped so that none spills into the padding.
    for (int y = 0; y < area.height(); y += kCheckerSquare)
        for (int x = (y / kCheckerSquare % 2) * kCheckerSquare; x < area.width(); x += 2 * kCheckerSquare)
            painter.fillRect(
                QRect(area.x() + x, area.y() + y, kCheckerSquare, kCheckerSquare).intersected(area),
                QColor(0x66, 0x66, 0x66));
}

}  // namespace

// Aims at two samples a second: a rate of 25 gives llround(12.5) = 13 ticks. The floor of 1 keeps
// the modulo in OnTick from dividing by zero at rates below one.
ContactSheet::ContactSheet(std::string path, FrameRate rate)
    : m_path(std::move(path)), m_stride(std::max<std::int64_t>(1, std::llround(rate.PerSecond() / 2))) {
    if (!m_path.empty()) CheckWritableFile(m_path);
}

void ContactSheet::OnTick(const TickReport& report) {
    if (report.picture == nullptr || report.tick % m_stride != 0) return;
    const Picture& picture = *report.picture;
    if (m_cell.isEmpty()) {
        const int width = std::min(kThumbnailWidth, picture.width);
        // A 1920 by 1080 picture gives 320 by 180; at least one row is kept however wide and flat
        // the picture is.
        const int height = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(picture.height) * width / picture.width)));
        m_cell = QSize(width, height);
    }
    m_thumbnails.push_back({MakeThumbnail(picture, m_cell), report.seconds});
    // With a stride of 13 and a picture at every sample, the 25th thumbnail is tick 312. Thinning
    // leaves 13 of them, ticks 0, 26 and so on to 312, and the next sample at stride 26 is tick
    // 338.
    if (static_cast<int>(m_thumbnails.size()) > kMaxThumbnails) {
        // Thumbnails 0, 2, 4, ... stay: with the doubled stride the spacing stays even.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < m_thumbnails.size(); k += 2) m_thumbnails[kept++] = m_thumbnails[k];
        m_thumbnails.resize(kept);
        m_stride *= 2;
    }
}

QImage ContactSheet::Compose() const {
    if (m_thumbnails.empty()) return {};
    const int count = static_cast<int>(m_thumbnails.size());
    const int columns = std::min(count, kColumns);
    // Rounded up: 5 thumbnails in 4 columns need (5 + 3) / 4 = 2 rows.
    const int rows = (count + kColumns - 1) / kColumns;
    const int cellWidth = m_cell.width() + kPadding;
    const int cellHeight = m_cell.height() + kLabelHeight + kPadding;
    QImage sheet(columns * cellWidth + kPadding, rows * cellHeight + kPadding, QImage::Format_RGB32);
    sheet.fill(kBackground);
    {
        // The painter lives only in this block, so it has let go of the sheet before DrawLabel
        // writes to it.
        QPainter painter(&sheet);
        for (int k = 0; k < count; ++k) {
            const QPoint at(kPadding + k % kColumns * cellWidth, kPadding + k / kColumns * cellHeight);
            DrawChecker(painter, QRect(at, m_cell));
            painter.drawImage(at, m_thumbnails[k].image);
        }
    }
    for (int k = 0; k < count; ++k) {
        char label[32];
        std::snprintf(label, sizeof label, "%.2f s", m_thumbnails[k].seconds);
        // The label sits in the strip below its thumbnail, (16 - 10) / 2 = 3 pixels down.
        DrawLabel(
            sheet, kPadding + k % kColumns * cellWidth,
            kPadding + k / kColumns * cellHeight + m_cell.height() + (kLabelHeight - 5 * kLabelScale) / 2,
            label, kLabelColour, kLabelScale);
    }
    return sheet;
}

std::vector<double> ContactSheet::Times() const {
    std::vector<double> times;
    for (const Thumbnail& thumbnail : m_thumbnails) times.push_back(thumbnail.seconds);
    return times;
}

void ContactSheet::Finish(const RunStats& /*stats*/) {
    if (m_path.empty() || m_thumbnails.empty()) return;
    if (!Compose().save(QString::fromStdString(m_path), "PNG"))
        throw OutputError("cannot write the contact sheet " + m_path);
}

}  // namespace host
