// A path in the file system, as the operating system sees it.
//
// On Linux a path is a sequence of bytes; the runtime treats those bytes as
// UTF-8 when it shows a path to script or to the user. FilePath never touches
// the disk: every member works on the text alone, so "a/.." is not the same
// path as "." here. Use MakeAbsoluteFilePath (file_util.h) to resolve a path
// against the file system.
//
// Conventions:
//   * The separator is '/'. Runs of separators count as one; a trailing
//     separator does not change the base name ("a/b/" names "b").
//   * A path never holds a NUL byte: the system would only see what comes
//     before it, so construction cuts the text at the first NUL.
//   * An extension starts at the last '.' of the base name, except that dots
//     at the start of a base name mark a hidden file (".bashrc" has no
//     extension, ".bashrc.bak" has ".bak"). Extension() also knows the usual
//     two-part extensions: ".tar.<x>" (x of 1 to 4 characters, e.g. ".tar.gz")
//     and ".user.js".
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace platform::base {

class FilePath {
 public:
  using StringType = std::string;
  using CharType = char;

  static constexpr char kSeparator = '/';
  static constexpr std::string_view kSeparators = "/";
  static constexpr std::string_view kCurrentDirectory = ".";
  static constexpr std::string_view kParentDirectory = "..";
  static constexpr char kExtensionSeparator = '.';

  FilePath() = default;
  explicit FilePath(std::string_view path);
  FilePath(const FilePath&) = default;
  FilePath(FilePath&&) noexcept = default;
  FilePath& operator=(const FilePath&) = default;
  FilePath& operator=(FilePath&&) noexcept = default;

  static bool IsSeparator(char c) { return c == kSeparator; }

  const std::string& value() const { return path_; }
  bool empty() const { return path_.empty(); }
  void clear() { path_.clear(); }

  // The path without its last component: "/a/b" -> "/a", "a" -> ".",
  // "/" -> "/", "" -> ".".
  FilePath DirName() const;
  // The last component: "/a/b/" -> "b", "/" -> "/", "" -> "".
  FilePath BaseName() const;

  // With the leading dot: ".gz" for "a.gz", ".tar.gz" for "a.tar.gz"; empty
  // if there is none.
  std::string Extension() const;
  // Only the last part: ".gz" for "a.tar.gz".
  std::string FinalExtension() const;
  // These strip trailing separators first: "a.txt/" -> "a".
  FilePath RemoveExtension() const;
  FilePath RemoveFinalExtension() const;
  // "a.tar.gz" + "-1" -> "a-1.tar.gz". Empty if the base name cannot take a
  // suffix ("", ".", "..").
  FilePath InsertBeforeExtension(std::string_view suffix) const;
  // `extension` may start with '.' or not. Both give an empty path when the
  // base name cannot take an extension ("", ".", ".."). An empty extension
  // (or ".") leaves the path as it is (AddExtension) or removes the
  // extension (ReplaceExtension).
  FilePath AddExtension(std::string_view extension) const;
  FilePath ReplaceExtension(std::string_view extension) const;
  // Compares Extension() ignoring ASCII case; `extension` includes the dot.
  bool MatchesExtension(std::string_view extension) const;

  // Appending to "" or "." gives `component` itself; appending "" gives this
  // path. `component` must be relative: appending an absolute path is a
  // programming error and fails a CHECK.
  [[nodiscard]] FilePath Append(std::string_view component) const;
  [[nodiscard]] FilePath Append(const FilePath& component) const;
  // As Append, for literal names known to be ASCII.
  [[nodiscard]] FilePath AppendASCII(std::string_view component) const;

  // The components in order; an absolute path starts with "/". Empty
  // components are dropped, "." and ".." are kept as they are.
  std::vector<std::string> GetComponents() const;

  // True if `child` lies strictly below this path, compared by components
  // ("/a/b" is a parent of "/a/b/c" but not of "/a/bc" or of "/a/b").
  bool IsParent(const FilePath& child) const;
  // If this path is a parent of `child`, appends the rest of `child` to
  // *path and returns true. `path` may be null (same test as IsParent).
  bool AppendRelativePath(const FilePath& child, FilePath* path) const;

  bool IsAbsolute() const { return !path_.empty() && IsSeparator(path_[0]); }
  bool EndsWithSeparator() const;
  FilePath AsEndingWithSeparator() const;
  // "a//" -> "a"; the root stays "/".
  [[nodiscard]] FilePath StripTrailingSeparators() const;
  // True if any component is "..".
  bool ReferencesParent() const;

  // The separator is '/' already; kept so that callers need not care.
  FilePath NormalizePathSeparators() const { return *this; }

  // The bytes as UTF-8 text. "Unsafe" because a Linux path need not be valid
  // UTF-8: the UTF-16 forms repair ill-formed bytes with U+FFFD, so such a
  // path does not survive a round trip through UTF-16.
  const std::string& AsUTF8Unsafe() const { return path_; }
  static FilePath FromUTF8Unsafe(std::string_view utf8) { return FilePath(utf8); }
  std::u16string AsUTF16Unsafe() const;
  static FilePath FromUTF16Unsafe(std::u16string_view utf16);
  std::u16string AsUTF16() const { return AsUTF16Unsafe(); }
  static FilePath FromUTF16(std::u16string_view utf16) { return FromUTF16Unsafe(utf16); }

  // Byte-wise, so usable as a key of ordered and hashed containers.
  friend bool operator==(const FilePath&, const FilePath&) = default;
  friend std::strong_ordering operator<=>(const FilePath& a, const FilePath& b) {
    return a.path_.compare(b.path_) <=> 0;
  }

 private:
  std::string path_;
};

std::ostream& operator<<(std::ostream& out, const FilePath& path);

}  // namespace platform::base

template <>
struct std::hash<platform::base::FilePath> {
  size_t operator()(const platform::base::FilePath& path) const noexcept {
    return std::hash<std::string>()(path.value());
  }
};
