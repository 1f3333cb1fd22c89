// A shared library that is no filter plug-in: it exports something else.
extern "C" __attribute__((visibility("default"))) int NotAFilter() { return 0; }
