// A library under the URL filter plug-in's name that lacks its export `FilterConfig`.

extern "C" __attribute__((visibility("default"))) int FilterSettings(const char*) {
    return 0;
}
