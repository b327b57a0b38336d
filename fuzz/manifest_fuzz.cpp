// A graphic's manifest as a graphic's author (or anyone who can write a file the host names) gives it:
// read and checked, and its schema's defaults taken, whatever the file holds.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "renderer/graphic/graphic_manifest.h"

namespace {

// One folder for the whole run, with a main module for manifests that name "main.js".
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("fuzz-manifest-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        std::ofstream(made / "main.js") << "export default class extends HTMLElement {}\n";
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = Folder() / "graphic.ograf.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto manifest = renderer::ReadManifest(path);
    if (const auto* read = std::get_if<renderer::GraphicManifest>(&manifest))
        (void)renderer::DefaultData(read->schema).dump();
    return 0;
}
