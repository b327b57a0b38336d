#pragma once

// The address a browser's address bar makes of a text, for either binding: a file path loads that file.

#include <QUrl>
#include <string>

namespace engine {

QUrl FixedUpAddress(const std::string& text);

}  // namespace engine
