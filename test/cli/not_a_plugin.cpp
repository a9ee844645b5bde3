// A shared library that loads but is no plug-in: it lacks GetFilterTable.
extern "C" __attribute__((visibility("default"))) int NotAFilter(void) { return 0; }
