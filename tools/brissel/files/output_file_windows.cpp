// The tool's files on Windows: every name goes to the system as UTF-16.
#define _CRT_RAND_S  // rand_s, the system's random numbers
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tools/brissel/files/output_file_system.h"

namespace brissel::tool::files {
namespace {

std::atomic<bool> gInterrupted{false};
// Holds nest (the outputs' commits inside the run's), on the run's thread.
int gHoldDepth = 0;
std::atomic<bool (*)()> gWake{nullptr};
// The temporary files, for a console event that comes before a run has
// started.
std::mutex gTrackedLock;
std::vector<std::wstring> gTracked;

std::wstring Wide(const std::string& utf8) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                      units);
  return wide;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_SHARING_VIOLATION:  // another program has it open
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // Wine's word for a reader that has gone
      return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_INVALID_HANDLE:  // a device that cannot be opened, as CON without a
                                // console
      return ENXIO;
    default:
      return EIO;
  }
}

HANDLE HandleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// A C stream on a handle; null with errno set when the handle is none.
std::FILE* Stream(HANDLE handle, const char* mode) {
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, mode);
  if (stream == nullptr) _close(descriptor);
  return stream;
}

// The volume and index of a file on a disk. Standard handles answer only
// the newer query under Wine, and without their volume.
Identity IdentityOf(HANDLE handle) {
  FILE_ID_INFO id = {};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    uint64_t halves[2];
    std::memcpy(halves, &id.FileId, sizeof halves);
    return {true, id.VolumeSerialNumber, halves[1], halves[0]};
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (GetFileInformationByHandle(handle, &info)) {
    return {true, info.dwVolumeSerialNumber, 0,
            uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
  }
  return {};
}

DWORD LinksOf(HANDLE handle) {
  FILE_STANDARD_INFO standard = {};
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
    return 1;
  return standard.NumberOfLinks;
}

Examined ExamineHandle(HANDLE handle) {
  Examined examined;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return examined;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    examined.kind = Kind::kStream;
    return examined;
  }
  examined.identity = IdentityOf(handle);
  FILE_BASIC_INFO basic = {};
  const bool folder =
      GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  examined.kind = folder ? Kind::kFolder : Kind::kRegular;
  // Windows keeps no owner apart from the file's security, which the
  // replacing rename keeps; other names are what a rename would lose, and
  // a hidden or system file is copied into as well, as not every system
  // keeps those attributes through the rename.
  constexpr DWORD kKeptByCopy = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  examined.replaceable =
      !folder && LinksOf(handle) == 1 && (basic.FileAttributes & kKeptByCopy) == 0;
  return examined;
}

Examined ExamineStandard(DWORD which, int descriptor) {
  Examined examined = ExamineHandle(GetStdHandle(which));
  examined.terminal = _isatty(descriptor) != 0;
  return examined;
}

// The final part of a name: what follows its folder or drive.
std::string FinalName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The final part of a name, up to its first dot, without trailing spaces:
// what Windows matches against its reserved device names.
std::string DeviceStem(const std::string& path) {
  std::string stem = FinalName(path);
  stem = stem.substr(0, stem.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return stem;
}

// The longest name the file systems take, in UTF-16 units (Wine does not
// always say so when a name is longer).
constexpr size_t kNameUnits = 255;

[[noreturn]] void EndForInterrupt() {
  {
    std::lock_guard<std::mutex> lock(gTrackedLock);
    for (const std::wstring& path : gTracked) {
      if (!path.empty()) DeleteFileW(path.c_str());
    }
  }
  EndNow(kInterruptedStatus);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  gInterrupted.store(true);
  bool (*wake)() = gWake.load();
  if (wake == nullptr || !wake()) EndForInterrupt();
  // Closing the console, logging off and shutting down end the process
  // once the handler returns: give the run the time the system allows to
  // remove its files and exit.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
      event == CTRL_SHUTDOWN_EVENT) {
    Sleep(5000);
  }
  return TRUE;
}

}  // namespace

bool NamesStandardOutput(const std::string& path) { return path == "-"; }

bool NamesReservedDevice(const std::string& path) {
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  const std::string stem = DeviceStem(path);
  for (const char* name : kNames) {
    if (stem == name) return true;
  }
  return stem.size() == 4 &&
         (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

Examined ExaminePath(const std::string& path) {
  if (NamesReservedDevice(path)) {
    Examined device;
    device.kind = Kind::kStream;
    device.nullDevice = DeviceStem(path) == "NUL";
    return device;
  }
  const HANDLE handle = CreateFileW(
      Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const DWORD error = GetLastError();
  Examined examined = ExamineHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  } else if (error == ERROR_FILENAME_EXCED_RANGE ||
             Wide(FinalName(path)).size() > kNameUnits) {
    examined.unreachable = ENAMETOOLONG;
  } else if (error == ERROR_CANT_RESOLVE_FILENAME) {
    examined.unreachable = ELOOP;
  }
  return examined;
}

Examined ExamineStandardOutput() { return ExamineStandard(STD_OUTPUT_HANDLE, 1); }
Examined ExamineStandardInput() { return ExamineStandard(STD_INPUT_HANDLE, 0); }

// The file a symbolic link leads to, as the system names it once opened;
// other paths as they are.
std::string Resolved(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return path;
  const HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  wchar_t final[MAX_PATH * 4];
  const DWORD units = GetFinalPathNameByHandleW(handle, final, MAX_PATH * 4, 0);
  CloseHandle(handle);
  if (units == 0 || units >= MAX_PATH * 4) return path;
  std::wstring name(final, units);
  // \\?\C:\... and \\?\UNC\server\... back to names every call takes.
  if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    name = L"\\\\" + name.substr(8);
  } else if (name.compare(0, 4, L"\\\\?\\") == 0) {
    name = name.substr(4);
  }
  return Utf8Of(name.c_str());
}

// File names compare without regard to case, as the system treats them.
std::string Utf8Of(const wchar_t* text) {
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

std::string PlaceOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD units = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (units == 0) return path;
  std::wstring full(units, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), units, full.data(), nullptr);
  full.resize(written);
  CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
  return Utf8Of(full.c_str());
}

// The C library reports a write into a pipe whose reader has gone as an
// invalid argument; the system's own error says what it is.
int LastError() {
  if (errno == EINVAL && ErrnoOf(GetLastError()) == EPIPE) return EPIPE;
  return errno;
}

std::FILE* OpenToRead(const std::string& path) {
  return _wfopen(Wide(path).c_str(), L"rb");
}

std::FILE* OpenStraight(const std::string& path) {
  return Stream(
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
      "wb");
}

// A read-only file is refused by its attribute too: Wine, run by root,
// would open one for writing.
std::FILE* OpenInPlace(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return nullptr;
  }
  return OpenStraight(path);
}

std::FILE* StandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return stdout;
}

std::FILE* StandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

// Shared for deletion, so that the file can be removed while it is open.
std::FILE* CreateExclusive(const std::string& path) {
  return Stream(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr),
                "w+b");
}

std::FILE* CreateUnnamed(const std::string&) { return nullptr; }

bool GiveName(std::FILE*, const std::string&) {
  errno = ENOSYS;
  return false;
}

// The replacing rename keeps the security of the file replaced.
bool MakeLike(std::FILE*, const std::string&) { return true; }

// Over an existing file, by the call that keeps its attributes, security,
// streams and creation time; a new one is made an ordinary file first.
bool RenameOver(const std::string& from, const std::string& to) {
  const std::wstring wideFrom = Wide(from), wideTo = Wide(to);
  const bool renamed =
      GetFileAttributesW(wideTo.c_str()) != INVALID_FILE_ATTRIBUTES
          ? ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
          : SetFileAttributesW(wideFrom.c_str(), FILE_ATTRIBUTE_NORMAL) &&
                MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!renamed) errno = ErrnoOf(GetLastError());
  return renamed;
}

bool Truncate(std::FILE* file, uint64_t bytes) {
  const HANDLE handle = HandleOf(file);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(bytes);
  const bool done =
      SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
  if (!done) errno = ErrnoOf(GetLastError());
  return done;
}

uint64_t SizeOf(std::FILE* file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(HandleOf(file), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

bool Reserve(std::FILE*, uint64_t) { return true; }

bool Sync(std::FILE* file) {
  if (FlushFileBuffers(HandleOf(file))) return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

// A rename is on the disk with the file's own metadata.
void SyncFolder(const std::string&) {}

void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

uint64_t RandomBits() {
  unsigned int high = 0, low = 0;
  rand_s(&high);
  rand_s(&low);
  return uint64_t{high} << 32 | low;
}

size_t NameLimit(const std::string&) { return 255; }

std::string TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD units = GetTempPathW(MAX_PATH + 1, folder);
  if (units == 0 || units > MAX_PATH) return ".";
  std::wstring wide(folder, units);
  while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  return Utf8Of(wide.c_str());
}

int Track(const std::string& path) {
  std::lock_guard<std::mutex> lock(gTrackedLock);
  for (size_t i = 0; i < gTracked.size(); ++i) {
    if (gTracked[i].empty()) {
      gTracked[i] = Wide(path);
      return static_cast<int>(i);
    }
  }
  gTracked.push_back(Wide(path));
  return static_cast<int>(gTracked.size() - 1);
}

void Untrack(int slot) {
  std::lock_guard<std::mutex> lock(gTrackedLock);
  if (slot >= 0 && static_cast<size_t>(slot) < gTracked.size()) gTracked[slot].clear();
}

void HandleInterrupts(bool (*wake)()) {
  gWake.store(wake);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool InterruptRequested() { return gInterrupted.load(); }

// A console event during a commit has only asked the run to stop: it
// stops once the commit is done.
void HoldSignals() { ++gHoldDepth; }

void ReleaseSignals() {
  if (--gHoldDepth == 0 && gInterrupted.load()) EndForInterrupt();
}

// The run stops on its own path after the message.
int ReleaseSignalsForFailure(int status) {
  return --gHoldDepth == 0 && gInterrupted.load() ? kInterruptedStatus : status;
}

// The system gives a program started without them handles that fail
// every write, which the C library reports as failed writes.
void OpenClosedStandardStreams() {}

// The tests that pause the tool at a step run on Linux.
void PauseForTest(const char*) {}

// Not through exit or ExitProcess: Wine has faulted there while another
// thread was blocked in a read.
void EndNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);
}

}  // namespace brissel::tool::files
