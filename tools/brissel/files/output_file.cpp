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

std::string FolderOf(const std::string& path) {
  const std::string folder = fs::u8path(path).parent_path().u8string();
  return folder.empty() ? "." : folder;
}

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

// Why a file cannot be made in the folder of `path`, in the user's words.
std::string WhyNotMade(const std::string& path, int error) {
  const std::string folder = FolderOf(path);
  if (error == ENOENT) return "the folder " + folder + " does not exist";
  if (error == ENOTDIR) return folder + " is not a folder";
  if (error == EACCES || error == EPERM || error == EROFS) {
    return "the folder " + folder + " cannot be written (" + std::strerror(error) + ")";
  }
  return std::strerror(error);
}

std::string WhyNotWritten(int error) {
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
  if (target.kind == files::Kind::kRegular) {
    OpenExisting(target.replaceable);
  } else if (target.kind == files::Kind::kMissing && !files::NamesReservedDevice(path)) {
    OpenNew();
  } else {
    OpenStraight();
  }
}

void OutputFile::OpenStandardOutput() {
  if (files::ExamineStandardOutput().terminal) {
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
  const std::string folder = FolderOf(target_);
  if (replaceable && TryTemporaryIn(folder) == 0) {
    way_ = Way::kRename;
    if (files::TakeOwnershipOf(stream_, target_)) {
      std::fclose(existing);
      return;
    }
    CloseTemporary();
  }
  way_ = Way::kCopyIn;
  inPlace_ = existing;
  if (TryTemporaryIn(folder) == 0) return;
  const int error = TryTemporaryIn(files::TemporaryFolder());
  if (error == 0) return;
  Discard();
  throw ToolError("cannot write " + path_ + ": no temporary file could be made in " +
                  folder + " or " + files::TemporaryFolder() + " (" +
                  std::strerror(error) + ")");
}

void OutputFile::OpenNew() {
  target_ = files::Resolved(path_);
  way_ = Way::kRename;
  const int error = TryTemporaryIn(FolderOf(target_));
  if (error != 0)
    throw ToolError("cannot write " + path_ + ": " + WhyNotMade(target_, error));
}

// Makes the temporary file; 0, or the errno that stopped it.
int OutputFile::TryTemporaryIn(const std::string& folder) {
  constexpr int kTries = 8;  // a name taken by chance is tried again
  int error = EEXIST;
  for (int i = 0; i < kTries && error == EEXIST; ++i) {
    const std::string name = TemporaryName(folder, target_);
    // Tracked before it exists, so that no signal can come in between.
    slot_ = files::Track(name);
    stream_ = files::CreateExclusive(name);
    if (stream_ != nullptr) {
      temporary_ = name;
      return 0;
    }
    error = errno;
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

void OutputFile::Fail(const std::string& what) {
  const std::string reason = std::strerror(files::LastError());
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
  switch (way_) {
    case Way::kStraight:
      if (stream_ != stdout && std::fclose(stream_) != 0) {
        stream_ = nullptr;
        Fail("");
      }
      stream_ = nullptr;
      return;
    case Way::kCopyIn:
      return CopyIn();
    case Way::kRename:
      break;
  }
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed) Fail("");
  if (!files::RenameOver(temporary_, target_))
    Fail("cannot give the finished file its name: ");
  temporary_.clear();
  files::Untrack(slot_);
  slot_ = -1;
}

// The finished video into the existing file, over its old bytes; the file
// keeps its inode, owner, group, permissions and other names.
void OutputFile::CopyIn() {
  std::vector<char> chunk(size_t{1} << 20);
  uint64_t copied = 0;
  std::rewind(stream_);
  bool ok = true;
  while (ok) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), stream_);
    if (got == 0) {
      ok = !std::ferror(stream_);
      break;
    }
    ok = std::fwrite(chunk.data(), 1, got, inPlace_) == got;
    if (ok) copied += got;
  }
  ok = ok && std::fflush(inPlace_) == 0 && files::Truncate(inPlace_, copied);
  const int error = files::LastError();
  const bool closed = std::fclose(inPlace_) == 0;
  inPlace_ = nullptr;
  if (ok && closed) {
    CloseTemporary();
    return;
  }
  errno = error;
  Fail("copying the finished video into it failed after " + std::to_string(copied) +
       " bytes, so it holds part of the new video: ");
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
