// Loads a plug-in file as the editor does and hands out its descriptor.
#ifndef BRISSEL_DEVHOST_PLUGIN_LIBRARY_H
#define BRISSEL_DEVHOST_PLUGIN_LIBRARY_H

#include <memory>
#include <string>

#include "host/descriptor.h"

namespace devhost {

class PluginLibrary {
 public:
  // Loads the file (LoadLibrary on Windows, dlopen on Linux). On failure
  // returns null and sets *error to one line naming the problem.
  static std::unique_ptr<PluginLibrary> Open(const std::string& path, std::string* error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The address an export resolves to, or null when the file lacks it. On
  // Linux a decorated name ("GetFilterTable@0") resolves as its plain name,
  // since ELF symbols carry no such decoration.
  void* Export(const char* name) const;

  // Calls the named descriptor export; null when the file lacks it.
  const FilterDescriptor* Descriptor(const char* exportName = BRISSEL_EXPORT_YC) const;

  const std::string& path() const { return path_; }
  // The loader's handle: the load address on Windows, dlopen's on Linux.
  void* handle() const { return handle_; }

 private:
  PluginLibrary(void* handle, std::string path)
      : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
};

// The path of the plug-in file built beside the running program.
std::string PluginBesideProgram();

// The plug-in file a program uses: the one built beside it, else the one
// installed with it in `installedFolder`, relative to the program's folder
// (so that an installed tree can move as a whole).
std::string PluginOfProgram(const std::string& installedFolder);

}  // namespace devhost

#endif  // BRISSEL_DEVHOST_PLUGIN_LIBRARY_H
