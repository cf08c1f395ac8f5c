// What a document's addresses mean beyond the network: its import maps (how
// module specifiers resolve), the blob: URLs its script made of blobs, and
// the origin an address belongs to. Free of V8, so the rules can be tried
// on their own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/url.h"

namespace platform::content::engine_urls {

// Specifier (or prefix ending in "/") -> address; nothing: the entry was
// given but blocks the specifier (null, or an address that is not one).
using SpecifierMap = std::map<std::string, std::optional<std::string>>;

struct ImportMap {
  SpecifierMap imports;
  // Scope prefix (an address) -> its own specifier map.
  std::map<std::string, SpecifierMap> scopes;
};

// Reads the import map `json` (addresses against `base`) into `map`. What
// `map` already has stays: a later map only adds what is new. False with
// `error` set when the text is no JSON object; entries of the wrong kind
// are skipped, each with a line in `warnings`.
bool MergeImportMap(std::string_view json, const base::Url& base, ImportMap* map,
                    std::string* error, std::vector<std::string>* warnings);

// The address `specifier` names for a module whose address is `base`:
// through the map's scopes that hold `base`, then its imports, then as a
// relative ("/", "./", "../") or absolute address. Nothing when it does
// not resolve (a bare name no map knows, or one a map blocks).
std::optional<std::string> ResolveModuleSpecifier(const ImportMap& map, const std::string& base,
                                                  std::string_view specifier);

// The serialised origin of `url`: a tuple for http(s), ws(s) and the
// registered standard schemes; a blob: URL's is that of the address it
// wraps; "null" for everything else.
std::string OriginOf(const base::Url& url);

// ---- blob: URLs (one table per renderer process, any thread) -------------

struct BlobUrlEntry {
  std::string origin;
  std::string type;
  std::string bytes;
};

// A new blob: URL of `origin` for the bytes, made by `owner` (its document
// or worker, which drops its URLs when it goes). An opaque origin is one
// instance of it: `opaque_id` names it (a document, which its workers
// share), `owner` when not given.
std::string RegisterBlobUrl(const std::string& origin, std::string type, std::string bytes,
                            const void* owner, const void* opaque_id = nullptr);
// The blob behind `url` (its fragment ignored) for a reader of `origin`;
// nothing when it is revoked, never was, or is another origin's. An opaque
// origin's URLs serve only readers of the same instance (`reader`).
std::optional<BlobUrlEntry> FindBlobUrl(std::string_view url, const std::string& origin,
                                        const void* reader);
// Drops `url` when `origin` made it (an opaque one: the same instance,
// `revoker`). True when it was dropped.
bool RevokeBlobUrl(std::string_view url, const std::string& origin, const void* revoker = nullptr);
void RevokeBlobUrlsOf(const void* owner);

}  // namespace platform::content::engine_urls
