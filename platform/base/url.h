// A parsed absolute URL.
//
// Parsing follows the shape of the WHATWG URL parser for absolute URLs:
// leading and trailing controls and spaces are trimmed and tabs and line
// breaks removed; the scheme is lower-cased; the schemes http, https, ws,
// wss, ftp and file have an authority, a lower-cased host, no default port
// and a path whose "." and ".." segments are resolved; other schemes keep
// their host as written and, without "//", an opaque path ("mailto:a@b").
// Characters that may not appear in a component are percent-encoded.
//
// Resolve() reads a reference relative to a URL (RFC 3986 §5, with the
// WHATWG reading for special schemes: "\\" is a slash and "http:g" against
// an http base is relative). FilePathToFileUrl and FileUrlToFilePath turn
// absolute local paths into file URLs and back.
//
// What it does not do: map international host names (a host with non-ASCII characters is
// invalid), or rewrite IPv4 numbers and IPv6 addresses into a canonical
// form (they are kept as written, lower-cased).
//
// An invalid URL is still a value: it keeps the text it was made from
// (possibly_invalid_spec()), and its spec() is empty.
#pragma once

#include <compare>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/base/file_path.h"

namespace platform::base {

class Url {
 public:
  Url() = default;
  explicit Url(std::string_view text);

  bool is_valid() const { return valid_; }
  bool is_empty() const { return spec_.empty(); }

  // The canonical text of a valid URL; empty for an invalid one.
  const std::string& spec() const;
  // The canonical text, or for an invalid URL the text it was made from.
  const std::string& possibly_invalid_spec() const { return spec_; }

  // The components of a valid URL, without their delimiters ("https",
  // "example.com", "8080", "/a/b", "q=1", "top"); empty when absent.
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }
  const std::string& ref() const { return ref_; }
  bool has_authority() const { return has_authority_; }
  bool has_query() const { return has_query_; }
  bool has_ref() const { return has_ref_; }

  // The port written in the URL; -1 when there is none.
  int IntPort() const;
  // The written port, else the scheme's default (80 for http, ...), else -1.
  int EffectiveIntPort() const;

  // `lower_scheme` is compared as given: pass it in lower case.
  bool SchemeIs(std::string_view lower_scheme) const { return scheme_ == lower_scheme; }
  bool SchemeIsHTTPOrHTTPS() const { return SchemeIs("http") || SchemeIs("https"); }
  bool SchemeIsFile() const { return SchemeIs("file"); }

  // The URL that `reference` names when read relative to this one: an
  // absolute URL as it is, otherwise resolved against this URL's authority,
  // path and query (RFC 3986 §5.2). A URL with an opaque path ("mailto:x")
  // resolves only fragments. Invalid when this URL is invalid or the result
  // does not parse.
  Url Resolve(std::string_view reference) const;

  friend bool operator==(const Url& a, const Url& b) {
    return a.valid_ == b.valid_ && a.spec_ == b.spec_;
  }
  friend std::strong_ordering operator<=>(const Url& a, const Url& b) {
    if (a.valid_ != b.valid_) return a.valid_ <=> b.valid_;
    return a.spec_.compare(b.spec_) <=> 0;
  }

 private:
  bool Parse(std::string_view input);
  void BuildSpec();

  std::string spec_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  std::string port_;
  std::string path_;
  std::string query_;
  std::string ref_;
  bool has_authority_ = false;
  bool has_query_ = false;
  bool has_ref_ = false;
  bool valid_ = false;
};

std::ostream& operator<<(std::ostream& out, const Url& url);

// "file:///a%20b/c" for "/a b/c". Only an absolute path converts (an
// invalid URL otherwise, and for a path holding NUL); every byte outside
// the path characters of RFC 3986 is percent-encoded, "%" included, so the
// URL names exactly that path.
Url FilePathToFileUrl(const FilePath& path);
// The local path a file URL names, percent-decoded. False for anything but
// a valid file URL with no host (or "localhost"), and for one whose path
// holds an escaped "/" (%2F) or NUL (%00): both would name another file
// than the one the URL shows.
bool FileUrlToFilePath(const Url& url, FilePath* path);

// Every "%" with two hex digits becomes that byte; anything else stays as
// it is (no check that the result is UTF-8).
std::string PercentDecode(std::string_view text);

}  // namespace platform::base
