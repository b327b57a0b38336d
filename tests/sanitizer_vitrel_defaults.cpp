// Linked into Vitrel in address-sanitizer builds only. The browser engine inside Qt WebEngine frees some
// of its objects by a size other than the one they were made with (new-delete-type-mismatch, at the end
// of every page), which the address sanitizer would turn into an abort; a suppressions file cannot name
// that kind of report. Every other check stays on, and the environment's ASAN_OPTIONS still decide.

extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
