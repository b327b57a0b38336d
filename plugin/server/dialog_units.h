#pragma once

// Dialog units in pixels for a dialog's font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height, so that a dialog keeps its proportions with
// whatever font the system has.

#include <QFont>
#include <QRect>

#include "plugin/resources/dialog_templates.h"

namespace server {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    QRect Rect(const plugin::DialogRect& rect) const;
    QSize Size(const plugin::DialogRect& rect) const { return Rect(rect).size(); }

private:
    int m_baseWidth;
    int m_baseHeight;
};

}  // namespace server
