#include "tools/brissel/files/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/brissel/files/output_file_system.h"
#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

namespace fs = std::filesystem;

std::string FileNameOf(const std::string& path) {
  return fs::u8path(path).filename().u8string();
}

// At most `bytes` bytes of a UTF-8 name, cut between characters.
std::string Shortened(const std::string& name, size_t bytes) {
  if (name.size() <= bytes) return name;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// A hidden name in `folder` that tells what it is for and that nobody can
// guess, short enough for the folder whatever the output's own length.
std::string TemporaryName(const std::string& folder, const std::string& target) {
  static const char kDigits[] = "0123456789abcdef";
  std::string suffix = ".part-";
  uint64_t bits = files::RandomBits();
  for (int i = 0; i < 12; ++i, bits >>= 4) suffix += kDigits[bits & 15];
  const size_t limit = files::NameLimit(folder);
  const size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
  return folder + "/." + Shortened(FileNameOf(target), room) + suffix;
}

// Where the finished video of a failed commit is: "kept", as
// OutputFile::KeepTemporary() named it.
std::string KeptIn(const std::string& kept) {
  return kept.empty() ? "; the finished video could not be kept"
                      : "; the whole new video is in " + kept;
}

// Why a file cannot be made in the folder of `path`, in the user's words.
std::string WhyNotMade(const std::string& path, int error) {
  const std::string folder = files::FolderOf(path);
  if (error == ENOENT) return "the folder " + folder + " does not exist";
  if (error == ENOTDIR) return folder + " is not a folder";
  if (error == EACCES || error == EPERM || error == EROFS) {
    return "the folder " + folder + " cannot be written (" + std::strerror(error) + ")";
  }
  return std::strerror(error);
}

// Why no file can take a name, in the same words on every system (not
// every C library has a text for ELOOP).
std::string WhyUnreachable(int error) {
  return error == ELOOP ? "Too many levels of symbolic links" : "File name too long";
}

bool NoRoom(int error) {
#if defined(EDQUOT)
  if (error == EDQUOT) return true;
#endif
  return error == ENOSPC;
}

std::string WhyNotWritten(int error) {
  if (error == EBUSY) return "it is in use by another program";
  if (error == EACCES || error == EPERM) {
    return std::string("it is write-protected (") + std::strerror(error) + ")";
  }
  return std::strerror(error);
}

// What an output reaches: a thing with an identity, or a place where a
// file will be made.
struct Reach {
  files::Examined examined;
  bool standardOutput = false;
  std::string place;  // for a file not yet made or a reserved device
};

Reach ReachOf(const std::string& path) {
  Reach reach;
  if (files::NamesStandardOutput(path)) {
    reach.standardOutput = true;
    reach.examined = files::ExamineStandardOutput();
    return reach;
  }
  reach.examined = files::ExaminePath(path);
  if (reach.examined.kind == files::Kind::kMissing || files::NamesReservedDevice(path)) {
    reach.place = files::PlaceOf(path);
  }
  return reach;
}

bool Harmless(const Reach& reach) { return reach.examined.nullDevice; }

bool SameTarget(const Reach& a, const Reach& b) {
  if (a.standardOutput && b.standardOutput) return true;
  if (Harmless(a) || Harmless(b)) return false;
  if (a.examined.identity.known && b.examined.identity.known) {
    return files::SameThing(a.examined.identity, b.examined.identity);
  }
  return !a.place.empty() && a.place == b.place;
}

// Whether writing `output` would write the file being read. Where the
// system hides which file standard input is, any existing file might be.
void RefuseTheInput(const std::string& option, const std::string& path,
                    const Reach& output, const std::string& input) {
  const files::Examined in =
      input == "-" ? files::ExamineStandardInput() : files::ExaminePath(input);
  const std::string named = output.standardOutput ? path + " (standard output)" : path;
  if (in.kind == files::Kind::kRegular && !in.identity.known &&
      output.examined.kind == files::Kind::kRegular) {
    throw ToolError(option + " " + named +
                    ": the system does not tell which file standard input is, so it "
                    "may be this one; name the input file instead of redirecting it");
  }
  const bool same = in.identity.known && output.examined.identity.known &&
                    !output.examined.nullDevice &&
                    files::SameThing(in.identity, output.examined.identity);
  if (same) {
    throw ToolError(option + " " + named +
                    " is the input: brissel never writes what it reads");
  }
}

}  // namespace

std::string files::FolderOf(const std::string& path) {
  const std::string folder = fs::u8path(path).parent_path().u8string();
  return folder.empty() ? "." : folder;
}

bool files::SameThing(const Identity& a, const Identity& b) {
  const bool volumes = a.volume == b.volume || a.volume == 0 || b.volume == 0;
  return a.known && b.known && volumes && a.high == b.high && a.low == b.low;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (files::NamesStandardOutput(path)) {
    OpenStandardOutput();
    return;
  }
  const files::Examined target = files::ExaminePath(path);
  if (target.kind == files::Kind::kFolder) {
    throw ToolError("cannot write " + path + ": it is a folder");
  }
  if (target.unreachable != 0) {
    throw ToolError("cannot write " + path + ": " + WhyUnreachable(target.unreachable));
  }
  if (target.kind == files::Kind::kRegular) {
    existing_ = true;
    OpenExisting(target.replaceable);
  } else if (target.kind == files::Kind::kMissing && !files::NamesReservedDevice(path)) {
    OpenNew();
  } else {
    OpenStraight();
  }
}

void OutputFile::OpenStandardOutput() {
  const files::Examined standardOutput = files::ExamineStandardOutput();
  if (standardOutput.closed) throw ToolError("cannot write " + name() + ": it is closed");
  if (standardOutput.terminal) {
    throw ToolError("cannot write " + name() +
                    ": it is a terminal; send it to a file or a pipe "
                    "(> out.y4m, | player -) or name a file instead of " +
                    path_);
  }
  stream_ = files::StandardOutput();
}

void OutputFile::OpenStraight() {
  stream_ = files::OpenStraight(path_);
  if (stream_ == nullptr) {
    throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
  }
  std::setvbuf(stream_, nullptr, _IONBF, 0);
}

// A file that is there is written only where the user may write it, as
// a shell redirect would. Renaming over it keeps it as it was where it is
// replaceable; otherwise the video goes into a temporary file (beside it,
// or in the temporary folder where its own folder takes none) and is
// copied in at the end, into the same file.
void OutputFile::OpenExisting(bool replaceable) {
  target_ = files::Resolved(path_);
  std::FILE* existing = files::OpenInPlace(target_);
  if (existing == nullptr) {
    throw ToolError("cannot write " + path_ + ": " + WhyNotWritten(errno));
  }
  const std::string folder = files::FolderOf(target_);
  int error = TryTemporaryIn(folder);
  if (error == 0 && replaceable) {
    way_ = Way::kRename;
    std::fclose(existing);
    return;
  }
  way_ = Way::kCopyIn;
  inPlace_ = existing;
  if (error == 0) return;
  error = TryTemporaryIn(files::TemporaryFolder());
  if (error == 0) return;
  Discard();
  throw ToolError("cannot write " + path_ + ": no temporary file could be made in " +
                  folder + " or " + files::TemporaryFolder() + " (" +
                  std::strerror(error) + ")");
}

void OutputFile::OpenNew() {
  target_ = files::Resolved(path_);
  way_ = Way::kRename;
  const int error = TryTemporaryIn(files::FolderOf(target_));
  if (error != 0)
    throw ToolError("cannot write " + path_ + ": " + WhyNotMade(target_, error));
}

// Makes the temporary file, without a name where the folder's file system
// allows it; 0, or the errno that stopped it.
int OutputFile::TryTemporaryIn(const std::string& folder) {
  folder_ = folder;
  stream_ = files::CreateUnnamed(folder);
  if (stream_ != nullptr) return 0;
  const int error = NameTemporary();
  if (error == 0) return 0;
  folder_.clear();
  return error;
}

// A name for the temporary file in its folder: a new file made there, or
// the unnamed one (stream_) given it. 0, or the errno that stopped it.
int OutputFile::NameTemporary() {
  constexpr int kTries = 8;  // a name taken by chance is tried again
  int error = EEXIST;
  for (int i = 0; i < kTries && error == EEXIST; ++i) {
    const std::string name = TemporaryName(folder_, target_);
    // Tracked before it exists, so that no signal can come in between.
    slot_ = files::Track(name);
    if (stream_ != nullptr ? files::GiveName(stream_, name)
                           : (stream_ = files::CreateExclusive(name)) != nullptr) {
      temporary_ = name;
      return 0;
    }
    error = files::LastError();
    files::Untrack(slot_);
    slot_ = -1;
  }
  return error;
}

void OutputFile::CloseTemporary() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) files::Remove(temporary_);
  temporary_.clear();
  files::Untrack(slot_);
  slot_ = -1;
}

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::name() const { return path_ == "-" ? "standard output" : path_; }

void OutputFile::Discard() {
  if (way_ == Way::kStraight) {
    if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
    stream_ = nullptr;
    return;
  }
  CloseTemporary();
  if (inPlace_ != nullptr) std::fclose(inPlace_);
  inPlace_ = nullptr;
}

// A full disk is named by the folder that is full: the temporary file's
// may not be the output's own.
void OutputFile::Fail() {
  const int error = files::LastError();
  std::string reason = std::strerror(error);
  if (NoRoom(error) && way_ != Way::kStraight)
    reason = "the folder " + folder_ + ", which holds its temporary file, has no room (" +
             reason + ")";
  Discard();
  throw ToolError("cannot write " + name() + ": " + reason);
}

void OutputFile::Write(const void* data, size_t bytes) {
  Check(std::fwrite(data, 1, bytes, stream_) == bytes);
}

void OutputFile::Check(bool written) {
  if (!written) Fail();
}

void OutputFile::Finish() {
  if (stream_ == nullptr) throw ToolError("cannot write " + name() + ": it was given up");
  if (finished_) return;
  if (std::fflush(stream_) != 0) Fail();
  if (way_ != Way::kStraight && !files::Sync(stream_)) Fail();
  finished_ = true;
}

void OutputFile::Commit() {
  Finish();
  if (way_ == Way::kStraight) {
    if (stream_ != stdout && std::fclose(stream_) != 0) {
      stream_ = nullptr;
      Fail();
    }
    stream_ = nullptr;
    return;
  }
  files::HoldSignals();
  files::PauseForTest("commit");
  if (way_ == Way::kRename && RenameIntoPlace()) return files::ReleaseSignals();
  if (way_ == Way::kRename && !existing_) {
    const int error = files::LastError();
    const std::string kept = KeepTemporary();
    const int status = files::ReleaseSignalsForFailure(ToolError::kRunFailed);
    throw ToolError("cannot write " + name() +
                        ": the finished video could not take its name (" +
                        std::strerror(error) + ")" + KeptIn(kept),
                    status);
  }
  way_ = Way::kCopyIn;
  CopyIn();
  files::ReleaseSignals();
}

// Gives the finished file what the target is and the target's name; false
// where that cannot keep the target as it was, or the rename fails (a
// file mounted in place, another device, a file held open): the copy in
// takes over then.
bool OutputFile::RenameIntoPlace() {
  if (!files::MakeLike(stream_, target_)) return false;
  if (temporary_.empty() && NameTemporary() != 0) return false;
  if (!files::RenameOver(temporary_, target_)) return false;
  temporary_.clear();
  CloseTemporary();
  files::SyncFolder(files::FolderOf(target_));
  return true;
}

// The finished video into the existing file, over its old bytes; the file
// keeps its inode, owner, group, permissions, attributes and other names.
// The room is set aside first, so that a full disk leaves the old bytes
// as they were; a copy that fails part way keeps the finished video.
void OutputFile::CopyIn() {
  if (inPlace_ == nullptr) inPlace_ = files::OpenInPlace(target_);
  int error = files::LastError();
  uint64_t copied = 0;
  bool ok = inPlace_ != nullptr && files::Reserve(inPlace_, files::SizeOf(stream_));
  if (ok) {
    std::setvbuf(inPlace_, nullptr, _IONBF, 0);  // what fwrite counts reached the file
    std::rewind(stream_);
    std::vector<char> chunk(size_t{1} << 20);
    while (ok) {
      const size_t got = std::fread(chunk.data(), 1, chunk.size(), stream_);
      if (got == 0) {
        ok = !std::ferror(stream_);
        break;
      }
      const size_t put = std::fwrite(chunk.data(), 1, got, inPlace_);
      copied += put;
      ok = put == got;
      files::PauseForTest("copy-in");
    }
    ok = ok && files::Truncate(inPlace_, copied) && files::Sync(inPlace_);
  }
  if (!ok) error = files::LastError();
  const bool closed = inPlace_ != nullptr && std::fclose(inPlace_) == 0;
  inPlace_ = nullptr;
  if (ok && closed) {
    CloseTemporary();
    return;
  }
  const std::string kept = KeepTemporary();
  const int status = files::ReleaseSignalsForFailure(ToolError::kRunFailed);
  const std::string held =
      copied == 0 ? "before any byte of it was copied, so it is as it was"
                  : "after " + std::to_string(copied) +
                        " bytes, so it holds the new video's first " +
                        std::to_string(copied) + " bytes and the old file's rest";
  throw ToolError("cannot write " + name() +
                      ": copying the finished video into it failed " + held + " (" +
                      std::strerror(error) + ")" + KeptIn(kept),
                  status);
}

// Gives the finished temporary file a name, if it has none, and lets it
// stay: the name, or "" when it could not be kept.
std::string OutputFile::KeepTemporary() {
  if (temporary_.empty() && NameTemporary() != 0) return "";
  std::string kept = temporary_;
  files::Untrack(slot_);
  slot_ = -1;
  temporary_.clear();
  std::fclose(stream_);
  stream_ = nullptr;
  return kept;
}

void RefuseClashingOutputs(
    const std::string& input,
    const std::vector<std::pair<std::string, std::string>>& outputs) {
  std::vector<Reach> reaches;
  reaches.reserve(outputs.size());
  for (const auto& [option, path] : outputs) reaches.push_back(ReachOf(path));
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    if (path.empty()) continue;
    RefuseTheInput(option, path, reaches[i], input);
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      const auto& [otherOption, otherPath] = outputs[j];
      if (otherPath.empty() || !SameTarget(reaches[i], reaches[j])) continue;
      if (reaches[i].standardOutput || reaches[j].standardOutput) {
        throw ToolError(option + " " + path + " and " + otherOption + " " + otherPath +
                        " would both write to standard output");
      }
      throw ToolError(option + " and " + otherOption + " both name " + path +
                      ": each output needs a file of its own");
    }
  }
}

void RemoveOutputsOnInterrupt(bool (*wake)()) { files::HandleInterrupts(wake); }

}  // namespace brissel::tool
