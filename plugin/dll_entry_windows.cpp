// The plug-in file's entry point on Windows, in place of the C runtime's DLL
// start-up. The file is linked without start files and default libraries:
// nothing here needs constructors run, exception frames registered,
// pseudo-relocations applied, TLS set up or an atexit list kept, and each
// of those would run inside the host's process at every load (the thread
// runtime's start-up takes a TLS index it never gives back and installs a
// process-wide exception handler). The filter's data is all constant-
// initialised, so the loader's relocations are the whole start-up.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE module, DWORD reason, LPVOID) {
  // The filter keeps no per-thread state: spare the host's thread starts
  // and exits a call into this file.
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
