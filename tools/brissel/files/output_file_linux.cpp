// The tool's files on Linux and other POSIX systems.
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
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

// Whether a signal may end the process now, or must wait for a commit to
// finish (kCommitting), or is already ending it.
enum SignalState { kRunning, kCommitting, kEnding };
std::atomic<int> gState{kRunning};
std::atomic<int> gHeld{0};  // a signal that came during a commit
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
// Holds nest (the outputs' commits inside the run's); only the run's own
// thread commits, so the depth needs no guard.
int gHoldDepth = 0;

mode_t gUmask = 022;  // read once, before any thread could make a file
bool gArrivedClosed[3];

[[noreturn]] void EndForSignal(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i]) unlink(gPending[i]);
  }
  _exit(128 + signal);
}

// A signal that would end the process while no other signal is doing so.
bool MayEnd() {
  int expected = kRunning;
  return gState.compare_exchange_strong(expected, kEnding);
}

[[noreturn]] void WaitForTheEnd() {
  for (;;) pause();
}

extern "C" void OnSignal(int signal) {
  int none = 0;
  gHeld.compare_exchange_strong(none, signal);
  if (MayEnd()) EndForSignal(signal);
  // During a commit: ReleaseSignals acts on it.
}

Identity IdentityOf(const struct stat& status) {
  return {true, static_cast<uint64_t>(status.st_dev), 0,
          static_cast<uint64_t>(status.st_ino)};
}

// Renaming a new file over this one keeps what a user sees in it: it has
// no other names, its owner can be kept (it is ours, or we are root), and
// the folder lets us make a file and rename it there. The group, the
// extended attributes and the access control list are tried at the
// commit (MakeLike).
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

// Calls `act` on every entry of an access control list.
template <typename Act>
void ForEachEntry(acl_t list, Act act) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(list, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) == 0) act(entry, tag);
  }
}

// The permissions a shell redirect gives a new file in `folder`, as the
// kernel makes them from the mode 0666: that less the umask or, where
// the folder has a default access control list, that list with no
// execute bit for the owner, the group class (the mask where there is
// one) and others, the umask playing no part.
bool GiveNewFilePermissions(int descriptor, const std::string& folder) {
  const acl_t inherited = acl_get_file(folder.c_str(), ACL_TYPE_DEFAULT);
  if (inherited == nullptr || acl_entries(inherited) <= 0) {
    if (inherited != nullptr) acl_free(inherited);
    return fchmod(descriptor, 0666 & ~gUmask) == 0;
  }
  bool masked = false;
  ForEachEntry(inherited, [&](acl_entry_t, acl_tag_t tag) { masked |= tag == ACL_MASK; });
  ForEachEntry(inherited, [&](acl_entry_t entry, acl_tag_t tag) {
    const acl_tag_t group = masked ? ACL_MASK : ACL_GROUP_OBJ;
    acl_permset_t permissions;
    if ((tag == ACL_USER_OBJ || tag == group || tag == ACL_OTHER) &&
        acl_get_permset(entry, &permissions) == 0) {
      acl_delete_perm(permissions, ACL_EXECUTE);
      acl_set_permset(entry, permissions);
    }
  });
  const bool given = acl_set_fd(descriptor, inherited) == 0;
  acl_free(inherited);
  return given;
}

// The attributes a file keeps when its bytes are written: not its file
// capabilities, which every write takes away.
int KeptOverAWrite(const char* name, struct error_context* context) {
  return std::strcmp(name, "security.capability") != 0 &&
         attr_copy_check_permissions(name, context);
}

// Gives a file the set-user, set-group and sticky bits of `mode` (which
// perm_copy_fd leaves out) that a write by this user would leave: all of
// them for root; for others, no set-user bit, and no set-group bit where
// the group may run the file.
bool GiveSpecialBits(int descriptor, mode_t mode) {
  mode_t special = mode & (S_ISUID | S_ISGID | S_ISVTX);
  if (geteuid() != 0) special &= ~(S_ISUID | ((mode & S_IXGRP) ? S_ISGID : 0));
  if (special == 0) return true;
  struct stat own;
  return fstat(descriptor, &own) == 0 &&
         fchmod(descriptor, (own.st_mode & 0777) | special) == 0;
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
  if (stat(path.c_str(), &status) != 0) {
    Examined missing;
    if (errno == ELOOP || errno == ENAMETOOLONG) missing.unreachable = errno;
    return missing;
  }
  Examined examined = ExamineStatus(status);
  examined.replaceable =
      examined.kind == Kind::kRegular && Replaceable(status, Resolved(path));
  return examined;
}

Examined ExamineStandardOutput() {
  Examined examined = ExamineDescriptor(STDOUT_FILENO);
  examined.closed = gArrivedClosed[STDOUT_FILENO];
  return examined;
}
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
      open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
      "w+b");
}

std::FILE* CreateUnnamed(const std::string& folder) {
  return Stream(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600), "w+b");
}

// Through /proc, which needs no privilege; by the descriptor where /proc
// is not mounted, which needs CAP_DAC_READ_SEARCH.
bool GiveName(std::FILE* file, const std::string& path) {
  const int descriptor = fileno(file);
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno != ENOENT) return false;
  return linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// The owner first, which clears the set-user and set-group bits; then the
// extended attributes and, last, the permissions with the access control
// list, by the libraries made for it (which leave out what the file
// system keeps itself and read the system's list of attributes to skip),
// less what writing the file's bytes would have taken from it. A new file
// is in its folder already, and has the folder's group.
bool MakeLike(std::FILE* file, const std::string& target) {
  const int descriptor = fileno(file);
  struct stat status;
  if (stat(target.c_str(), &status) != 0)
    return GiveNewFilePermissions(descriptor, FolderOf(target));
  struct stat own;
  if (fstat(descriptor, &own) != 0) return false;
  if ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
      fchown(descriptor, status.st_uid, status.st_gid) != 0) {
    return false;
  }
  const int source = open(target.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (source < 0) return false;
  const bool kept = attr_copy_fd(target.c_str(), source, "", descriptor, KeptOverAWrite,
                                 nullptr) == 0 &&
                    perm_copy_fd(target.c_str(), source, "", descriptor, nullptr) == 0 &&
                    GiveSpecialBits(descriptor, status.st_mode);
  close(source);
  return kept;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Truncate(std::FILE* file, uint64_t bytes) {
  return ftruncate(fileno(file), static_cast<off_t>(bytes)) == 0;
}

uint64_t SizeOf(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

bool Reserve(std::FILE* file, uint64_t bytes) {
  if (bytes == 0) return true;
  if (fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0)
    return true;
  return errno != ENOSPC && errno != EDQUOT;
}

bool Sync(std::FILE* file) { return fsync(fileno(file)) == 0; }

void SyncFolder(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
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

// Every signal whose default ends the process, but those that report a
// fault in the tool itself (a bad address, instruction or sum, abort),
// which no handler can mend: a temporary file without a name goes with
// the process even then.
void HandleInterrupts(bool (*)()) {
  gUmask = umask(0);
  umask(gUmask);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                     SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT, SIGXCPU}) {
    sigaction(signal, &action, nullptr);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    sigaction(signal, &action, nullptr);
  }
  // A closed pipe and a size limit show as failed writes instead, which
  // name the output.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// A run whose failed commit kept a signal for its end (kCommitting with
// no hold) goes on holding.
void HoldSignals() {
  int expected = kRunning;
  if (gHoldDepth++ == 0 && !gState.compare_exchange_strong(expected, kCommitting) &&
      expected != kCommitting)
    WaitForTheEnd();
}

void ReleaseSignals() {
  if (--gHoldDepth > 0) return;
  gState.store(kRunning);
  const int held = gHeld.load();
  if (held == 0) return;
  if (MayEnd()) EndForSignal(held);
  WaitForTheEnd();
}

int ReleaseSignalsForFailure(int status) {
  if (gHoldDepth > 1 || gHeld.load() == 0) {
    ReleaseSignals();
    return status;
  }
  --gHoldDepth;  // still kCommitting: no signal cuts the message short
  return 128 + gHeld.load();
}

void OpenClosedStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as those below it are open.
    if (open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) == descriptor)
      gArrivedClosed[descriptor] = true;
  }
}

void PauseForTest(const char* step) {
  constexpr int kTestSocket = 3;
  const char* at = std::getenv("BRISSEL_TEST_PAUSE_AT");
  struct stat status;
  if (at == nullptr || std::strcmp(at, step) != 0 || fstat(kTestSocket, &status) != 0 ||
      !S_ISSOCK(status.st_mode)) {
    return;
  }
  const std::string told = std::string(step) + "\n";
  char byte;
  if (write(kTestSocket, told.data(), told.size()) > 0) {
    while (read(kTestSocket, &byte, 1) < 0 && errno == EINTR) {
    }
  }
}

bool InterruptRequested() { return false; }

void EndNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace brissel::tool::files
