#pragma once

// Serves one graphic to the engine, read-only: its document at "/", and the files of the manifest's
// folder and below at their paths. Nothing outside the folder is reached, by ".." or by a link.

#include <cstdint>
#include <filesystem>
#include <string>

#include "renderer/engine/scheme.h"

namespace renderer {

// The largest file the graphic may load through the scheme. Files are handed to the engine open, to be
// read in pieces as the page takes them (a video by ranges), so a film's size is no burden.
inline constexpr std::uintmax_t kLargestGraphicFile = std::uintmax_t{16} << 30;

class GraphicFolder {
public:
    // `folder` canonical; `document` the HTML served at "/".
    GraphicFolder(std::filesystem::path folder, std::string document)
        : m_folder(std::move(folder)), m_document(std::move(document)) {}

    // A file's answer holds it open, checked: the file the path led to when it was opened.
    engine::SchemeResponse Serve(const std::string& path, const std::string& method) const;

private:
    std::filesystem::path m_folder;
    std::string m_document;
};

// The MIME type the engine needs for a file of this name (modules must be served as JavaScript).
std::string MimeTypeOf(const std::filesystem::path& file);

}  // namespace renderer
