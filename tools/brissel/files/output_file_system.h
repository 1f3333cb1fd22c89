// What the tool's file handling asks of the operating system, one file per
// system: output_file_linux.cpp, output_file_windows.cpp. Paths are UTF-8
// on every system (Windows names are turned into UTF-16 at each call).
// output_file.cpp builds the rules for outputs on top of these.
#ifndef BRISSEL_TOOLS_BRISSEL_FILES_OUTPUT_FILE_SYSTEM_H
#define BRISSEL_TOOLS_BRISSEL_FILES_OUTPUT_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace brissel::tool::files {

// Tells one file, device or pipe from every other while it exists.
struct Identity {
  bool known = false;
  uint64_t volume = 0;  // 0 where the system does not tell it
  uint64_t high = 0, low = 0;
};

// The folder a path is in: "." for a bare name.
std::string FolderOf(const std::string& path);

// Whether two identities are one thing: where only one of them tells its
// volume, the index decides.
bool SameThing(const Identity& a, const Identity& b);

enum class Kind {
  kMissing,  // nothing there yet
  kRegular,  // a file on a disk
  kFolder,
  kStream,  // a device, a FIFO, a pipe, a socket, a console
};

// What a path, or standard input or output, leads to.
struct Examined {
  Kind kind = Kind::kMissing;
  Identity identity;
  bool nullDevice = false;  // takes any number of writers unharmed
  bool terminal = false;
  // Standard output that arrived closed (OpenClosedStandardStreams put
  // the null device in its place).
  bool closed = false;
  // Regular files: a new file renamed over this one keeps it as it was
  // (one link, an owner and group a new file can be given, a folder that
  // lets the user replace it). Otherwise the finished video is copied in.
  bool replaceable = false;
  // kMissing: why no file can ever be made there, where that is not that
  // nothing is there yet (ELOOP: links that lead round; ENAMETOOLONG); 0
  // otherwise.
  int unreachable = 0;
};

// The names that mean standard output ("-" everywhere; /dev/stdout and
// its kin on Linux).
bool NamesStandardOutput(const std::string& path);
// Names that the system takes for a device wherever they stand (Windows'
// CON, NUL, COM1 and the rest, in any case, with any extension).
bool NamesReservedDevice(const std::string& path);

// Follows links. A path whose folder is missing is kMissing.
Examined ExaminePath(const std::string& path);
Examined ExamineStandardOutput();
// Standard input; where the system cannot tell a disk file's identity,
// kind is kRegular and identity.known false.
Examined ExamineStandardInput();

// The file a path leads to through its symbolic links, the path itself
// when it is none; for a file not yet made, where it will be made.
std::string Resolved(const std::string& path);
// Where a file not yet made would be made, absolute and in one spelling,
// so that two names of one new file compare equal.
std::string PlaceOf(const std::string& path);

// The system's error number of the latest failed call, as errno values
// (a broken pipe is EPIPE on every system).
int LastError();
// Opens a path for reading; a device or FIFO for writing as it is; an
// existing file for writing over its bytes, neither made nor truncated.
// Null with errno set when it cannot.
std::FILE* OpenToRead(const std::string& path);
std::FILE* OpenStraight(const std::string& path);
std::FILE* OpenInPlace(const std::string& path);
// Standard output, made binary and unbuffered; standard input, binary.
std::FILE* StandardOutput();
std::FILE* StandardInput();

// Makes a new file for reading and writing where nothing stands,
// refusing links, readable by its owner alone and hidden where the
// system has such files. Null with errno set (EEXIST when something is
// there).
std::FILE* CreateExclusive(const std::string& path);
// Makes a file with no name in `folder`, readable by its owner alone:
// nothing is left of it if the process dies. Null where the file system
// (or the system) has no such files.
std::FILE* CreateUnnamed(const std::string& folder);
// Gives a file made by CreateUnnamed the name `path`, where nothing
// stands. False with LastError() set.
bool GiveName(std::FILE* file, const std::string& path);
// Makes a finished file what `target` is, just before it takes the
// target's name: its owner, group, extended attributes, access control
// list and permissions, less what writing its bytes would take (file
// capabilities; the set-user and set-group bits but for root); a new
// file (no target) the permissions a shell redirect would give it. False
// when the system or the user's rights cannot keep all of it: the
// finished video is then copied in instead.
bool MakeLike(std::FILE* file, const std::string& target);
// Gives a finished file the name `to`, replacing what is there, and
// keeping what the system keeps of the file replaced (on Windows its
// attributes, security and streams). False with LastError() set.
bool RenameOver(const std::string& from, const std::string& to);
bool Truncate(std::FILE* file, uint64_t bytes);
// The size of a flushed file.
uint64_t SizeOf(std::FILE* file);
// Sets room aside on the disk for a file of `bytes`, without changing its
// size, so that a copy into it cannot run out of room part way. False
// (errno ENOSPC or EDQUOT) only when the disk has no such room.
bool Reserve(std::FILE* file, uint64_t bytes);
// Puts what was written to a file, or a rename in a folder, on the disk,
// so that after a crash the name holds the old file or the new one.
bool Sync(std::FILE* file);
void SyncFolder(const std::string& folder);
void Remove(const std::string& path);

// Random bits from the system, for names nobody can guess.
uint64_t RandomBits();
// The longest name a folder takes, in bytes of UTF-8.
size_t NameLimit(const std::string& folder);
// The folder for temporary files that belong to no output's folder.
std::string TemporaryFolder();

// Temporary files a signal must remove: Track returns a slot to give
// back to Untrack once the file is gone or has its name.
int Track(const std::string& path);
void Untrack(int slot);

// Asks that every signal whose default would end the process (INT,
// TERM, HUP, QUIT, ALRM, USR1, USR2 and the rest), or a console event,
// remove the tracked files. Where the system delivers them as a request
// on a thread of its own (Windows' console events), `wake` is called
// there: when it answers true, a run will stop and unwind by itself;
// otherwise (no run has started: the header is still awaited) the handler
// removes the tracked files and ends the process. Elsewhere the handler
// does that at once, with 128 + the signal's number. Writes past a size
// limit and into a closed pipe fail as writes (EFBIG, EPIPE) instead.
void HandleInterrupts(bool (*wake)());
// Holds such signals off while a finished output is committed: one that
// comes between HoldSignals and ReleaseSignals is acted on in
// ReleaseSignals, after the commit, which does not return then (it
// removes the tracked files and ends the process). Holds nest: the
// outermost release acts.
void HoldSignals();
void ReleaseSignals();
// Ends a hold whose commit failed, for a run that goes on to say so and
// end: a signal held meanwhile is not acted on here, where it would end
// the process before the message is out, but gives the status the run
// ends with, 128 + its number (kInterruptedStatus for a console event);
// `status` otherwise. Signals after it wait for that end.
int ReleaseSignalsForFailure(int status);
// Opens the null device on standard input, output and error where they
// arrived closed, before any file can take their numbers.
void OpenClosedStandardStreams();
// For the tests alone: when BRISSEL_TEST_PAUSE_AT names `step` and
// descriptor 3 is a socket, tells the step on it ("step\n") and waits for
// a byte back, so that a test can act at that point without timing.
// Nothing happens otherwise.
void PauseForTest(const char* step);
// True once an interruption has been asked for.
bool InterruptRequested();
// Ends the process with `status` at once, after flushing the standard
// streams, while other threads may be blocked in a read.
[[noreturn]] void EndNow(int status);
#if defined(_WIN32)
// A UTF-16 text as UTF-8, for the arguments wmain receives.
std::string Utf8Of(const wchar_t* text);
#endif

// The exit status of an interrupted run: 128 + SIGINT.
inline constexpr int kInterruptedStatus = 130;

}  // namespace brissel::tool::files

#endif  // BRISSEL_TOOLS_BRISSEL_FILES_OUTPUT_FILE_SYSTEM_H
