#include "plugin/server/dialog_units.h"

#include <QFontMetrics>

namespace server {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average over the Latin letters, rounded as the dialog manager rounds it.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseWidth = (letters / 26 + 1) / 2;
    m_baseHeight = metrics.height();
}

QRect DialogUnits::Rect(const plugin::DialogRect& rect) const {
    const auto across = [&](int units) { return (units * m_baseWidth + 2) / 4; };
    const auto down = [&](int units) { return (units * m_baseHeight + 4) / 8; };
    return QRect(across(rect.x), down(rect.y), across(rect.width), down(rect.height));
}

}  // namespace server
