#pragma once

// Whether a file output can be written, found out before the run instead of after it.

#include <string>

namespace host {

// Throws OutputError naming `path` when a file cannot be created or written there. Leaves no file
// behind that was not there before.
void CheckWritableFile(const std::string& path);

// The same for new files in `folder`, which must exist.
void CheckWritableFolder(const std::string& folder);

// Makes `folder` (and its parents) when it does not exist, then checks it as CheckWritableFolder does.
void MakeWritableFolder(const std::string& folder);

}  // namespace host
