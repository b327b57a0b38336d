#pragma once

// The program's icon (resource 128) as the window toolkit's pictures.

#include <QIcon>
#include <QPixmap>

namespace server {

// Both sizes of the icon, 16 x 16 and 32 x 32.
QIcon ProgramIconSet();
QPixmap ProgramIconPixmap(int side);

}  // namespace server
