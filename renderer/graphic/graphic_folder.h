#pragma once

// Serves one graphic to the engine, read-only: its document at "/", and the files of the manifest's
// folder and below at their paths. Nothing outside the folder is reached, by ".." or by a link.

#include <filesystem>
#include <string>

#include "renderer/engine/scheme.h"

namespace renderer {

// The largest file the graphic may load through the scheme.
inline constexpr std::uintmax_t kLargestGraphicFile = std::uintmax_t{256} << 20;

class GraphicFolder {
public:
    // `folder` canonical; `document` the HTML served at "/".
    GraphicFolder(std::filesystem::path folder, std::string document)
        : m_folder(std::move(folder)), m_document(std::move(document)) {}

    engine::SchemeResponse Serve(const std::string& path, const std::string& method) const;

private:
    std::filesystem::path m_folder;
    std::string m_document;
};

// The MIME type the engine needs for a file of this name (modules must be served as JavaScript).
std::string MimeTypeOf(const std::filesystem::path& file);

}  // namespace renderer
