/*
 * Builds archives from folders, lists and extracts them, and writes archive header hashes into an
 * executable. Packing walks the folder once, sending file bytes to a scratch file while the JSON
 * header grows in memory; the archive is then the framed header followed by the scratch bytes, so
 * offsets count from the start of the data. Files matching an unpack pattern go to a side folder
 * instead. The reading functions share one routine that opens an archive and parses its header.
 * Errors travel as text, empty meaning success, and finished files appear under their final name
 * by a rename.
 */
#include "tools/vesk/vesk_pack.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "common/archive/names.h"
#include "common/archive/vesk_format.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/scoped_fd.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"

namespace brivanel::vesk_tool {

using platform::base::ScopedFd;

namespace fs = std::filesystem;
using platform::base::FilePath;
using platform::base::Value;

namespace {

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// Reads errno, so call it straight after the call that failed, before anything else can change the
// value.
std::string SystemError(std::string_view what, const fs::path& path) {
  return std::string(what) + " " + Quote(path) + ": " + strerror(errno);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped and retries
// after a signal. A result of 0 counts as failure, since otherwise the loop might never end. With
// size 0 nothing is written and the result is true.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}


// Reads until end of file instead of relying on a size asked for beforehand. After a failed read,
// *contents may hold the part that was already read.
bool ReadWholeFile(const fs::path& path, std::string* contents) {
  ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_valid()) return false;
  contents->clear();
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    contents->append(buffer, static_cast<size_t>(n));
  }
}

// A new file beside `path` that replaces it on Commit and is removed
// otherwise, so that readers never see a half-written output.
class AtomicOutput {
 public:
  explicit AtomicOutput(fs::path path) : path_(std::move(path)) {}
  ~AtomicOutput() {
    // temp_ is set only between the creation of the temporary file and a successful rename, so
    // this never removes a finished output.
    if (!temp_.empty()) unlink(temp_.c_str());
  }

  // The temporary file lies in the target's own folder because rename cannot cross file systems.
  // mkostemp fills in the X's within `name` and creates the file with mode 0600; fchmod then sets
  // the wanted mode, which the umask does not reduce.
  std::string Open(mode_t mode) {
    std::string name = path_.string() + ".tmp-XXXXXX";
    fd_.reset(mkostemp(name.data(), O_CLOEXEC));
    if (!fd_.is_valid()) return SystemError("cannot create", name);
    // Set only once the file exists, so a failed creation leaves the destructor nothing to unlink,
    // while a failed fchmod still gets cleaned up.
    temp_ = name;
    if (fchmod(fd_.get(), mode) != 0) return SystemError("cannot set the mode of", temp_);
    return {};
  }
  int fd() const { return fd_.get(); }

  std::string Commit() {
    // The data is flushed before the rename, so that a crash cannot leave the final name pointing
    // at contents that never reached the disk.
    if (fsync(fd_.get()) != 0) return SystemError("cannot write", temp_);
    // release() gives up ownership first; otherwise ScopedFd would close the same descriptor
    // number again. Closing by hand also lets a late write error be reported.
    if (close(fd_.release()) != 0) return SystemError("cannot write", temp_);
    if (rename(temp_.c_str(), path_.c_str()) != 0) return SystemError("cannot create", path_);
    temp_.clear();
    return {};
  }

 private:
  fs::path path_;
  fs::path temp_;
  ScopedFd fd_;
};

// The header of an archive on disk, parsed.
struct OpenedArchive {
  ScopedFd fd;
  // Kept exactly as stored, because WriteIntegrity hashes this text; JSON written anew from the
  // tree might differ in its bytes.
  std::string header_text;
  // Holds a value once OpenArchive has returned an empty message, so callers may dereference it
  // after checking that.
  std::optional<vesk::HeaderTree> tree;
};

// Reads the fixed-length size record, then the header whose length it gives, then parses the
// header's JSON. The file data begins right after both, at *pickle_length + sizeof(size_pickle).
std::string OpenArchive(const fs::path& path, OpenedArchive* archive) {
  archive->fd.reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!archive->fd.is_valid()) return SystemError("cannot open", path);
  struct stat info;
  if (fstat(archive->fd.get(), &info) != 0) return SystemError("cannot read", path);
  if (!S_ISREG(info.st_mode)) return Quote(path) + " is not a file";
  const uint64_t length = static_cast<uint64_t>(info.st_size);
  uint8_t size_pickle[vesk::kSizePickleLength];
  std::optional<uint32_t> pickle_length;
  if (length >= sizeof(size_pickle) &&
      platform::base::ReadFromFdAtOffset(archive->fd.get(), size_pickle, sizeof(size_pickle), 0)) {
    pickle_length = vesk::ParseSizePickle(size_pickle);
  }
  // pickle_length is set only when the file is at least as long as the size record, so the
  // subtraction cannot wrap around. The test also keeps the allocation below from exceeding the
  // file's own length.
  if (!pickle_length || *pickle_length > length - sizeof(size_pickle)) {
    return Quote(path) + " is not an archive (bad header size)";
  }
  std::vector<uint8_t> pickle(*pickle_length);
  if (!platform::base::ReadFromFdAtOffset(archive->fd.get(), pickle.data(), pickle.size(), sizeof(size_pickle))) {
    return SystemError("cannot read", path);
  }
  std::optional<std::string_view> text = vesk::ParseHeaderPickle(pickle);
  if (!text) return Quote(path) + " is not an archive (bad header)";
  archive->header_text = std::string(*text);
  std::optional<Value::Dict> root = vesk::HeaderTree::ParseJson(archive->header_text);
  if (!root) return Quote(path) + " is not an archive (its header is not a JSON object)";
  archive->tree.emplace(std::move(*root), *pickle_length + sizeof(size_pickle), length, false);
  return {};
}

// ---- Packing ------------------------------------------------------------------

class Packer {
 public:
  // Keeps a reference to `options`, which must outlive the packer. `root` has to be canonical
  // already, since PackLink compares resolved targets with it by text.
  Packer(const PackOptions& options, fs::path root, fs::path unpacked_dir,
         std::vector<std::string>* warnings)
      : options_(options),
        root_(std::move(root)),
        unpacked_dir_(std::move(unpacked_dir)),
        warnings_(warnings) {}

  std::string Run(int data_fd, Value::Dict* header) {
    data_fd_ = data_fd;
    return PackDirectory(root_, "", header);
  }
  bool has_unpacked() const { return has_unpacked_; }

 private:
  bool IsUnpacked(const std::string& relative) const {
    for (const std::string& pattern : options_.unpack) {
      if (fnmatch(pattern.c_str(), relative.c_str(), 0) == 0) return true;
    }
    return false;
  }

  std::string PackDirectory(const fs::path& dir, const std::string& relative, Value::Dict* node) {
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      children.push_back(it->path());
    }
    if (error) return "cannot list " + Quote(dir) + ": " + error.message();
    // The order in which a file system lists entries is not fixed; sorting makes offsets and
    // header order the same from run to run for the same files.
    std::sort(children.begin(), children.end());

    Value::Dict files;
    for (const fs::path& child : children) {
      const std::string name = child.filename().string();
      if (!platform::base::IsStringUTF8(name) || !vesk::IsValidEntryName(name)) {
        return "cannot pack " + Quote(child) + ": its name is not valid UTF-8 or holds a '\\'";
      }
      // Archive paths use '/' and have no leading slash: "a" at the top, "a/b" below it.
      const std::string child_relative = relative.empty() ? name : relative + "/" + name;
      Value::Dict entry;
      bool skipped = false;
      if (std::string message = PackEntry(child, child_relative, &entry, &skipped);
          !message.empty()) {
        return message;
      }
      // A skipped entry leaves no trace in the header; its warning is the only sign of it.
      if (!skipped) files.Set(name, std::move(entry));
    }
    node->Set(vesk::kChildrenKey, std::move(files));
    return {};
  }

  // symlink_status does not follow links, so a link reaches PackLink even when it points to a file
  // or folder. Setting *skipped together with an empty message means the entry was left out on
  // purpose, not that packing failed.
  std::string PackEntry(const fs::path& path, const std::string& relative, Value::Dict* node,
                        bool* skipped) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (error) return "cannot read " + Quote(path) + ": " + error.message();
    if (fs::is_symlink(status)) return PackLink(path, relative, node, skipped);
    if (fs::is_directory(status)) return PackDirectory(path, relative, node);
    if (fs::is_regular_file(status)) return PackFile(path, relative, status, node);
    // Sockets, FIFOs and devices have no contents to store, and opening a FIFO for reading could
    // block.
    Warn(path, vesk::kSpecialFileWarning, "");
    *skipped = true;
    return {};
  }

  void Warn(const fs::path& path, std::string_view why, std::string_view what = "the link ") {
    if (warnings_) {
      warnings_->push_back(std::string(what) + Quote(path) + ": " + std::string(why));
    }
  }

  // A link whose target lies inside the folder stays a link. One that leads
  // out (a node-gyp build folder links the system's python, for one) is
  // left out, or stored as its target with `dereference`; one that leads
  // nowhere is left out.
  std::string PackLink(const fs::path& path, const std::string& relative, Value::Dict* node,
                       bool* skipped) {
    std::error_code error;
    // Resolves the whole chain of links, and fails when the target is missing or the links form a
    // circle.
    fs::path target = fs::canonical(path, error);
    if (error) {
      Warn(path, vesk::kLinkDanglingWarning);
      *skipped = true;
      return {};
    }
    fs::path inside = target.lexically_relative(root_);
    // Both paths are canonical, so comparing their text is enough. With root /app, the target
    // /app/lib/x gives "lib/x" and stays a link, while /usr/bin/python gives "../usr/bin/python"
    // and leads out.
    if (!inside.empty() && *inside.begin() != "..") {
      // The stored target is relative to the archive's root, not to the folder that holds the
      // link. A link to the root itself is stored as empty text.
      std::string text = inside == "." ? std::string() : inside.generic_string();
      node->Set(vesk::kLinkKey, std::move(text));
      return {};
    }
    if (!options_.dereference) {
      Warn(path, vesk::kLinkLeadsOutWarning);
      *skipped = true;
      return {};
    }
    fs::file_status status = fs::status(target, error);
    if (error) return "cannot read " + Quote(target) + ": " + error.message();
    // The bytes come from the target, but `relative` stays the link's own place, so unpack
    // patterns are matched against the link's path.
    if (fs::is_regular_file(status)) return PackFile(target, relative, status, node);
    if (fs::is_directory(status)) {
      // A folder outside that holds a link to itself (or to a folder around
      // it) would be stored without end.
      if (std::find(outside_folders_.begin(), outside_folders_.end(), target) !=
          outside_folders_.end()) {
        Warn(path, vesk::kLinkLoopWarning);
        *skipped = true;
        return {};
      }
      // The target is on the list only while its contents are stored, so two separate links to one
      // folder are both stored in full. A link to a folder around this one ends one round later:
      // that folder is entered once, and the same link met again inside it finds it on the list.
      outside_folders_.push_back(target);
      std::string message = PackDirectory(target, relative, node);
      outside_folders_.pop_back();
      return message;
    }
    // A device or the like: nothing to store.
    Warn(path, vesk::kLinkLeadsOutWarning);
    *skipped = true;
    return {};
  }

  std::string PackFile(const fs::path& path, const std::string& relative,
                       const fs::file_status& status, Value::Dict* node) {
    std::string contents;
    // The file is read once into memory, so the size, the hashes and the archived bytes all
    // describe the same contents even if the file changes meanwhile.
    if (!ReadWholeFile(path, &contents)) return SystemError("cannot read", path);
    // The size goes into the header as an int, so 2147483647 bytes is the most it can hold.
    if (contents.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      return "cannot pack " + Quote(path) + ": larger than 2 GiB";
    }
    // One execute bit, whether for owner, group or others, is enough to mark the entry executable.
    const bool executable =
        (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                 fs::perms::others_exec)) != fs::perms::none;
    node->Set(vesk::kSizeKey, static_cast<int>(contents.size()));
    if (executable) node->Set(vesk::kExecutableKey, true);
    // An unpacked file gets its size and flags but no offset and no hashes. Nothing goes to the
    // scratch file, so offset_ stays where it is.
    if (IsUnpacked(relative)) {
      node->Set(vesk::kUnpackedKey, true);
      has_unpacked_ = true;
      // The side folder mirrors the archive's paths, which is what lets Extract find the copy
      // again.
      fs::path copy = unpacked_dir_ / relative;
      std::error_code error;
      fs::create_directories(copy.parent_path(), error);
      if (error) return "cannot create " + Quote(copy.parent_path()) + ": " + error.message();
      fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error);
      if (error) return "cannot copy " + Quote(path) + ": " + error.message();
      return {};
    }
    // Written as decimal text because the sum of many files can outgrow the int used for sizes.
    // Files of 10 and 5 bytes get "0" and "10", and the next one gets "15".
    node->Set(vesk::kOffsetKey, std::to_string(offset_));
    Value::List blocks;
    const size_t block_size = static_cast<size_t>(options_.block_size);
    // The last block may be shorter: 10 bytes in blocks of 4 start at 0, 4 and 8, the last holding
    // 2 bytes. An empty file has an empty list but still a hash of the whole. A block size of 0
    // would never end this loop; Pack refuses it beforehand.
    for (size_t start = 0; start < contents.size(); start += block_size) {
      blocks.Append(vesk::Sha256Hex(std::string_view(contents).substr(start, block_size)));
    }
    Value::Dict integrity;
    integrity.Set(vesk::kAlgorithmKey, vesk::kSha256Name);
    integrity.Set(vesk::kHashKey, vesk::Sha256Hex(contents));
    integrity.Set(vesk::kBlockSizeKey, options_.block_size);
    integrity.Set(vesk::kBlocksKey, std::move(blocks));
    node->Set(vesk::kIntegrityKey, std::move(integrity));
    if (!WriteAll(data_fd_, contents.data(), contents.size())) {
      return SystemError("cannot write the archive's data for", path);
    }
    // Has to grow by exactly what was written, since the next file's offset is taken from it.
    offset_ += contents.size();
    return {};
  }

  const PackOptions& options_;
  fs::path root_;
  fs::path unpacked_dir_;
  // Borrowed: the scratch file belongs to Pack, which closes it.
  int data_fd_ = -1;
  uint64_t offset_ = 0;
  bool has_unpacked_ = false;
  // May be null, in which case Warn drops the messages.
  std::vector<std::string>* warnings_;
  // The folders outside being stored through links, outermost first.
  std::vector<fs::path> outside_folders_;
};

// The JSON containers on the deepest chain below `value` (itself included)
// and, in *path, the entry that chain ends in. `children`: `value` is a
// folder's "files" object, whose keys are entry names.
size_t HeaderNesting(const Value& value, bool children, const std::string& here,
                     std::string* path) {
  *path = here;
  // Plain values count 0 and each container adds 1. For {"files":{"a":{"size":1}}} the entry's
  // object gives 1, the "files" object 2 and the whole 3, with *path ending as "a".
  size_t deepest = 0;
  auto visit = [&](const Value& child, bool child_children, const std::string& child_here) {
    std::string child_path;
    const size_t depth = HeaderNesting(child, child_children, child_here, &child_path);
    // With a strict comparison, the first of several equally deep chains is the one reported.
    if (depth > deepest) {
      deepest = depth;
      *path = std::move(child_path);
    }
  };
  if (value.is_dict()) {
    for (const auto& [key, child] : value.GetDict()) {
      const std::string child_here = !children ? here : here.empty() ? key : here + "/" + key;
      // The flag alternates so that an entry which is itself named like the children key is taken
      // as a name, not as another folder level.
      visit(child, !children && key == vesk::kChildrenKey, child_here);
    }
    return deepest + 1;
  }
  if (value.is_list()) {
    for (const Value& child : value.GetList()) visit(child, false, here);
    return deepest + 1;
  }
  return 0;
}

// Works on the text of the paths alone, so links must be resolved beforehand where they matter.
// Whole components are compared: /app2/x is not inside /app. A folder counts as inside itself,
// since the relative path is then ".".
bool IsInside(const fs::path& path, const fs::path& dir) {
  fs::path relative = path.lexically_relative(dir);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string Pack(const PackOptions& options, std::vector<std::string>* warnings) {
  // The test option lowers the minimum to 1, not to 0, because PackFile steps through each file by
  // this amount.
  if (options.block_size < (options.allow_small_blocks_for_testing ? 1 : kMinBlockSize)) {
    return "the block size must be at least " + std::to_string(kMinBlockSize) + " bytes";
  }
  std::error_code error;
  const fs::path root = fs::canonical(options.source.value(), error);
  if (error || !fs::is_directory(root)) {
    return "cannot pack " + Quote(options.source.value()) + ": not a folder";
  }
  const fs::path output = fs::absolute(options.output.value(), error);
  // Only the parent folder is resolved, because the output itself need not exist yet.
  const fs::path output_dir = fs::canonical(output.parent_path(), error);
  if (error) return "cannot write " + Quote(output) + ": its folder does not exist";
  // Otherwise the walk could pick up an earlier archive, or the side folder while it is being
  // filled.
  if (IsInside(output_dir / output.filename(), root)) {
    return "cannot write " + Quote(output) + " inside the folder being packed";
  }
  const fs::path final_output = output_dir / output.filename();
  const fs::path unpacked_dir =
      final_output.string() + "." + std::string(vesk::kUnpackedDirExtension);
  const fs::path unpacked_temp = unpacked_dir.string() + ".tmp";
  // Files left by an interrupted run would otherwise end up in the new side folder.
  fs::remove_all(unpacked_temp, error);

  // The entries' bytes go to a scratch file while the header is built;
  // the archive is then the header followed by that file.
  std::string data_name = final_output.string() + ".data-XXXXXX";
  ScopedFd data(mkostemp(data_name.data(), O_CLOEXEC));
  if (!data.is_valid()) return SystemError("cannot create", data_name);
  // The open descriptor keeps the data reachable without a name, and the system frees it on close,
  // even if the process dies.
  unlink(data_name.c_str());

  Packer packer(options, root, unpacked_temp, warnings);
  Value::Dict header;
  std::string message = packer.Run(data.get(), &header);
  if (message.empty()) {
    // Checked before anything is written: an archive no reader would open
    // is worse than none.
    std::string deepest;
    // The header is moved into a Value for the measuring and moved back afterwards, which saves
    // copying the whole tree.
    Value root(std::move(header));
    const size_t nesting = HeaderNesting(root, false, "", &deepest);
    header = std::move(root.GetDict());
    if (nesting > kMaxVeskHeaderNesting) {
      message = std::string(vesk::kHeaderTooDeepError) + std::to_string(kMaxVeskHeaderNesting) +
                std::string(vesk::kHeaderDeepestPathText) + Quote(deepest);
    }
  }
  if (message.empty()) {
    std::optional<std::string> text = platform::base::WriteJson(header);
    if (!text) message = "cannot write the header as JSON";
    AtomicOutput out(final_output);
    // From here on, each step runs only while `message` is empty, so the first error is kept and
    // *text is never read when the JSON failed.
    if (message.empty()) message = out.Open(0644);
    if (message.empty()) {
      const std::string framed = vesk::FrameHeader(*text);
      if (!WriteAll(out.fd(), framed.data(), framed.size())) {
        message = SystemError("cannot write", final_output);
      }
    }
    if (message.empty()) {
      char buffer[64 * 1024];
      for (uint64_t position = 0;;) {
        // The descriptor's own position stands at the end after the packing writes; pread starts
        // from 0 without needing a seek.
        ssize_t n = pread(data.get(), buffer, sizeof(buffer), static_cast<off_t>(position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !WriteAll(out.fd(), buffer, static_cast<size_t>(n)))) {
          message = SystemError("cannot write", final_output);
          break;
        }
        if (n == 0) break;
        position += static_cast<uint64_t>(n);
      }
    }
    if (message.empty()) {
      // The side folder of the previous archive at this path goes with it.
      fs::remove_all(unpacked_dir, error);
      // The side folder gets its final name before the archive does, and a failed rename stops the
      // commit, so the new archive does not appear without its unpacked files.
      if (packer.has_unpacked()) {
        fs::rename(unpacked_temp, unpacked_dir, error);
        if (error) message = "cannot create " + Quote(unpacked_dir) + ": " + error.message();
      }
    }
    // This comes last: after an earlier error the temporary archive is never renamed, and the
    // destructor of `out` removes it.
    if (message.empty()) message = out.Commit();
  }
  // Clears up after a failure; after success the folder has been renamed or was never created.
  fs::remove_all(unpacked_temp, error);
  return message;
}

// ---- Reading --------------------------------------------------------------------

namespace {

void ListNode(const vesk::HeaderTree& tree, const std::string& path, const Value::Dict& node,
              std::vector<std::string>* lines) {
  const Value::Dict* files = node.FindDict(vesk::kChildrenKey);
  if (!files) return;
  for (const auto& [name, child] : *files) {
    // Malformed entries are passed over without ending the listing.
    if (!child.is_dict() || !vesk::IsValidEntryName(name)) continue;
    const std::string child_path = path.empty() ? name : path + "/" + name;
    const Value::Dict& dict = child.GetDict();
    // Links are tested first, so an entry that has both a link and children is shown as a link and
    // not descended into.
    if (const Value* link = dict.Find(vesk::kLinkKey)) {
      lines->push_back(child_path + " -> " + (link->is_string() ? link->GetString() : "?"));
    } else if (dict.contains(vesk::kChildrenKey)) {
      lines->push_back(child_path + "/");
      ListNode(tree, child_path, dict, lines);
    } else {
      lines->push_back(child_path);
    }
  }
}

}  // namespace

std::string List(const FilePath& archive_path, std::vector<std::string>* lines) {
  OpenedArchive archive;
  if (std::string message = OpenArchive(archive_path.value(), &archive); !message.empty()) {
    return message;
  }
  ListNode(*archive.tree, "", archive.tree->root(), lines);
  return {};
}

std::string Extract(const FilePath& archive_path, const std::string& inner,
                    const FilePath& destination) {
  OpenedArchive archive;
  if (std::string message = OpenArchive(archive_path.value(), &archive); !message.empty()) {
    return message;
  }
  VeskFileInfo info;
  std::vector<std::string> resolved;
  if (!archive.tree->GetFileInfo(inner, &info, &resolved)) {
    return "no file " + Quote(inner) + " in " + Quote(archive_path.value());
  }
  std::string contents;
  if (info.unpacked) {
    // The side folder holds files under their own entry paths and no links, so the path is built
    // from `resolved` and not from `inner`.
    fs::path real = archive_path.value() + "." + std::string(vesk::kUnpackedDirExtension);
    for (const std::string& component : resolved) real /= component;
    if (!ReadWholeFile(real, &contents)) return SystemError("cannot read", real);
  } else {
    contents.resize(info.size);
    // info.offset is used as a position in the archive file itself, with no header length added
    // here.
    if (!platform::base::ReadFromFdAtOffset(archive.fd.get(), contents.data(), contents.size(), info.offset)) {
      return SystemError("cannot read", archive_path.value());
    }
  }
  // Created only after the contents were read in full, so a failed read leaves an existing
  // destination as it was.
  AtomicOutput out(destination.value());
  if (std::string message = out.Open(info.executable ? 0755 : 0644); !message.empty()) {
    return message;
  }
  if (!WriteAll(out.fd(), contents.data(), contents.size())) {
    return SystemError("cannot write", destination.value());
  }
  return out.Commit();
}

// ---- The integrity table ----------------------------------------------------------

std::string WriteIntegrity(const FilePath& executable, const FilePath& output,
                           const std::vector<FilePath>& archives) {
  std::error_code error;
  const fs::path output_path = fs::absolute(output.value(), error);
  const fs::path output_dir = fs::canonical(output_path.parent_path(), error);
  if (error) return "cannot write " + Quote(output.value()) + ": its folder does not exist";

  Value::List table;
  for (const FilePath& archive_path : archives) {
    OpenedArchive archive;
    if (std::string message = OpenArchive(archive_path.value(), &archive); !message.empty()) {
      return message;
    }
    // The runtime's key: the first of the archive's forms below the folder,
    // as written (links kept), with its links resolved, or its resolved
    // folder plus its name.
    const fs::path written = fs::absolute(archive_path.value(), error).lexically_normal();
    // The order matters, since the first form below the output folder becomes the key. The
    // folder-plus-name form serves an archive that is itself a link to elsewhere and is reached
    // through a linked folder: neither the written nor the fully resolved path lies below, but
    // this one does.
    std::vector<fs::path> forms = {written};
    if (fs::path resolved = fs::canonical(archive_path.value(), error); !error) {
      forms.push_back(resolved);
    }
    if (fs::path folder = fs::canonical(written.parent_path(), error); !error) {
      forms.push_back(folder / written.filename());
    }
    auto below = std::find_if(forms.begin(), forms.end(),
                              [&](const fs::path& form) { return IsInside(form, output_dir); });
    if (below == forms.end()) {
      return "the archive " + Quote(archive_path.value()) + " must lie below " +
             Quote(output_dir);
    }
    Value::Dict entry;
    entry.Set(vesk::kTableFileKey, below->lexically_relative(output_dir).generic_string());
    entry.Set(vesk::kTableAlgorithmKey, vesk::kTableSha256);
    // Only the header text is hashed. It contains the hashes that PackFile made for the files
    // stored inside, so it stands for their contents as well.
    entry.Set(vesk::kTableValueKey, vesk::Sha256Hex(archive.header_text));
    table.Append(std::move(entry));
  }
  std::optional<std::string> text = platform::base::WriteJson(table);
  if (!text) return "cannot write the integrity table";

  std::string image;
  if (!ReadWholeFile(executable.value(), &image)) return SystemError("cannot read", executable.value());
  const size_t marker = image.find(vesk::kIntegrityBlockMarker);
  // A second marker would leave it open which block to fill, so the executable has to contain
  // exactly one.
  if (marker == std::string::npos ||
      image.find(vesk::kIntegrityBlockMarker, marker + 1) != std::string::npos) {
    return Quote(executable.value()) + " has no single integrity block";
  }
  // After the marker come the capacity and the length, four bytes each with the lowest first, and
  // then `capacity` bytes of room for the table.
  const size_t fields = marker + vesk::kIntegrityBlockMarker.size();
  if (image.size() < fields + 8) return Quote(executable.value()) + " has a damaged integrity block";
  uint32_t capacity = 0;
  // The bytes 00 10 00 00 give 4096. The cast through uint8_t keeps a char above 0x7f from being
  // extended with its sign.
  for (int i = 0; i < 4; ++i) {
    capacity |= static_cast<uint32_t>(static_cast<uint8_t>(image[fields + i])) << (8 * i);
  }
  if (image.size() < fields + 8 + capacity) {
    return Quote(executable.value()) + " has a damaged integrity block";
  }
  if (text->size() > capacity) {
    return "the integrity table (" + std::to_string(text->size()) + " bytes) exceeds the " +
           std::to_string(capacity) + " bytes the executable has room for";
  }
  const uint32_t length = static_cast<uint32_t>(text->size());
  // Stored in the same byte order as the capacity: 300 becomes 2c 01 00 00.
  for (int i = 0; i < 4; ++i) image[fields + 4 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
  // The whole room is zeroed first, so a longer table written earlier leaves no tail behind. Both
  // replacements keep the image's size, so what follows the block does not move.
  image.replace(fields + 8, capacity, std::string(capacity, '\0'));
  image.replace(fields + 8, text->size(), *text);

  struct stat info;
  if (stat(executable.value().c_str(), &info) != 0) return SystemError("cannot read", executable.value());
  AtomicOutput out(output_dir / output_path.filename());
  // The output takes over the executable's permission bits, the execute bits among them; the mask
  // drops the file type that st_mode also carries.
  if (std::string message = out.Open(info.st_mode & 07777); !message.empty()) return message;
  if (!WriteAll(out.fd(), image.data(), image.size())) return SystemError("cannot write", output_path);
  return out.Commit();
}

}  // namespace brivanel::vesk_tool
