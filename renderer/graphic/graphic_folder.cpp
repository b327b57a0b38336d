#include "renderer/graphic/graphic_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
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

engine::SchemeResponse Refusal(int status) {
    engine::SchemeResponse response;
    response.status = status;
    return response;
}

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
    if (method != "GET" && method != "HEAD") return Refusal(405);
    engine::SchemeResponse response;
    response.status = 200;
    if (path.empty() || path == "/") {
        response.mimeType = "text/html";
        response.body = m_document;
        return response;
    }
    if (path.front() != '/' || path.find('\0') != std::string::npos) return Refusal(404);
    // Judged on the file the path leads to, links followed: it must be a file in the folder or below.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(m_folder / path.substr(1), error);
    if (error) return Refusal(404);
    const auto [end, inside] = std::mismatch(m_folder.begin(), m_folder.end(), file.begin(), file.end());
    if (end != m_folder.end() || inside == file.end()) return Refusal(403);
    // Opened without following a link, so that what is read is the file judged (a link put in its place
    // since is not opened), and without waiting (a FIFO put there would hold the UI thread until a writer
    // came).
    platform::UniqueFd opened(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!opened || fstat(opened.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uintmax_t>(status.st_size) > kLargestGraphicFile)
        return Refusal(404);
    response.mimeType = MimeTypeOf(file);
    response.file = std::move(opened);
    response.fileSize = static_cast<std::uint64_t>(status.st_size);
    return response;
}

}  // namespace renderer
