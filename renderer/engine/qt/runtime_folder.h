#pragma once

// The private runtime folder that Qt and the engine's helpers want, made by Vitrel in /tmp when the
// session gives none. /tmp is shared with every user: a folder of that name may already be someone
// else's, or open to others.

#include <string>

namespace engine::qt {

// Makes `path` a folder of this process's user with mode 0700, or finds it so. Empty text when it can
// be used; otherwise why not (it is then left as it is).
std::string MakePrivateFolder(const std::string& path);

}  // namespace engine::qt
