// One extension as a context knows it: its id, folder, checked manifest and
// the warnings its load gave. Immutable once made; shared between the
// registry, loaders and whoever asked for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/values.h"

namespace platform::extensions {

// Where an extension came from.
enum class ManifestLocation : int {
  kInvalid = 0,
  kInternal = 1,
  kExternalPref = 2,
  kExternalRegistry = 3,
  kUnpacked = 4,
  kComponent = 5,
  kExternalPrefDownload = 6,
  kExternalPolicyDownload = 7,
  kCommandLine = 8,
  kExternalPolicy = 9,
  kExternalComponent = 10,
};

bool IsComponentLocation(ManifestLocation location);

// The creation flags a load passes through.
enum CreationFlags : int {
  kNoFlags = 0,
  kRequireKey = 1 << 0,
  kRequireModernManifestVersion = 1 << 1,
  kAllowFileAccess = 1 << 2,
  kFromWebstore = 1 << 3,
  // Kept for callers that pass it: manifest paths are resolved inside the
  // folder whatever this says.
  kFollowSymlinksAnywhere = 1 << 5,
};

struct InstallWarning {
  std::string message;
  // The manifest key the warning is about (may be empty).
  std::string key;
  bool operator==(const InstallWarning&) const = default;
};

// An extension id: 32 letters a-p, the first 128 bits of the SHA-256 of
// `input` one hex digit a letter.
std::string GenerateIdFromBytes(std::string_view input);
// The id of the manifest's base64 public key; nothing when it is not base64.
std::optional<std::string> GenerateIdFromPublicKey(std::string_view base64_key);
// The id of a folder without a key: hashed from its absolute path.
std::string GenerateIdFromPath(const base::FilePath& absolute_path);
bool IsValidExtensionId(std::string_view id);

class Extension {
 public:
  // Checks `manifest` against the manifest schema and the folder (every
  // file the manifest names must resolve inside `path`). Null with `error`
  // set on failure. `path` must be absolute.
  static std::shared_ptr<const Extension> Create(const base::FilePath& path,
                                                 ManifestLocation location,
                                                 base::Value::Dict manifest, int flags,
                                                 std::string* error);

  const std::string& id() const { return id_; }
  const base::FilePath& path() const { return path_; }
  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  int manifest_version() const { return manifest_version_; }
  const std::string& description() const { return description_; }
  // "<scheme>://<id>/".
  std::string url() const;
  // `relative` under the base URL.
  std::string GetResourceUrl(std::string_view relative) const;
  const base::Value::Dict& manifest() const { return manifest_; }
  ManifestLocation location() const { return location_; }
  int creation_flags() const { return creation_flags_; }
  const std::vector<InstallWarning>& install_warnings() const { return install_warnings_; }
  // Whether the manifest's `permissions` list names `permission`.
  bool HasPermission(std::string_view permission) const;

  // Whether a page of another origin (`origin`, serialised, or empty for
  // none) may load `relative_path` of this extension.
  bool IsResourceWebAccessible(std::string_view relative_path, std::string_view origin) const;

 private:
  friend struct ExtensionMaker;
  Extension() = default;

  std::string id_;
  base::FilePath path_;
  std::string name_;
  std::string version_;
  std::string description_;
  int manifest_version_ = 0;
  base::Value::Dict manifest_;
  ManifestLocation location_ = ManifestLocation::kInvalid;
  int creation_flags_ = 0;
  std::vector<InstallWarning> install_warnings_;
};

// Reads, localises and checks the manifest of the folder at `path` and
// makes the extension (blocking file work). Null with `error` set.
std::shared_ptr<const Extension> LoadExtensionFromFolder(const base::FilePath& path,
                                                         ManifestLocation location, int flags,
                                                         std::string* error);

// The manifest text parsed as JSON into a dictionary; nothing, with `error`
// set, when it is not JSON or not an object.
std::optional<base::Value::Dict> ParseManifestText(std::string_view text, std::string* error);

// Checks `value` (JSON text) against `schema` (JSON text) with the subset
// our schemas use: type, properties, required, items, enum, minimum,
// maximum, choices. Nothing when it matches, else the error naming the
// key's path.
std::optional<std::string> CheckAgainstSchema(std::string_view schema, std::string_view value);

// `relative` (as a manifest or a URL gives it) resolved inside `folder`
// with every link followed: the real path, or nothing when it is absolute,
// climbs out, leads outside through a link, or does not exist.
enum class ResolveResult { kOk, kOutside, kMissing };
ResolveResult ResolveInsideFolder(const base::FilePath& folder, std::string_view relative,
                                  base::FilePath* resolved);

}  // namespace platform::extensions
