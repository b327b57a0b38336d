#pragma once

// The About box (dialog 100): modal, over its owner.

class QWidget;

namespace server {

// Returns the command that ended it: 1 (OK, Enter) or 2 (Escape, the close box).
int ShowAboutBox(QWidget* owner);

}  // namespace server
