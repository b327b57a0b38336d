/*
 * Makes the page that asks for an address and reads back what the user typed there. StartPage
 * writes the open mark, the secret and a colon into the page's script, which logs them followed by
 * the typed text as JSON. TypedAddress takes such a console message apart again, so both calls
 * need the same secret.
 */
#include "renderer/shell/start_page.h"

#include <filesystem>
#include <system_error>

#include "common/bounded_json.h"
#include "renderer/shell/answer_mark.h"
#include "renderer/shell/page_handler.h"

namespace renderer {

namespace {

// OPEN_MARK is replaced by the mark and the secret, ended by their colon.
constexpr std::string_view kStartPageHtml = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Vitrel</title>
<style>
body { font-family: sans-serif; margin: 3em; color: #222; background: #f4f4f0; }
h1 { font-weight: 300; }
input { width: 40em; font-size: 1em; padding: .3em; }
code { background: #e4e4de; padding: 0 .3em; }
</style></head>
<body><h1>Vitrel</h1>
<form id="open"><input id="address" autofocus placeholder="Address of a page, or the path of an HTML file">
<button>Open</button></form>
<p>This is the renderer of the Quenvar web element, started without a frame region, as an ordinary
browser window. In a title engine it runs windowless: <code>Vitrel --regionname=NAME --url=PAGE</code>
paints PAGE into the shared frame region NAME.</p>
<script>
document.getElementById('open').addEventListener('submit', event => {
  event.preventDefault();
  const text = document.getElementById('address').value.trim();
  if (text) console.log('OPEN_MARK' + JSON.stringify(text));
});
</script>
</body></html>
)";

constexpr std::string_view kPlaceholder = "OPEN_MARK";

}  // namespace

std::string StartPage(std::string_view secret) {
    std::string html(kStartPageHtml);
    std::string mark(kOpenMark);
    mark.append(secret).append(":");
    // Only the first occurrence is replaced, and the page holds just one. The mark lands unescaped
    // inside a single-quoted script string, so the secret must hold no quote, backslash or line
    // break: secret "k1" gives 'vitrel:open:k1:'.
    html.replace(html.find(kPlaceholder), kPlaceholder.size(), mark);
    return MakeDataUri(html, "text/html");
}

std::optional<std::string> TypedAddress(std::string_view message, std::string_view secret) {
    const std::optional<Mark> mark = ReadMark(message, kOpenMark);
    if (!mark || mark->secret != secret) return std::nullopt;
    const nlohmann::json told = frame::ParseBoundedJson(mark->body);
    // A body that is not JSON, or nests too deep, comes back as a discarded value, which is no
    // string either, so this one test covers it.
    if (!told.is_string() || told.get_ref<const std::string&>().empty()) return std::nullopt;
    const std::string& text = told.get_ref<const std::string&>();
    // A path relative to where the program was started, as a shell would take it; any other text is an
    // address, or an absolute path, for the engine's own fix-up.
    const std::filesystem::path path(text);
    // With an error code the file queries report failure instead of throwing, so typed text that
    // is no usable path, such as an overlong one, just counts as no file.
    std::error_code error;
    if (path.is_relative() && std::filesystem::is_regular_file(path, error)) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        // Started in /srv where page.html exists, "page.html" and "./x/../page.html" (if x exists)
        // both give "/srv/page.html". If the working folder cannot be told, the text goes out as
        // typed.
        if (!error) return absolute.lexically_normal().string();
    }
    return text;
}

}  // namespace renderer
