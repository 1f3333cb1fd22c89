/*
 * Loads a plug-in file, finds its exports by name and works out where the file lies relative to
 * the running program. Each platform branch supplies the same helper functions and file name, so
 * the class code below them needs no conditionals. A PluginLibrary owns its handle and gives it up
 * on destruction, so addresses and descriptors obtained through it must not be used after that.
 */
#include "devhost/plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <vector>

namespace devhost {
namespace {

#if defined(_WIN32)
const char kPluginFileName[] = "tarvek.auf";

// The system's own text for an error (as "%1 is not a valid Win32
// application"), with its number.
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
  // cast of &text and the LocalFree. IGNORE_INSERTS leaves marks such as %1 in place, since no
  // arguments are passed.
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 ? std::string(text, n) : std::string();
  LocalFree(text);
  while (!message.empty() && std::strchr("\r\n. ", message.back())) message.pop_back();
  const std::string number = "Windows error " + std::to_string(code);
  return message.empty() ? number : message + " (" + number + ")";
}

void* LoadFile(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    *error = "cannot load plug-in " + path + ": " + SystemMessage(GetLastError());
  }
  return reinterpret_cast<void*>(module);
}
void UnloadFile(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
std::string ProgramDirectory() {
  std::vector<char> path(MAX_PATH * 4);
  const DWORD n = GetModuleFileNameA(nullptr, path.data(), path.size());
  std::string s(path.data(), n);
  const size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? "." : s.substr(0, slash);
}
#else
const char kPluginFileName[] = "tarvek.so";

void* LoadFile(const std::string& path, std::string* error) {
  // dlopen searches the library path for a bare name; a plug-in is a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
  // one plug-in's symbols from satisfying those of libraries loaded after it.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = "cannot load plug-in " + path + ": " + (why ? why : "unknown error");
  }
  return handle;
}
void UnloadFile(void* handle) { dlclose(handle); }
// Cuts the name at the first '@', so that a decorated Windows name such as Entry@4 is looked up as
// Entry; other names pass unchanged.
void* FindSymbol(void* handle, const char* name) {
  const char* at = std::strchr(name, '@');
  const std::string plain = at ? std::string(name, at) : std::string(name);
  return dlsym(handle, plain.c_str());
}
std::string ProgramDirectory() {
  std::vector<char> path(4096);
  // readlink writes no terminating zero, so the string is built from the returned length. For
  // /prog the result is empty, and PluginBesideProgram still forms a correct path in the root.
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  std::string s(path.data(), static_cast<size_t>(n));
  const size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}
#endif

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::string& path,
                                                   std::string* error) {
  void* handle = LoadFile(path, error);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, path));
}

PluginLibrary::~PluginLibrary() { UnloadFile(handle_); }

void* PluginLibrary::Export(const char* name) const { return FindSymbol(handle_, name); }

// Calls the exported function anew each time; null means that the export was not found or that the
// function itself returned null.
const FilterDescriptor* PluginLibrary::Descriptor(const char* exportName) const {
  void* entry = Export(exportName);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<GetFilterTableFn>(entry)();
}

std::string PluginBesideProgram() { return ProgramDirectory() + "/" + kPluginFileName; }

std::string PluginOfProgram(const std::string& installedFolder) {
  std::string beside = PluginBesideProgram();
  std::error_code error;
  // The error_code overload does not throw; a failed check counts as no file. The installed path
  // is returned unchecked, so a missing file there shows only in Open.
  if (std::filesystem::exists(beside, error)) return beside;
  const std::filesystem::path installed =
      std::filesystem::path(ProgramDirectory()) / installedFolder / kPluginFileName;
  return installed.lexically_normal().string();
}

}  // namespace devhost
