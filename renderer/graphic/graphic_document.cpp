/*
 * Builds a graphic's HTML page by joining a fixed head, the driver script made for its main
 * module, and a fixed tail.
 */
#include "renderer/graphic/graphic_document.h"

#include "renderer/shell/page_scripts.h"

namespace renderer {

namespace {

// Ends inside an open script element that kTail closes, so only script text may stand between the
// two.
constexpr std::string_view kHead = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Vitrel graphic</title>
<style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; background: transparent; }
vitrel-ograf-graphic { position: absolute; left: 0; top: 0; width: 100%; height: 100%; display: block; }
vitrel-ograf-graphic[hidden] { display: none; }
</style>
<script>
)HTML";

constexpr std::string_view kTail = R"HTML(</script></head><body></body></html>
)HTML";

}  // namespace

std::string GraphicDocument(std::string_view main) {
    // The driver holds base 64, never "</script>" of the graphic's.
    std::string document(kHead);
    document += GraphicDriverScript(main);
    document += kTail;
    return document;
}

}  // namespace renderer
