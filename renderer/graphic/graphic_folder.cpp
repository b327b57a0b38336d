/*
 * Answers requests for a graphic's document from memory and for its files from disk, with a type
 * chosen by file extension. Serve checks the method, the form of the path, where it really leads,
 * and the file's kind and size before it reads the whole file into the body.
 */
#include "renderer/graphic/graphic_folder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace renderer {

namespace {

// Suffixes are lower case with their dot. The count must match the entries: one too high would
// leave an empty pair, which gives files without an extension an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
    {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".json", "application/json"},
    {".css", "text/css"},       {".html", "text/html"},      {".htm", "text/html"},
    {".svg", "image/svg+xml"},  {".png", "image/png"},       {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},    {".gif", "image/gif"},       {".webp", "image/webp"},
    {".avif", "image/avif"},    {".woff", "font/woff"},      {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},       {".otf", "font/otf"},        {".mp4", "video/mp4"},
    {".webm", "video/webm"},    {".mp3", "audio/mpeg"},      {".wasm", "application/wasm"},
    {".txt", "text/plain"},
}};

}  // namespace

std::string MimeTypeOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // tolower needs an unsigned value, hence the lambda. "Photo.JPG" is looked up as ".jpg".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : kTypes)
        if (suffix == extension) return std::string(type);
    return "application/octet-stream";
}

engine::SchemeResponse GraphicFolder::Serve(const std::string& path, const std::string& method) const {
    if (method != "GET" && method != "HEAD") return {405, {}, {}};
    if (path.empty() || path == "/") return {200, "text/html", m_document};
    if (path.front() != '/' || path.find('\0') != std::string::npos) return {404, {}, {}};
    // Judged on the file the path leads to, links followed: it must be a file in the folder or below.
    std::error_code error;
    // The leading slash is dropped because joining an absolute path would replace the folder.
    // "//etc/hosts" still does so, and the comparison below refuses it.
    const std::filesystem::path file = std::filesystem::canonical(m_folder / path.substr(1), error);
    if (error) return {404, {}, {}};
    // Compared part by part, not as text: for the folder /g/a, /g/a/x.js is inside, while
    // /g/ab/x.js differs at "ab" and gets 403, as does the folder itself.
    const auto [end, inside] = std::mismatch(m_folder.begin(), m_folder.end(), file.begin(), file.end());
    if (end != m_folder.end() || inside == file.end()) return {403, {}, {}};
    // When file_size fails it gives the largest uintmax_t, so the file is refused too.
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > kLargestGraphicFile)
        return {404, {}, {}};
    std::ifstream in(file, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    // This tells whether the file opened; an empty file still gets 200.
    if (!in) return {404, {}, {}};
    return {200, MimeTypeOf(file), std::move(body).str()};
}

}  // namespace renderer
