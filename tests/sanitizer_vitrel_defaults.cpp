// Linked into Vitrel in address-sanitizer builds only. The browser engine inside Qt WebEngine frees some
// of its objects by a size other than the one they were made with (new-delete-type-mismatch, at the end
// of every page), which the address sanitizer would turn into an abort; a suppressions file cannot name
// that kind of report. Every other check stays on, and the environment's ASAN_OPTIONS still decide.

extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

// A library loaded at run time is unloaded before the leak check at exit (a window's GL driver, Mesa's
// software rasterizer, goes when the display connection closes), and what it leaked is then told as "an
// unknown module", which no suppression can name. Here nothing is unloaded, so every report names its
// library; the process ends right after.
extern "C" int dlclose(void*) {
    return 0;
}
