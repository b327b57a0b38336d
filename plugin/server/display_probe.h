#pragma once

// Whether the window toolkit can open windows in this session. The toolkit ends the whole process when
// its platform cannot start (no display), so the server asks before it starts the toolkit.

namespace server {

// Honours the toolkit's own choice of platform ("-platform NAME" among the arguments, else
// QT_QPA_PLATFORM): a platform other than X11 is trusted as chosen; for X11 (the default) the display
// ("-display NAME", else DISPLAY) must accept a connection.
bool CanCreateWindows(int argc, char** argv);

}  // namespace server
