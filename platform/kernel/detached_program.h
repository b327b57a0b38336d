#pragma once

// A program started to outlive its starter: a server that other processes share. It runs in a session of
// its own with standard input and output on /dev/null and none of our other descriptors, and it is not
// our child (the system reaps it), so neither our end nor our signals reach it.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/kernel/unique_fd.h"

namespace platform {

struct DetachedProgram {
    pid_t pid = -1;
    // Readable once the program has ended (a process descriptor); empty when the system has none.
    UniqueFd ended;
};

// Starts arguments[0] (a path; nothing is searched). Standard error stays ours when it is a terminal or
// a file, where a user reads it; a pipe of ours would be held open for the server's whole life, so then it
// goes to /dev/null too. Throws std::system_error with the errno of a start that failed.
DetachedProgram StartDetached(const std::vector<std::string>& arguments);

}  // namespace platform
