#include "tools/brissel/output/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

namespace fs = std::filesystem;

// Temporary names live in fixed storage so that a signal can remove them
// without touching the heap.
constexpr int kSlots = 8;
constexpr size_t kNameBytes = 4096;
char gPending[kSlots][kNameBytes];
volatile std::sig_atomic_t gUsed[kSlots];

int Claim(const std::string& name) {
  if (name.size() >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (!gUsed[i]) {
      std::memcpy(gPending[i], name.c_str(), name.size() + 1);
      gUsed[i] = 1;
      return i;
    }
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) gUsed[slot] = 0;
}

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

enum class Target { kMissing, kRegular, kFolder, kOther };

// What the path names, following links: anything but a regular file or a
// folder (a device, a FIFO, a socket, a console) is kOther.
#if defined(_WIN32)
// A handle that reads nothing, to look at what a path names (folders too).
HANDLE OpenToLookAt(const std::string& path) {
  return CreateFileA(path.c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The volume and index that tell one file from every other, for a file on
// a disk; false for a device, a pipe or the console.
bool FileIdOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle, info);
}
#endif

Target KindOf(const std::string& path) {
#if defined(_WIN32)
  const HANDLE handle = OpenToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) return Target::kMissing;
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool disk = FileIdOf(handle, &info);
  CloseHandle(handle);
  if (!disk) return Target::kOther;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Target::kFolder
                                                            : Target::kRegular;
#else
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return Target::kMissing;
  if (S_ISREG(status.st_mode)) return Target::kRegular;
  return S_ISDIR(status.st_mode) ? Target::kFolder : Target::kOther;
#endif
}

// The file a path leads to through its symbolic links; the path itself
// when it is no link. A link to a file not yet made leads to that file.
std::string Resolved(const std::string& path) {
  std::error_code error;
  fs::path at = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(at, error); ++hops) {
    const fs::path to = fs::read_symlink(at, error);
    if (error) break;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at.string();
}

// The file itself, behind every link; the path when that cannot be told.
std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical.string();
}

// The same folder, a hidden name that tells what it is for.
std::string TemporaryNameFor(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameAt) + "." + path.substr(nameAt) + ".part-" +
         std::to_string(ProcessId());
}

std::string FolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Why a file cannot be made at `path`, in the user's words.
std::string WhyNotMade(const std::string& path, int error) {
  const std::string folder = FolderOf(path);
  if (error == ENOENT) return "the folder " + folder + " does not exist";
  if (error == ENOTDIR) return folder + " is not a folder";
  return std::strerror(error);
}

// Opens the temporary file so that a signal handler may remove it while
// it is open (Windows deletes an open file only when it was opened for
// that).
std::FILE* CreateTemporary(const std::string& name) {
#if defined(_WIN32)
  const HANDLE handle =
      CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_PATH_NOT_FOUND  ? ENOENT
            : error == ERROR_ACCESS_DENIED ? EACCES
                                           : EIO;
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  return descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
#else
  return std::fopen(name.c_str(), "wb");
#endif
}

// The temporary file takes the permissions of the file it will replace.
void KeepPermissions(std::FILE* temporary, const std::string& target) {
#if !defined(_WIN32)
  struct stat status;
  if (stat(target.c_str(), &status) == 0)
    fchmod(fileno(temporary), status.st_mode & 07777);
#else
  (void)temporary;
  (void)target;
#endif
}

bool RenameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

void RemoveFile(const char* name) {
#if defined(_WIN32)
  DeleteFileA(name);
#else
  unlink(name);
#endif
}

// Straight-through outputs write unbuffered, so that whatever a write
// call accepted has reached the target when a later one fails.
void Unbuffered(std::FILE* stream) {
#if defined(_WIN32)
  _setmode(_fileno(stream), _O_BINARY);
#endif
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

// Whether two output paths are one file that writing twice would harm:
// a regular file, or one not made yet. Devices may be shared.
bool OneFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return KindOf(a) == Target::kRegular;
  if (KindOf(a) != Target::kMissing || KindOf(b) != Target::kMissing) return false;
  std::error_code errorA, errorB;
  const fs::path canonicalA =
      fs::weakly_canonical(fs::absolute(Resolved(a), errorA), errorA);
  const fs::path canonicalB =
      fs::weakly_canonical(fs::absolute(Resolved(b), errorB), errorB);
  return !errorA && !errorB && canonicalA == canonicalB;
}

#if defined(_WIN32)
bool IsStandardInput(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION in = {}, out = {};
  if (!FileIdOf(GetStdHandle(STD_INPUT_HANDLE), &in)) return false;
  const HANDLE handle = OpenToLookAt(path);
  const bool known = FileIdOf(handle, &out);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return known && in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}
#endif

// Whether writing `output` would write the file being read.
bool IsTheInput(const std::string& output, const std::string& input) {
  std::error_code error;
  if (input != "-") return fs::equivalent(input, output, error);
#if defined(_WIN32)
  return IsStandardInput(output);
#else
  struct stat in, out;
  return fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode) &&
         stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
#endif
}

extern "C" void OnSignal(int signal) { OutputFile::AbandonAllAndExit(128 + signal); }

#if defined(_WIN32)
// Runs on a thread of its own while the main one goes on writing.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
      event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    OutputFile::AbandonAllAndExit(128 + SIGINT);
  }
  return FALSE;
}
#endif

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    straight_ = true;
    stream_ = stdout;
    Unbuffered(stream_);
    return;
  }
  switch (KindOf(path)) {
    case Target::kFolder:
      throw ToolError("cannot write " + path + ": it is a folder");
    case Target::kOther:
      OpenStraight();
      return;
    case Target::kRegular:
      OpenTemporary(Canonical(path));
      return;
    case Target::kMissing:
      OpenTemporary(Resolved(path));
      return;
  }
}

void OutputFile::OpenStraight() {
  straight_ = true;
  stream_ = std::fopen(path_.c_str(), "wb");
  if (stream_ == nullptr) {
    throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
  }
  Unbuffered(stream_);
}

void OutputFile::OpenTemporary(const std::string& target) {
  target_ = target;
  temporary_ = TemporaryNameFor(target);
  slot_ = Claim(temporary_);
  stream_ = CreateTemporary(temporary_);
  if (stream_ == nullptr) {
    const int error = errno;
    Release(slot_);
    slot_ = -1;
    temporary_.clear();
    throw ToolError("cannot write " + path_ + ": " + WhyNotMade(target, error));
  }
  KeepPermissions(stream_, target);
}

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::name() const { return path_ == "-" ? "standard output" : path_; }

void OutputFile::Discard() {
  if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void OutputFile::Fail(const std::string& what) {
  const std::string reason = std::strerror(errno);
  Discard();
  throw ToolError("cannot write " + name() + ": " + what + reason);
}

void OutputFile::Write(const void* data, size_t bytes) {
  Check(std::fwrite(data, 1, bytes, stream_) == bytes);
}

void OutputFile::Check(bool written) {
  if (!written) Fail("");
}

void OutputFile::Commit() {
  if (stream_ == nullptr) throw ToolError("cannot write " + name() + ": it was given up");
  if (std::fflush(stream_) != 0) Fail("");
  if (stream_ == stdout) return;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed) Fail("");
  if (temporary_.empty()) return;
  if (!RenameOver(temporary_, target_)) Fail("cannot give the finished file its name: ");
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void OutputFile::AbandonAllAndExit(int status) {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i]) RemoveFile(gPending[i]);
  }
  std::_Exit(status);
}

void RefuseClashingOutputs(
    const std::string& input,
    const std::vector<std::pair<std::string, std::string>>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    if (path.empty()) continue;
    if (path != "-" && IsTheInput(path, input)) {
      throw ToolError(option + " " + path +
                      " is the input: brissel never writes what it reads");
    }
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      const auto& [otherOption, otherPath] = outputs[j];
      if (otherPath.empty()) continue;
      if (path == "-" && otherPath == "-") {
        throw ToolError(option + " - and " + otherOption +
                        " - would both write to standard output");
      }
      if (path != "-" && otherPath != "-" && OneFile(path, otherPath)) {
        throw ToolError(option + " and " + otherOption + " both name " + path +
                        ": each output needs a file of its own");
      }
    }
  }
}

void RemoveOutputsOnInterrupt() {
  std::signal(SIGTERM, OnSignal);
#if defined(_WIN32)
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  std::signal(SIGINT, OnSignal);
  std::signal(SIGHUP, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace brissel::tool
