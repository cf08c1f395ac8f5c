#include "common/archive/vesk_integrity.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>
#include <vector>

#include "common/archive/names.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"

namespace brivanel {

using platform::base::FilePath;
using platform::base::Value;

namespace {

[[noreturn]] void Fatal(std::string_view reason, std::string_view detail = {}) {
  LOG(FATAL) << vesk::kIntegrityFailure << reason << (detail.empty() ? "" : ": ") << detail;
  __builtin_unreachable();
}

// The canonical path of an open file: the one the process actually reads,
// even if the name it was opened by now points elsewhere.
FilePath CanonicalPathOfOpenFile(const FilePath& path, int descriptor) {
  if (descriptor >= 0) {
    FilePath target;
    if (platform::base::ReadSymbolicLink(
            FilePath("/proc/self/fd/" + std::to_string(descriptor)), &target) &&
        target.IsAbsolute()) {
      return target;
    }
  }
  return platform::base::MakeAbsoluteFilePath(path);
}

// The path as written, made absolute, with "." and ".." taken out by the
// text alone (no link followed); empty when the current folder is unknown.
FilePath WrittenAbsolutePath(const FilePath& path) {
  FilePath absolute = path;
  if (!path.IsAbsolute()) {
    FilePath current;
    if (!platform::base::GetCurrentDirectory(&current) || !current.IsAbsolute()) return {};
    absolute = current.Append(path);
  }
  std::vector<std::string> kept;
  for (const std::string& component : absolute.GetComponents()) {
    if (component == "/" || component == FilePath::kCurrentDirectory) continue;
    if (component == FilePath::kParentDirectory) {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  std::string text;
  for (const std::string& component : kept) text += "/" + component;
  return FilePath(text.empty() ? "/" : text);
}

// The key of the listed archive whose file the descriptor has open, found
// by device and inode: a link from elsewhere to a shipped archive, or any
// other name of that file, reads the shipped archive and is checked as it.
// Empty when the table is empty or no listed file is this one.
std::optional<FilePath> ListedKeyOfOpenFile(const FilePath& executable_dir, int descriptor) {
  struct stat opened;
  if (descriptor < 0 || fstat(descriptor, &opened) != 0) return std::nullopt;
  // Without a table no archive is listed; an archive that must be checked
  // still ends the process as not listed.
  if (ReadEmbeddedIntegrityTable().empty()) return std::nullopt;
  for (const auto& [key, integrity] : LoadIntegrityConfig()) {
    struct stat listed;
    const FilePath candidate = executable_dir.Append(key);
    if (stat(candidate.value().c_str(), &listed) != 0 || !S_ISREG(listed.st_mode)) continue;
    if (listed.st_dev == opened.st_dev && listed.st_ino == opened.st_ino) return FilePath(key);
  }
  return std::nullopt;
}

}  // namespace

std::optional<VeskIntegrityTable> ParseIntegrityTable(std::string_view text) {
  std::optional<Value> root = platform::base::JSONReader::ReadValue(text);
  if (!root || !root->is_list()) return std::nullopt;
  VeskIntegrityTable table;
  size_t index = 0;
  for (const Value& element : root->GetList()) {
    const size_t i = index++;
    const Value::Dict* dict = element.GetIfDict();
    if (!dict) {
      LOG(WARNING) << "integrity table element " << i << " is not an object";
      continue;
    }
    const std::string* file = dict->FindString(vesk::kTableFileKey);
    if (!file || file->empty()) {
      LOG(WARNING) << "integrity table element " << i << " names no archive";
      continue;
    }
    const std::string* algorithm = dict->FindString(vesk::kTableAlgorithmKey);
    if (!algorithm || platform::base::ToLowerASCII(*algorithm) != vesk::kTableSha256) {
      LOG(WARNING) << "integrity table element " << i << " has no supported algorithm";
      continue;
    }
    const std::string* value = dict->FindString(vesk::kTableValueKey);
    if (!value || value->empty()) {
      LOG(WARNING) << "integrity table element " << i << " has no hash";
      continue;
    }
    VeskIntegrity integrity;
    integrity.algorithm = VeskAlgorithm::kSha256;
    integrity.hash = platform::base::ToLowerASCII(*value);
    table.insert_or_assign(platform::base::ToLowerASCII(*file), std::move(integrity));
  }
  return table;
}

const VeskIntegrityTable& LoadIntegrityConfig() {
  static const VeskIntegrityTable* table = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string text = ReadEmbeddedIntegrityTable();
    if (text.empty()) Fatal(vesk::kTableMissing);
    std::optional<VeskIntegrityTable> parsed = ParseIntegrityTable(text);
    if (!parsed) Fatal(vesk::kTableMalformed);
    table = new VeskIntegrityTable(std::move(*parsed));
  });
  return *table;
}

VeskIntegrityScope GetVeskPathForIntegrity(const FilePath& archive_path, int descriptor) {
  FilePath executable;
  if (!platform::base::PathService::Get(platform::base::FILE_EXE, &executable) ||
      executable.empty()) {
    Fatal(vesk::kExecutableUnknown);
  }
  const FilePath executable_dir = platform::base::MakeAbsoluteFilePath(executable).DirName();
  VeskIntegrityScope scope;
  if (executable_dir.empty() || !executable_dir.IsAbsolute()) {
    scope.must_check = true;
    return scope;
  }
  // An archive is checked when any way of naming it lies below the
  // executable's folder: as written (so that a link placed there, or a
  // linked folder, cannot take a shipped archive out of the check), with its
  // links resolved (the file actually read, so that a link from elsewhere
  // cannot either), and as its resolved folder plus its name. Any form that
  // cannot be made absolute counts as below: the check fails closed. The key
  // is the first form that lies below, in this order.
  const FilePath written = WrittenAbsolutePath(archive_path);
  const FilePath resolved = CanonicalPathOfOpenFile(archive_path, descriptor);
  FilePath in_resolved_folder;
  if (!written.empty()) {
    const FilePath folder = platform::base::MakeAbsoluteFilePath(written.DirName());
    if (!folder.empty()) in_resolved_folder = folder.Append(written.BaseName());
  }
  for (const FilePath& form : {written, resolved, in_resolved_folder}) {
    FilePath relative;
    if (form.empty() || !form.IsAbsolute()) {
      scope.must_check = true;
    } else if (executable_dir.AppendRelativePath(form, &relative)) {
      scope.must_check = true;
      if (!scope.relative_path) scope.relative_path = std::move(relative);
    }
  }
  // Names are only one way to reach a file: the file itself decides too.
  if (!scope.relative_path) {
    if (std::optional<FilePath> key = ListedKeyOfOpenFile(executable_dir, descriptor)) {
      scope.must_check = true;
      scope.relative_path = std::move(key);
    }
  }
  return scope;
}

VeskIntegrity GetIntegrityForArchive(const FilePath& relative_path) {
  const VeskIntegrityTable& table = LoadIntegrityConfig();
  const std::string key = platform::base::ToLowerASCII(relative_path.AsUTF8Unsafe());
  auto it = table.find(key);
  if (it == table.end()) Fatal(vesk::kNotListed, key);
  return it->second;
}

void CheckHeaderIntegrityOrDie(std::string_view header_text, const VeskIntegrityScope& scope,
                               const FilePath& archive_path) {
  if (!scope.relative_path) Fatal(vesk::kNotListed, archive_path.AsUTF8Unsafe());
  VeskIntegrity integrity = GetIntegrityForArchive(*scope.relative_path);
  if (integrity.algorithm == VeskAlgorithm::kNone) {
    Fatal(vesk::kNoHeaderIntegrity, scope.relative_path->AsUTF8Unsafe());
  }
  ValidateIntegrityOrDie(
      std::span(reinterpret_cast<const uint8_t*>(header_text.data()), header_text.size()),
      integrity);
}

void ValidateIntegrityOrDie(std::span<const uint8_t> data, const VeskIntegrity& integrity) {
  if (integrity.algorithm != VeskAlgorithm::kSha256) Fatal(vesk::kUnsupportedAlgorithm);
  const std::string actual = vesk::Sha256Hex(data);
  if (actual != integrity.hash) {
    Fatal(vesk::kHashMismatch, "expected " + integrity.hash + ", got " + actual);
  }
}

}  // namespace brivanel
