#pragma once

// The main window (dialog 129), shown only when somebody starts the server by hand: a caption and an
// "Exit" button. It holds one lock of the server while it exists, and closing it ends the server even
// while clients still hold elements.

#include "plugin/server/main_thread_queue.h"

namespace server {

// Starts the window toolkit on the main thread, shows the window and runs the toolkit's loop, which also
// takes the quits posted to `mainThread`. Returns the code the loop ended with: the command that closed
// the window (1 Enter; 2 "Exit", Escape, the close box) or a posted quit's code; 0 when no window can be
// created in this session. `argc` and `argv` (may be null) go to the toolkit.
int RunMainWindow(int* argc, char** argv, MainThreadQueue& mainThread);

}  // namespace server
