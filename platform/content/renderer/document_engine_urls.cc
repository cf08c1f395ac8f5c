/*
 * Turns import maps and module specifiers into normalised strings that meet in ordered maps, and
 * keeps the table of blob: URLs. Merging parses the text and stores keys and addresses as full URL
 * specs in the caller's ImportMap; resolving normalises the specifier the same way, then compares
 * plain strings, scopes first and imports after. Blob entries live in one process-wide map behind
 * a mutex: registering adds one under a fresh URL, finding copies it out, and revoking by URL or
 * by owner erases it. Their origins are compared as the strings callers pass, and "null" needs a
 * matching instance pointer too.
 */
#include "platform/content/renderer/document_engine_urls.h"

#include <mutex>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/values.h"
#include "platform/content/scheme_registry.h"

namespace platform::content::engine_urls {
namespace {

// A specifier that is written as an address: relative to the base when it
// starts "/", "./" or "../", else absolute when it parses as one.
std::optional<base::Url> AsUrl(std::string_view specifier, const base::Url& base) {
  if (specifier.starts_with("/") || specifier.starts_with("./") || specifier.starts_with("../")) {
    base::Url url = base.Resolve(specifier);
    if (url.is_valid()) return url;
    return std::nullopt;
  }
  // The base plays no part from here on, so "a.js" without "./" is not taken as a neighbour of the
  // base.
  base::Url url{specifier};
  if (url.is_valid() && !url.scheme().empty()) return url;
  return std::nullopt;
}

// An address key is kept normalised, so that "./a.js" and its full address
// are the same key; a bare name stays as written.
std::string NormalizeKey(std::string_view key, const base::Url& base) {
  if (std::optional<base::Url> url = AsUrl(key, base)) return url->spec();
  return std::string(key);
}

void ReadSpecifierMap(const base::Value::Dict& dict, const base::Url& base, SpecifierMap* out,
                      std::vector<std::string>* warnings) {
  for (const auto& [key, value] : dict) {
    if (key.empty()) continue;
    const std::string normalized = NormalizeKey(key, base);
    // A blocked entry counts as present, so a later map cannot unblock what an earlier one set to
    // null. The same test lets the first of two keys in one map win when both normalise to the
    // same address.
    if (out->count(normalized)) continue;  // the earlier map's entry stands
    const std::string* address = value.GetIfString();
    std::optional<base::Url> url = address ? AsUrl(*address, base) : std::nullopt;
    // A prefix must map to a prefix, or what follows it lands elsewhere.
    if (url && key.ends_with("/") && !url->spec().ends_with("/")) url.reset();
    // null blocks on purpose; anything else that is no address is a mistake.
    if (!url && !value.is_none() && warnings) warnings->push_back("Ignored the import map entry for " + key);
    (*out)[normalized] = url ? std::optional<std::string>(url->spec()) : std::nullopt;
  }
}

// Through one specifier map: an exact key, else the longest key ending in
// "/" that starts the specifier. `blocked` tells a match that maps to
// nothing from no match at all.
std::optional<std::string> ResolveIn(const SpecifierMap& map, const std::string& normalized,
                                     bool* blocked) {
  // Keys in descending order: a longer key comes before any prefix of it.
  for (auto it = map.rbegin(); it != map.rend(); ++it) {
    // With the keys "a/" and "a/b/", the specifier "a/b/c.js" meets "a/b/" first and never reaches
    // "a/".
    const std::string& key = it->first;
    const bool exact = key == normalized;
    if (!exact && !(key.ends_with("/") && normalized.starts_with(key))) continue;
    // The best match decides even when it maps to nothing: a shorter prefix further on is not
    // tried.
    if (!it->second) {
      *blocked = true;
      return std::nullopt;
    }
    if (exact) return it->second;
    // With "lib/" mapped to an address ending in "/v2/", "lib/a.js" leaves "a.js" and lands in
    // "/v2/a.js". "lib/../b.js" resolves to a sibling of "/v2/", no longer starts with the mapped
    // address and is blocked below.
    base::Url resolved = base::Url(*it->second).Resolve(normalized.substr(key.size()));
    // What follows the prefix may not climb out of the address it maps to.
    if (!resolved.is_valid() || !resolved.spec().starts_with(*it->second)) {
      *blocked = true;
      return std::nullopt;
    }
    return resolved.spec();
  }
  return std::nullopt;
}

// The two pointers are only compared, never followed. `owner` decides what RevokeBlobUrlsOf
// removes; `opaque_id` decides who may read or revoke when the origin is "null".
struct BlobRecord {
  BlobUrlEntry entry;
  const void* owner = nullptr;
  const void* opaque_id = nullptr;
};

std::mutex& BlobLock() {
  static std::mutex lock;
  return lock;
}

// The map is created on first use and not destroyed at exit, so a late thread still finds it. Hold
// BlobLock() for as long as the returned reference or an iterator from it is in use.
std::map<std::string, BlobRecord>& Blobs() {
  static auto* blobs = new std::map<std::string, BlobRecord>();
  return *blobs;
}

std::string WithoutFragment(std::string_view url) {
  return std::string(url.substr(0, url.find('#')));
}

}  // namespace

bool MergeImportMap(std::string_view json, const base::Url& base, ImportMap* map,
                    std::string* error, std::vector<std::string>* warnings) {
  // Parsing is finished before `map` is touched, so a false return leaves it as it was. A section
  // of the wrong kind only warns, and the result is still true.
  base::JSONReader::Result parsed = base::JSONReader::Read(json);
  if (!parsed || !parsed->is_dict()) {
    if (error) *error = parsed ? "the import map is not a JSON object" : parsed.ErrorString();
    return false;
  }
  const base::Value::Dict& top = parsed->GetDict();
  if (const base::Value* imports = top.Find("imports")) {
    if (const base::Value::Dict* dict = imports->GetIfDict())
      ReadSpecifierMap(*dict, base, &map->imports, warnings);
    else if (warnings)
      warnings->push_back("Ignored the import map's imports: not an object");
  }
  if (const base::Value* scopes = top.Find("scopes")) {
    if (const base::Value::Dict* dict = scopes->GetIfDict()) {
      for (const auto& [prefix, value] : *dict) {
        // Resolve is used here rather than AsUrl, so a prefix without "./" also counts as relative
        // to the base.
        base::Url scope = base.Resolve(prefix);
        const base::Value::Dict* entries = value.GetIfDict();
        if (!scope.is_valid() || !entries) {
          if (warnings) warnings->push_back("Ignored the import map scope " + prefix);
          continue;
        }
        // Maps that name the same scope share one SpecifierMap, merged key by key. Addresses
        // inside it are still read against the map's base, not against the scope.
        ReadSpecifierMap(*entries, base, &map->scopes[scope.spec()], warnings);
      }
    } else if (warnings) {
      warnings->push_back("Ignored the import map's scopes: not an object");
    }
  }
  return true;
}

std::optional<std::string> ResolveModuleSpecifier(const ImportMap& map, const std::string& base,
                                                  std::string_view specifier) {
  const base::Url base_url(base);
  std::optional<base::Url> as_url = AsUrl(specifier, base_url);
  const std::string normalized = as_url ? as_url->spec() : std::string(specifier);
  bool blocked = false;
  // Reverse order tries the narrower scope first: for a module under "/app/x/", the scope ending
  // in "/app/x/" comes before the one ending in "/app/". A scope without a trailing slash holds
  // just the module with that exact address.
  for (auto it = map.scopes.rbegin(); it != map.scopes.rend(); ++it) {
    const std::string& scope = it->first;
    if (base != scope && !(scope.ends_with("/") && base.starts_with(scope))) continue;
    if (std::optional<std::string> found = ResolveIn(it->second, normalized, &blocked)) return found;
    // Without this stop, an outer scope or the imports could resolve what the inner scope blocks.
    if (blocked) return std::nullopt;
  }
  if (std::optional<std::string> found = ResolveIn(map.imports, normalized, &blocked)) return found;
  // An address that no map mentions stands for itself; a bare name has nothing to fall back on.
  if (blocked || !as_url) return std::nullopt;
  return normalized;
}

std::string OriginOf(const base::Url& url) {
  if (!url.is_valid()) return "null";
  if (url.SchemeIs("blob")) {
    // The wrapped address is the blob: URL's path. A blob: inside a blob: gives "null", which
    // keeps the recursion to one level.
    base::Url inner(url.path());
    return inner.SchemeIs("blob") ? std::string("null") : OriginOf(inner);
  }
  bool tuple = url.SchemeIsHTTPOrHTTPS() || url.SchemeIs("ws") || url.SchemeIs("wss");
  if (!tuple && !url.host().empty()) {
    for (const StandardScheme& scheme : GetStandardSchemes())
      if (url.SchemeIs(scheme.scheme)) tuple = true;
  }
  if (!tuple || url.host().empty()) return "null";
  std::string origin = url.scheme() + "://" + url.host();
  if (!url.port().empty()) origin += ":" + url.port();
  return origin;
}

std::string RegisterBlobUrl(const std::string& origin, std::string type, std::string bytes,
                            const void* owner, const void* opaque_id) {
  // The token's text is cut 8-4-4-4 and the rest, in the layout of a UUID; it must have at least
  // 20 characters, or substr throws.
  std::string hex = base::UnguessableToken::Create().ToString();
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string url = "blob:" + origin + "/" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" +
                    hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
  std::lock_guard<std::mutex> hold(BlobLock());
  Blobs()[url] = BlobRecord{BlobUrlEntry{origin, std::move(type), std::move(bytes)}, owner,
                            opaque_id ? opaque_id : owner};
  return url;
}

std::optional<BlobUrlEntry> FindBlobUrl(std::string_view url, const std::string& origin,
                                        const void* reader) {
  std::lock_guard<std::mutex> hold(BlobLock());
  auto it = Blobs().find(WithoutFragment(url));
  if (it == Blobs().end() || it->second.entry.origin != origin) return std::nullopt;
  // Unrelated opaque origins all serialise to "null", so the string alone would let one document
  // read another's blobs.
  if (origin == "null" && it->second.opaque_id != reader) return std::nullopt;
  // The entry is copied while the lock is held, so the result outlives a revoke on another thread.
  return it->second.entry;
}

bool RevokeBlobUrl(std::string_view url, const std::string& origin, const void* revoker) {
  std::lock_guard<std::mutex> hold(BlobLock());
  auto it = Blobs().find(WithoutFragment(url));
  if (it == Blobs().end() || it->second.entry.origin != origin) return false;
  if (origin == "null" && it->second.opaque_id != revoker) return false;
  Blobs().erase(it);
  return true;
}

void RevokeBlobUrlsOf(const void* owner) {
  std::lock_guard<std::mutex> hold(BlobLock());
  // Matching by owner and not by opaque_id means that a worker's end leaves the URLs of the
  // document whose opaque_id it shares.
  std::erase_if(Blobs(), [owner](const auto& item) { return item.second.owner == owner; });
}

}  // namespace platform::content::engine_urls
