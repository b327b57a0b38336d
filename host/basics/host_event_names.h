#pragma once

// The names of the events titlehost hands to its elements: "titlehost-PID-N". The element holds the event
// once it runs, so the name goes at once; a titlehost killed before that leaves its name, which the next
// one removes.

#include <sys/types.h>

#include <string>

namespace host {

// A name no other host uses: this process's id and a count.
std::string NewHostEventName();

// Removes the names that titlehost processes which have ended left in /dev/shm; returns how many.
int RemoveStaleHostEventNames();

// The titlehost process a name belongs to, or 0 when it is not a titlehost event's object name
// ("sem.titlehost-PID-N").
pid_t HostOfEventObject(const std::string& objectName);

}  // namespace host
