/*
 * Implements path handling as pure text operations on one byte string. Most methods first strip
 * trailing separators and then look at the last separator or at the dots of the base name. The
 * extension methods share two helpers that find where an extension starts, and the editing methods
 * are built from RemoveExtension and Extension. Containment tests go through GetComponents, so
 * they compare whole names and not characters. Methods leave the object unchanged and return new
 * values; AppendRelativePath also writes to its output path.
 */
#include "platform/base/file_path.h"

#include <ostream>

#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace platform::base {

namespace {

// A base name that no extension or suffix can be attached to.
bool IsSpecialBaseName(std::string_view name) {
  // The separator counts as a base name because BaseName returns "/" for the root.
  return name.empty() || name == FilePath::kCurrentDirectory ||
         name == FilePath::kParentDirectory || name == FilePath::kSeparators;
}

// Position of the '.' that starts the final extension of `base`, or npos.
// Leading dots belong to the name of a hidden file, not to an extension.
size_t FinalExtensionStart(std::string_view base) {
  // In ".bashrc.bak" the first other character is at 1 and the last dot at 7, so 7 is returned. In
  // ".bashrc" the last dot is at 0, before that character, so there is no extension. A name made
  // of dots alone has none either.
  size_t first_non_dot = base.find_first_not_of(FilePath::kExtensionSeparator);
  if (first_non_dot == std::string_view::npos) return std::string_view::npos;
  size_t dot = base.rfind(FilePath::kExtensionSeparator);
  if (dot == std::string_view::npos || dot < first_non_dot) return std::string_view::npos;
  return dot;
}

// As FinalExtensionStart, but includes the first part of a known two-part
// extension, so that "a.tar.gz" is "a" plus ".tar.gz".
size_t ExtensionStart(std::string_view base) {
  size_t final_dot = FinalExtensionStart(base);
  // Returning on 0 keeps final_dot - 1 below from wrapping around.
  if (final_dot == std::string_view::npos || final_dot == 0) return final_dot;
  size_t first_non_dot = base.find_first_not_of(FilePath::kExtensionSeparator);
  size_t dot = base.rfind(FilePath::kExtensionSeparator, final_dot - 1);
  // A dot that belongs to the hidden-file prefix cannot start a two-part extension: ".tar.gz" has
  // only ".gz".
  if (dot == std::string_view::npos || dot < first_non_dot) return final_dot;
  std::string_view inner = base.substr(dot + 1, final_dot - dot - 1);
  std::string_view last = base.substr(final_dot + 1);
  // For "a.tar.gz", final_dot is 5 and dot is 1, so inner is "tar", last is "gz" and the result is
  // 1. "a.tar.backup" fails the length limit and yields just ".backup".
  bool tar = EqualsCaseInsensitiveASCII(inner, "tar") && !last.empty() && last.size() <= 4;
  bool user_script = EqualsCaseInsensitiveASCII(inner, "user") &&
                     EqualsCaseInsensitiveASCII(last, "js");
  return (tar || user_script) ? dot : final_dot;
}

}  // namespace

FilePath::FilePath(std::string_view path) : path_(path.substr(0, path.find('\0'))) {}

FilePath FilePath::StripTrailingSeparators() const {
  // Stopping at one character keeps the root: "//" becomes "/", not an empty path.
  size_t end = path_.size();
  while (end > 1 && IsSeparator(path_[end - 1])) --end;
  return FilePath(std::string_view(path_).substr(0, end));
}

bool FilePath::EndsWithSeparator() const {
  return !path_.empty() && IsSeparator(path_.back());
}

FilePath FilePath::AsEndingWithSeparator() const {
  // An empty path stays empty, since adding a separator would turn it into the root.
  if (path_.empty() || EndsWithSeparator()) return *this;
  return FilePath(path_ + kSeparator);
}

FilePath FilePath::DirName() const {
  FilePath stripped = StripTrailingSeparators();
  const std::string& s = stripped.path_;
  size_t last = s.find_last_of(kSeparator);
  if (last == std::string::npos) return FilePath(kCurrentDirectory);
  if (last == 0) return FilePath(kSeparators);
  // The second strip handles runs of separators: "/a//b" is cut at index 3 to "/a/", which then
  // becomes "/a".
  return FilePath(std::string_view(s).substr(0, last)).StripTrailingSeparators();
}

FilePath FilePath::BaseName() const {
  FilePath stripped = StripTrailingSeparators();
  const std::string& s = stripped.path_;
  // Without this case the root would give the empty text after its separator.
  if (s == kSeparators) return stripped;
  size_t last = s.find_last_of(kSeparator);
  if (last == std::string::npos) return stripped;
  return FilePath(std::string_view(s).substr(last + 1));
}

std::string FilePath::Extension() const {
  // Searching the base name alone keeps dots in directory names out: "a.b/c" has no extension.
  std::string base = BaseName().path_;
  if (IsSpecialBaseName(base)) return std::string();
  size_t start = ExtensionStart(base);
  return start == std::string::npos ? std::string() : base.substr(start);
}

std::string FilePath::FinalExtension() const {
  std::string base = BaseName().path_;
  if (IsSpecialBaseName(base)) return std::string();
  size_t start = FinalExtensionStart(base);
  return start == std::string::npos ? std::string() : base.substr(start);
}

FilePath FilePath::RemoveExtension() const {
  std::string extension = Extension();
  FilePath stripped = StripTrailingSeparators();
  if (extension.empty()) return stripped;
  // The extension is the tail of the base name, which is the tail of the stripped path, so cutting
  // by length is exact: "d.x/a.tar.gz/" loses its slash and then 7 characters, leaving "d.x/a".
  return FilePath(std::string_view(stripped.path_)
                      .substr(0, stripped.path_.size() - extension.size()));
}

FilePath FilePath::RemoveFinalExtension() const {
  std::string extension = FinalExtension();
  FilePath stripped = StripTrailingSeparators();
  if (extension.empty()) return stripped;
  return FilePath(std::string_view(stripped.path_)
                      .substr(0, stripped.path_.size() - extension.size()));
}

FilePath FilePath::InsertBeforeExtension(std::string_view suffix) const {
  // Tested before the empty suffix, so a special name gives an empty path even when there is
  // nothing to insert.
  if (IsSpecialBaseName(BaseName().path_)) return FilePath();
  if (suffix.empty()) return *this;
  std::string result = RemoveExtension().path_;
  result.append(suffix);
  result.append(Extension());
  return FilePath(result);
}

FilePath FilePath::AddExtension(std::string_view extension) const {
  if (IsSpecialBaseName(BaseName().path_)) return FilePath();
  if (extension.empty() || extension == ".") return *this;
  // The special names were ruled out above, so result is not empty and back() is valid.
  std::string result = StripTrailingSeparators().path_;
  // "a." + "txt" is "a.txt", not "a..txt".
  if (extension[0] != kExtensionSeparator && result.back() != kExtensionSeparator) {
    result.push_back(kExtensionSeparator);
  }
  result.append(extension);
  return FilePath(result);
}

FilePath FilePath::ReplaceExtension(std::string_view extension) const {
  if (IsSpecialBaseName(BaseName().path_)) return FilePath();
  // Removes a known two-part extension whole: "a.tar.gz" with "zip" gives "a.zip".
  FilePath without = RemoveExtension();
  if (extension.empty() || extension == ".") return without;
  std::string result = without.path_;
  if (extension[0] != kExtensionSeparator) result.push_back(kExtensionSeparator);
  result.append(extension);
  return FilePath(result);
}

bool FilePath::MatchesExtension(std::string_view extension) const {
  // Compares the whole of Extension(), so "a.tar.gz" matches ".tar.gz" but not ".gz".
  return EqualsCaseInsensitiveASCII(Extension(), extension);
}

FilePath FilePath::Append(std::string_view component) const {
  // Cut first, so that the checks below see the same text that the resulting path will hold.
  std::string_view clean = component.substr(0, component.find('\0'));
  CHECK(clean.empty() || !IsSeparator(clean[0]))
      << "Cannot append the absolute path " << clean << " to " << path_;
  if (clean.empty()) return *this;
  if (path_.empty() || path_ == kCurrentDirectory) return FilePath(clean);
  std::string result = StripTrailingSeparators().path_;
  // After stripping, only the root still ends in a separator; the test keeps "/" plus "a" from
  // becoming "//a".
  if (!IsSeparator(result.back())) result.push_back(kSeparator);
  result.append(clean);
  return FilePath(result);
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(std::string_view(component.path_));
}

FilePath FilePath::AppendASCII(std::string_view component) const {
  DCHECK(IsStringASCII(component)) << "Not ASCII: " << component;
  return Append(component);
}

std::vector<std::string> FilePath::GetComponents() const {
  std::vector<std::string> components;
  // The loop below skips separators, so the root is added here: "/a//b/" gives "/", "a", "b".
  if (IsAbsolute()) components.emplace_back(kSeparators);
  size_t pos = 0;
  while (pos < path_.size()) {
    size_t next = path_.find(kSeparator, pos);
    if (next == std::string::npos) next = path_.size();
    if (next > pos) components.emplace_back(path_.substr(pos, next - pos));
    pos = next + 1;
  }
  return components;
}

bool FilePath::IsParent(const FilePath& child) const {
  return AppendRelativePath(child, nullptr);
}

bool FilePath::AppendRelativePath(const FilePath& child, FilePath* path) const {
  std::vector<std::string> parent_parts = GetComponents();
  std::vector<std::string> child_parts = child.GetComponents();
  // An empty path is the parent of nothing, and an equal number of components cannot mean strictly
  // below.
  if (parent_parts.empty() || parent_parts.size() >= child_parts.size()) return false;
  for (size_t i = 0; i < parent_parts.size(); ++i) {
    if (parent_parts[i] != child_parts[i]) return false;
  }
  if (path) {
    // Here i is at least 1 and "/" can appear only at index 0, so Append's check for absolute
    // paths holds. With parent "/a", child "/a/b/c" and an empty *path, the result is "b/c". On
    // failure *path is untouched.
    for (size_t i = parent_parts.size(); i < child_parts.size(); ++i) {
      *path = path->Append(child_parts[i]);
    }
  }
  return true;
}

bool FilePath::ReferencesParent() const {
  // Whole components are compared, so a name such as "a..b" does not count.
  for (const std::string& component : GetComponents()) {
    if (component == kParentDirectory) return true;
  }
  return false;
}

std::u16string FilePath::AsUTF16Unsafe() const { return UTF8ToUTF16(path_); }

FilePath FilePath::FromUTF16Unsafe(std::u16string_view utf16) {
  return FilePath(UTF16ToUTF8(utf16));
}

std::ostream& operator<<(std::ostream& out, const FilePath& path) {
  return out << path.value();
}

}  // namespace platform::base
