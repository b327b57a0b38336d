/*
 * Hands the command line to RunRenderer and exits with its result.
 */
#include "renderer/shell/renderer_main.h"

int main(int argc, char** argv) {
    return renderer::RunRenderer(argc, argv);
}
