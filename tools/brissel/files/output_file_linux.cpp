// The tool's files on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "tools/brissel/files/output_file_system.h"

namespace brissel::tool::files {
namespace {

namespace fs = std::filesystem;

// Temporary names live in fixed storage so that a signal can remove them
// without touching the heap.
constexpr int kSlots = 8;
constexpr size_t kNameBytes = 4096;
char gPending[kSlots][kNameBytes];
volatile std::sig_atomic_t gUsed[kSlots];

extern "C" void OnSignal(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i]) unlink(gPending[i]);
  }
  _exit(128 + signal);
}

Identity IdentityOf(const struct stat& status) {
  return {true, static_cast<uint64_t>(status.st_dev), 0,
          static_cast<uint64_t>(status.st_ino)};
}

std::string FolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Renaming a new file over this one keeps what a user sees in it: it has
// no other names, its owner can be kept (it is ours, or we are root), and
// the folder lets us make a file and rename it there. The group is tried
// when the temporary file is made (TakeOwnershipOf).
bool Replaceable(const struct stat& status, const std::string& path) {
  const uid_t user = geteuid();
  return status.st_nlink == 1 && (user == 0 || status.st_uid == user) &&
         faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Examined ExamineStatus(const struct stat& status) {
  Examined examined;
  examined.identity = IdentityOf(status);
  if (S_ISREG(status.st_mode)) {
    examined.kind = Kind::kRegular;
  } else if (S_ISDIR(status.st_mode)) {
    examined.kind = Kind::kFolder;
  } else {
    examined.kind = Kind::kStream;
    examined.nullDevice = S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
  }
  return examined;
}

Examined ExamineDescriptor(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return {};
  Examined examined = ExamineStatus(status);
  examined.terminal = isatty(descriptor) != 0;
  return examined;
}

std::FILE* Stream(int descriptor, const char* mode) {
  if (descriptor < 0) return nullptr;
  std::FILE* stream = fdopen(descriptor, mode);
  if (stream == nullptr) close(descriptor);
  return stream;
}

}  // namespace

bool NamesStandardOutput(const std::string& path) {
  if (path == "-") return true;
  const std::string normal = fs::path(path).lexically_normal().string();
  return normal == "/dev/stdout" || normal == "/dev/fd/1" || normal == "/proc/self/fd/1";
}

bool NamesReservedDevice(const std::string&) { return false; }

Examined ExaminePath(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return {};
  Examined examined = ExamineStatus(status);
  examined.replaceable =
      examined.kind == Kind::kRegular && Replaceable(status, Resolved(path));
  return examined;
}

Examined ExamineStandardOutput() { return ExamineDescriptor(STDOUT_FILENO); }
Examined ExamineStandardInput() { return ExamineDescriptor(STDIN_FILENO); }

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

std::string PlaceOf(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(Resolved(path), error);
  if (error) return path;
  const fs::path canonical = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : canonical.string();
}

int LastError() { return errno; }

std::FILE* OpenToRead(const std::string& path) { return std::fopen(path.c_str(), "rbe"); }

std::FILE* OpenStraight(const std::string& path) {
  return Stream(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC), "wb");
}

// Never blocks: a FIFO put in the file's place fails to open rather than
// waiting for a reader.
std::FILE* OpenInPlace(const std::string& path) {
  return Stream(open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), "wb");
}

std::FILE* StandardOutput() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return stdout;
}

std::FILE* StandardInput() { return stdin; }

std::FILE* CreateExclusive(const std::string& path) {
  return Stream(
      open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666),
      "w+b");
}

bool TakeOwnershipOf(std::FILE* file, const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) != 0) return true;
  const int descriptor = fileno(file);
  struct stat own;
  if (fstat(descriptor, &own) != 0) return false;
  if ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
      fchown(descriptor, status.st_uid, status.st_gid) != 0) {
    return false;
  }
  // After the owner, which clears the set-user and set-group bits.
  return fchmod(descriptor, status.st_mode & 07777) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Truncate(std::FILE* file, uint64_t bytes) {
  return ftruncate(fileno(file), static_cast<off_t>(bytes)) == 0;
}

void Remove(const std::string& path) { unlink(path.c_str()); }

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != sizeof bits) {
    bits = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  }
  return bits;
}

size_t NameLimit(const std::string& folder) {
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

int Track(const std::string& path) {
  if (path.size() >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (!gUsed[i]) {
      std::memcpy(gPending[i], path.c_str(), path.size() + 1);
      gUsed[i] = 1;
      return i;
    }
  }
  return -1;
}

void Untrack(int slot) {
  if (slot >= 0) gUsed[slot] = 0;
}

void HandleInterrupts(bool (*)()) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, OnSignal);
  // A closed pipe shows as a failed write instead, which names it.
  std::signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return false; }

void EndNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace brissel::tool::files
