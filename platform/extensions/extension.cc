/*
 * Turns an extension's manifest into a read-only record and answers questions about its id,
 * resources and permissions. A manifest comes from a folder, where it is read, localised and then
 * checked, or as a ready dictionary, which is checked without localising. Both ways end in
 * ExtensionMaker::Make, which walks the manifest with Check, settles the id and fills the fields.
 * Check hands the strings its schema marks as paths to a visitor, so one walk serves plain
 * validation and folder checks. Failures give an empty result with the reason in `error`; unknown
 * top-level keys and permissions only add warnings.
 */
#include "platform/extensions/extension.h"

#include <limits.h>
#include <stdlib.h>

#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "platform/base/base64.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/extensions/manifest_schema.h"
#include "platform/extensions/names.h"
#include "platform/net/url_match_pattern.h"

namespace platform::extensions {

namespace {

using Json = nlohmann::ordered_json;

// The format needs one %s for each argument. Both views are copied into strings first because
// printf needs terminated text, which a string_view does not promise.
std::string Format(std::string_view format, std::string_view a) {
  return base::StringPrintf(std::string(format).c_str(), std::string(a).c_str());
}

std::string Format(std::string_view format, std::string_view a, std::string_view b) {
  return base::StringPrintf(std::string(format).c_str(), std::string(a).c_str(),
                            std::string(b).c_str());
}

// Integers must be tested before the general number case, since is_number() is also true for them.
// A number written as 2.0 is stored as floating point and so gives "number", not "integer".
std::string_view TypeOf(const Json& value) {
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "boolean";
  if (value.is_number_integer() || value.is_number_unsigned()) return "integer";
  if (value.is_number()) return "number";
  if (value.is_object()) return "object";
  if (value.is_array()) return "array";
  return "null";
}

bool HasType(const Json& value, std::string_view type) {
  if (type == "any") return true;
  std::string_view actual = TypeOf(value);
  // A schema asking for "number" takes both spellings, so 3 and 3.5 both fit.
  if (type == "number") return actual == "number" || actual == "integer";
  if (type == "integer" && actual == "number") {
    double d = value.get<double>();
    return d == static_cast<double>(static_cast<long long>(d));
  }
  return actual == type;
}

// Builds the dotted place shown in error texts. The top level has an empty path, so "a" there
// stays "a", and "b" below it becomes "a.b".
std::string Child(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// With Child this gives places such as "a[0].b[2]"; indexes count from 0.
std::string Item(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// What a walk over the schema calls for every value marked as a path.
struct PathVisitor {
  virtual ~PathVisitor() = default;
  // False stops the walk; `error` then says why.
  virtual bool Visit(const std::string& key_path, const std::string& value, bool glob,
                     std::string* error) = 0;
};

// Walks value and schema together, depth first, and stops at the first mismatch with the reason in
// `error`, which must not be null. `path` is where the value sits in the document, for messages
// only. A null `paths` leaves out the file checks, in nested values too.
bool Check(const Json& schema, const Json& value, const std::string& path, PathVisitor* paths,
           std::string* error) {
  // A schema with "choices" is judged by them alone; its other keywords are not looked at, since
  // this branch always returns.
  if (auto choices = schema.find("choices"); choices != schema.end()) {
    std::string first_error;
    for (const Json& choice : *choices) {
      std::string choice_error;
      // Each choice is first tried without the visitor, so a path problem cannot make a choice
      // look like the wrong shape. The first choice that fits is then walked again with the
      // visitor, and that result is final: a missing file is reported as such, and later choices
      // are not tried.
      if (Check(choice, value, path, nullptr, &choice_error))
        return Check(choice, value, path, paths, error);
      // When nothing fits, the reason given is that of the first choice, so the order of choices
      // in a schema decides the message a user sees.
      if (first_error.empty()) first_error = std::move(choice_error);
    }
    *error = first_error;
    return false;
  }
  if (auto type = schema.find("type"); type != schema.end()) {
    const std::string expected = type->get<std::string>();
    if (!HasType(value, expected)) {
      *error = Format(kWrongTypeErrorFormat, path, expected);
      return false;
    }
  }
  if (auto allowed = schema.find("enum"); allowed != schema.end()) {
    bool found = false;
    // The comparison is by JSON value, and numbers compare across integer and floating types, so
    // 2.0 matches an allowed 2.
    for (const Json& option : *allowed) found = found || option == value;
    if (!found) {
      *error = Format(kNotAllowedValueErrorFormat, path);
      return false;
    }
  }
  // Both bounds are inclusive: with a minimum of 2, the value 2 passes and 1 does not. Either
  // bound may be left out.
  if (value.is_number()) {
    const double number = value.get<double>();
    auto minimum = schema.find("minimum");
    auto maximum = schema.find("maximum");
    if ((minimum != schema.end() && number < minimum->get<double>()) ||
        (maximum != schema.end() && number > maximum->get<double>())) {
      *error = Format(kOutOfRangeErrorFormat, path);
      return false;
    }
  }
  if (value.is_object()) {
    // Required keys are checked before any property is walked, so a missing key is reported ahead
    // of a bad value in the same object.
    if (auto required = schema.find("required"); required != schema.end()) {
      for (const Json& key : *required) {
        if (!value.contains(key.get<std::string>())) {
          *error = Format(kMissingKeyErrorFormat, Child(path, key.get<std::string>()));
          return false;
        }
      }
    }
    // A key named in "properties" is checked by its own schema only; "additionalProperties" serves
    // as the schema of the remaining keys.
    auto properties = schema.find("properties");
    auto additional = schema.find("additionalProperties");
    for (auto it = value.begin(); it != value.end(); ++it) {
      const Json* sub = nullptr;
      if (properties != schema.end() && properties->contains(it.key()))
        sub = &(*properties)[it.key()];
      else if (additional != schema.end())
        sub = &*additional;
      // Keys a nested schema does not name are left alone; the top level
      // reports them as warnings.
      if (sub && !Check(*sub, it.value(), Child(path, it.key()), paths, error)) return false;
    }
  }
  if (value.is_array()) {
    if (auto items = schema.find("items"); items != schema.end()) {
      for (size_t i = 0; i < value.size(); ++i)
        if (!Check(*items, value[i], Item(path, i), paths, error)) return false;
    }
  }
  // Strings reach the visitor only after passing the type and enum checks above. With both marks
  // set, the value is treated as a glob.
  if (paths && value.is_string()) {
    const bool file = schema.value("file", false);
    const bool glob = schema.value("glob", false);
    if ((file || glob) && !paths->Visit(path, value.get<std::string>(), glob, error)) return false;
  }
  return true;
}

// Parsed on first use and kept for the life of the process, so references into it stay valid. The
// parse throws on bad text, so the built-in schema must be well-formed JSON.
const Json& ManifestSchemaJson() {
  static const Json* const schema = new Json(Json::parse(kManifestSchema));
  return *schema;
}

// Every path of the manifest must name something inside the folder.
struct FolderPaths : PathVisitor {
  // Only a reference to the folder is kept, so the caller's path must outlive this visitor.
  explicit FolderPaths(const base::FilePath& folder) : folder(folder) {}
  bool Visit(const std::string& key_path, const std::string& value, bool glob,
             std::string* error) override {
    std::string_view relative = value;
    if (glob) {
      // A pattern names no one file: it must only stay inside.
      if (relative.starts_with('/') || relative == ".." || relative.starts_with("../") ||
          relative.find("/../") != std::string_view::npos || relative.ends_with("/..")) {
        *error = Format(kPathOutsideErrorFormat, key_path, value);
        return false;
      }
      return true;
    }
    // The resolved path is not needed here; only the outcome counts, as each failure has its own
    // message.
    base::FilePath resolved;
    switch (ResolveInsideFolder(folder, relative, &resolved)) {
      case ResolveResult::kOk:
        return true;
      case ResolveResult::kOutside:
        *error = Format(kPathOutsideErrorFormat, key_path, value);
        return false;
      case ResolveResult::kMissing:
        *error = Format(kPathMissingErrorFormat, key_path, value);
        return false;
    }
    return false;
  }
  const base::FilePath& folder;
};

// A permission is known if it is in the fixed list or parses as a URL match pattern, which is how
// host access is written. The answer only decides whether a warning is added.
bool IsKnownPermission(const std::string& permission) {
  for (size_t i = 0; i < kKnownPermissionCount; ++i)
    if (kKnownPermissions[i] == permission) return true;
  net::UrlMatchPattern pattern;
  return pattern.Parse(permission) == net::UrlMatchPattern::ParseResult::kSuccess;
}

// Writes each half byte as a letter from 'a' to 'p', high half first: 0x3F gives "dp", as 3 is 'd'
// and 15 is 'p'. The result has two letters per byte.
std::string HexToLetters(const unsigned char* bytes, size_t count) {
  std::string id;
  id.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    id.push_back(static_cast<char>('a' + (bytes[i] >> 4)));
    id.push_back(static_cast<char>('a' + (bytes[i] & 0xF)));
  }
  return id;
}

// "__MSG_name__" replaced by the message of that name (names ignore case;
// an unknown one gives the empty text).
void Localize(Json* value, const std::map<std::string, std::string>& messages) {
  // Takes "Hi __MSG_App__!": the marker starts at 3, the closing "__" is at 12, so the name is the
  // 3 characters from 9, looked up as "app". The scan goes on at 14 and the tail "!" is added at
  // the end. Inserted messages are not scanned again, and a marker that is never closed stays as
  // it was written.
  if (value->is_string()) {
    std::string text = value->get<std::string>();
    std::string out;
    size_t at = 0;
    while (true) {
      size_t start = text.find("__MSG_", at);
      size_t end = start == std::string::npos ? start : text.find("__", start + 6);
      if (end == std::string::npos) break;
      out.append(text, at, start - at);
      std::string name = base::ToLowerASCII(text.substr(start + 6, end - start - 6));
      if (auto it = messages.find(name); it != messages.end()) out += it->second;
      at = end + 2;
    }
    out.append(text, at);
    *value = out;
  } else if (value->is_object() || value->is_array()) {
    // Only values are rewritten; the keys of objects keep their text.
    for (Json& child : *value) Localize(&child, messages);
  }
}

bool LocalizeManifest(const base::FilePath& folder, Json* manifest, std::string* error) {
  const base::FilePath locales = folder.Append(kLocalesFolderName);
  // Without a default locale the manifest is left as it is, unless the folder has a locales
  // directory, which is an error because nothing says which messages to use. A locale that is not
  // a string passes through here; the schema check runs afterwards.
  auto locale = manifest->find(kDefaultLocaleKey);
  if (locale == manifest->end() || !locale->is_string()) {
    if (locale == manifest->end() && base::DirectoryExists(locales)) {
      *error = std::string(kLocalesWithoutDefaultError);
      return false;
    }
    return true;
  }
  // An empty name or "." would otherwise find a messages file lying directly in the locales
  // folder, without any locale named.
  const std::string name = locale->get<std::string>();
  base::FilePath file;
  // The locale is a folder name: it may not climb.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      ResolveInsideFolder(folder, std::string(kLocalesFolderName) + "/" + name + "/" +
                                      std::string(kMessagesFileName),
                          &file) != ResolveResult::kOk) {
    *error = Format(kDefaultLocaleMissingErrorFormat, name);
    return false;
  }
  std::string text;
  Json messages;
  // This parse does not throw: bad JSON gives a discarded value, which is not an object, so
  // unreadable, malformed and non-object files share one error.
  if (!base::ReadFileToString(file, &text) ||
      !(messages = Json::parse(text, nullptr, false)).is_object()) {
    *error = Format(kBadMessagesErrorFormat, name);
    return false;
  }
  // Names are stored in lower case to match the lookup in Localize; of two names differing only in
  // case, the later one wins. Entries without a string "message" are skipped, so their markers
  // become empty text.
  std::map<std::string, std::string> table;
  for (auto it = messages.begin(); it != messages.end(); ++it) {
    if (it.value().is_object() && it.value().contains("message") &&
        it.value()["message"].is_string())
      table[base::ToLowerASCII(it.key())] = it.value()["message"].get<std::string>();
  }
  Localize(manifest, table);
  return true;
}

}  // namespace

bool IsComponentLocation(ManifestLocation location) {
  return location == ManifestLocation::kComponent ||
         location == ManifestLocation::kExternalComponent;
}

std::string GenerateIdFromBytes(std::string_view input) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  // Only the first 16 of the digest's 32 bytes are used, giving the 32 letters that
  // IsValidExtensionId expects.
  return HexToLetters(digest, 16);
}

// The id comes from the decoded key bytes, so line breaks and spaces in the text do not change it.
// Empty or undecodable text gives nullopt.
std::optional<std::string> GenerateIdFromPublicKey(std::string_view base64_key) {
  std::string bytes;
  // Keys are often written wrapped over lines.
  std::string compact;
  for (char c : base64_key)
    if (c != '\n' && c != '\r' && c != ' ') compact.push_back(c);
  if (compact.empty() || !base::Base64Decode(compact, &bytes) || bytes.empty()) return std::nullopt;
  return GenerateIdFromBytes(bytes);
}

// The id depends on the path's text alone, so it stays the same while the folder stays put and
// changes when the folder moves.
std::string GenerateIdFromPath(const base::FilePath& absolute_path) {
  return GenerateIdFromBytes(absolute_path.value());
}

bool IsValidExtensionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (c < 'a' || c > 'p') return false;
  return true;
}

// Both the folder and the candidate are resolved by realpath, so links are followed before the two
// are compared: a link in the folder leading elsewhere ends as kOutside. `resolved` is written
// only on kOk.
ResolveResult ResolveInsideFolder(const base::FilePath& folder, std::string_view relative,
                                  base::FilePath* resolved) {
  if (relative.empty() || relative.starts_with('/')) return ResolveResult::kOutside;
  for (const std::string& part : base::SplitString(relative, "/", base::KEEP_WHITESPACE,
                                                   base::SPLIT_WANT_ALL)) {
    // Any ".." part is refused, even in "a/../b", which would end up inside.
    if (part == "..") return ResolveResult::kOutside;
  }
  // The C call below would stop at a null character and so look up a shorter path than the one
  // given.
  if (relative.find('\0') != std::string_view::npos) return ResolveResult::kOutside;
  char real_folder[PATH_MAX];
  if (!::realpath(folder.value().c_str(), real_folder)) return ResolveResult::kMissing;
  const std::string candidate = std::string(real_folder) + "/" + std::string(relative);
  char real[PATH_MAX];
  // realpath needs the file to exist, so a dangling link counts as missing too.
  if (!::realpath(candidate.c_str(), real)) return ResolveResult::kMissing;
  std::string_view inside(real);
  std::string prefix = std::string(real_folder);
  // The closing slash keeps a sibling out: for "/x/ext", the path "/x/ext2/f" would match without
  // it. The folder itself, as from ".", does not match either and gives kOutside. The root already
  // ends in a slash.
  if (prefix != "/") prefix += "/";
  if (!inside.starts_with(prefix)) return ResolveResult::kOutside;
  *resolved = base::FilePath(real);
  return ResolveResult::kOk;
}

std::optional<base::Value::Dict> ParseManifestText(std::string_view text, std::string* error) {
  Json parsed;
  try {
    parsed = Json::parse(text);
  } catch (const Json::parse_error& e) {
    *error = std::string(kManifestNotJsonPrefix) + e.what();
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    *error = std::string(kManifestNotObjectError);
    return std::nullopt;
  }
  // The text goes through two parsers: the first supplies the detailed syntax message, the second
  // builds the dictionary type that callers use.
  std::optional<base::Value::Dict> dict = base::JSONReader::ReadDict(parsed.dump());
  if (!dict) *error = std::string(kManifestNotObjectError);
  return dict;
}

// Returns nullopt when the value fits, otherwise the reason. No visitor is passed, so strings
// marked as paths are not looked up.
std::optional<std::string> CheckAgainstSchema(std::string_view schema, std::string_view value) {
  Json parsed_schema = Json::parse(schema, nullptr, false);
  Json parsed_value = Json::parse(value, nullptr, false);
  if (parsed_schema.is_discarded() || parsed_value.is_discarded())
    return std::string(kManifestNotObjectError);
  std::string error;
  if (Check(parsed_schema, parsed_value, "", nullptr, &error)) return std::nullopt;
  return error;
}

// Makes the record from a parsed, localised manifest.
struct ExtensionMaker {
  static std::shared_ptr<const Extension> Make(const base::FilePath& path,
                                               ManifestLocation location, const Json& manifest,
                                               int flags, std::string* error) {
    // A component's files come with the runtime: only others are checked.
    FolderPaths paths(path);
    PathVisitor* visitor = IsComponentLocation(location) ? nullptr : &paths;
    // Everything below relies on this check, since the later reads convert values without testing
    // their types.
    if (!Check(ManifestSchemaJson(), manifest, "", visitor, error)) return nullptr;
    std::shared_ptr<Extension> extension(new Extension());
    const Json& properties = ManifestSchemaJson()["properties"];
    // Only top-level keys are compared with the schema, and an unknown one does not stop the
    // extension from loading.
    for (auto it = manifest.begin(); it != manifest.end(); ++it) {
      if (!properties.contains(it.key()))
        extension->install_warnings_.push_back({Format(kUnknownKeyWarningFormat, it.key()), it.key()});
    }
    if (auto permissions = manifest.find(kPermissionsKey); permissions != manifest.end()) {
      for (const Json& permission : *permissions) {
        const std::string text = permission.get<std::string>();
        if (!IsKnownPermission(text))
          extension->install_warnings_.push_back(
              {Format(kUnknownPermissionWarningFormat, text), std::string(kPermissionsKey)});
      }
    }
    // A public key in the manifest decides the id wherever the folder lies. Without one,
    // kRequireKey makes this a failure; otherwise the id comes from the path. A key that cannot be
    // decoded fails and does not fall back to the path.
    if (auto key = manifest.find(kPublicKeyKey); key != manifest.end()) {
      std::optional<std::string> id = GenerateIdFromPublicKey(key->get<std::string>());
      if (!id) {
        *error = std::string(kInvalidKeyError);
        return nullptr;
      }
      extension->id_ = *id;
    } else if (flags & kRequireKey) {
      *error = Format(kMissingKeyErrorFormat, kPublicKeyKey);
      return nullptr;
    } else {
      extension->id_ = GenerateIdFromPath(path);
    }
    std::optional<base::Value::Dict> dict = base::JSONReader::ReadDict(manifest.dump());
    if (!dict) {
      *error = std::string(kManifestNotObjectError);
      return nullptr;
    }
    extension->manifest_ = std::move(*dict);
    extension->path_ = path;
    // On a const JSON object, operator[] needs the key to be present, so the schema must keep
    // name, version and manifest version required. The description may be absent and is then
    // empty.
    extension->name_ = manifest[kNameKey].get<std::string>();
    extension->version_ = manifest[kVersionKey].get<std::string>();
    extension->description_ = manifest.value(kDescriptionKey, std::string());
    extension->manifest_version_ = manifest[kManifestVersionKey].get<int>();
    extension->location_ = location;
    extension->creation_flags_ = flags;
    return extension;
  }
};

std::shared_ptr<const Extension> Extension::Create(const base::FilePath& path,
                                                   ManifestLocation location,
                                                   base::Value::Dict manifest, int flags,
                                                   std::string* error) {
  // The dictionary is written out and parsed again because the checks work on the other JSON type.
  // If writing fails, `parsed` is null and is refused like any non-object.
  std::optional<std::string> text = base::WriteJson(manifest);
  Json parsed = text ? Json::parse(*text, nullptr, false) : Json();
  if (!parsed.is_object()) {
    *error = std::string(kManifestNotObjectError);
    return nullptr;
  }
  return ExtensionMaker::Make(path, location, parsed, flags, error);
}

std::string Extension::url() const {
  return std::string(content::kExtensionScheme) + "://" + id_ + "/";
}

// Leading slashes are dropped because url() already ends in one, so "a.js" and "/a.js" give the
// same address.
std::string Extension::GetResourceUrl(std::string_view relative) const {
  while (relative.starts_with('/')) relative.remove_prefix(1);
  return url() + std::string(relative);
}

bool Extension::HasPermission(std::string_view permission) const {
  const base::Value::List* permissions = manifest_.FindList(kPermissionsKey);
  if (!permissions) return false;
  // Compares exact text: a host pattern in the list is found only by its own spelling, not by a
  // URL it covers.
  for (const base::Value& value : *permissions)
    if (value.is_string() && value.GetString() == permission) return true;
  return false;
}

bool Extension::IsResourceWebAccessible(std::string_view relative_path,
                                        std::string_view origin) const {
  const base::Value::List* entries = manifest_.FindList(kWebAccessibleResourcesKey);
  if (!entries) return false;
  while (relative_path.starts_with('/')) relative_path.remove_prefix(1);
  const std::string path = "/" + std::string(relative_path);
  auto path_matches = [&](const std::string& resource) {
    net::UrlMatchPattern glob;
    glob.Parse("*://*/" + (resource.starts_with('/') ? resource.substr(1) : resource));
    return glob.MatchesPath(path);
  };
  for (const base::Value& entry : *entries) {
    if (entry.is_string()) {
      // The older form: any origin may load what the list names.
      if (path_matches(entry.GetString())) return true;
      continue;
    }
    if (!entry.is_dict()) continue;
    const base::Value::List* resources = entry.GetDict().FindList(kResourcesKey);
    const base::Value::List* matches = entry.GetDict().FindList(kMatchesKey);
    bool resource_listed = false;
    if (resources) {
      for (const base::Value& resource : *resources)
        resource_listed = resource_listed || (resource.is_string() && path_matches(resource.GetString()));
    }
    // An entry in dictionary form needs both a listed resource and a matching origin, so an empty
    // origin can only be served by the older form.
    if (!resource_listed || !matches || origin.empty()) continue;
    // The slash turns the bare origin into a full URL, from which scheme and host are read.
    const base::Url origin_url(std::string(origin) + "/");
    for (const base::Value& match : *matches) {
      if (!match.is_string()) continue;
      net::UrlMatchPattern pattern;
      if (pattern.Parse(match.GetString()) != net::UrlMatchPattern::ParseResult::kSuccess) continue;
      // The pattern's path part does not narrow an origin.
      if (pattern.match_all_urls() ||
          (pattern.MatchesScheme(origin_url.scheme()) && pattern.MatchesHost(origin_url.host())))
        return true;
    }
  }
  return false;
}

std::shared_ptr<const Extension> LoadExtensionFromFolder(const base::FilePath& path,
                                                         ManifestLocation location, int flags,
                                                         std::string* error) {
  std::string text;
  if (!base::ReadFileToString(path.Append(kManifestFileName), &text)) {
    *error = std::string(kManifestUnreadableError);
    return nullptr;
  }
  Json manifest;
  try {
    manifest = Json::parse(text);
  } catch (const Json::parse_error& e) {
    *error = std::string(kManifestNotJsonPrefix) + e.what();
    return nullptr;
  }
  if (!manifest.is_object()) {
    *error = std::string(kManifestNotObjectError);
    return nullptr;
  }
  // Localising comes before the check, so the schema, the path lookups and the stored name all see
  // the final text, not the markers.
  if (!LocalizeManifest(path, &manifest, error)) return nullptr;
  return ExtensionMaker::Make(path, location, manifest, flags, error);
}

}  // namespace platform::extensions
