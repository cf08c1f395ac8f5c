// The blob: URLs of one session that documents registered with the browser,
// so that a document of the same origin in another renderer reads them,
// and a window navigates to one. Each URL keeps the bytes of its blob and
// the document that made it; it goes when that document revokes it or
// ends (another document in the frame, the frame or its renderer gone).
#ifndef PLATFORM_CONTENT_BLOB_URL_REGISTRY_H_
#define PLATFORM_CONTENT_BLOB_URL_REGISTRY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"

namespace platform::content {

class RenderFrameHost;
class RenderProcessHost;

// The origin a document's blob: URLs are of, from the URL the browser
// committed: a tuple origin (http(s) and the registered standard schemes;
// a blob: URL's is that of the URL it wraps). Nothing for opaque origins
// (file pages, data: documents), whose URLs never leave their renderer.
std::optional<std::string> BlobUrlOriginOf(const base::Url& url);

class BlobUrlRegistry {
 public:
  struct Blob {
    std::string origin;
    std::string type;
    std::shared_ptr<const std::string> bytes;
  };

  BlobUrlRegistry() = default;
  BlobUrlRegistry(const BlobUrlRegistry&) = delete;
  BlobUrlRegistry& operator=(const BlobUrlRegistry&) = delete;

  // `maker`'s document (of `origin`, checked by the caller) made `url`.
  // False when the URL is registered already (by anyone): the first stays.
  bool Register(const std::string& url, Blob blob, RenderFrameHost* maker);
  // Drops `url` when `origin` made it.
  void Revoke(const std::string& url, const std::string& origin);
  // The blob behind `url` (its fragment ignored) for a reader of `origin`.
  std::optional<Blob> Find(const std::string& url, const std::string& origin);

  size_t size_for_testing();

 private:
  struct Entry {
    Blob blob;
    base::WeakPtr<RenderProcessHost> process;
    int32_t routing_id = 0;
    uint64_t document_serial = 0;
  };
  // Drops the URLs whose document ended.
  void Prune();

  std::map<std::string, Entry> entries_;
};

}  // namespace platform::content

#endif  // PLATFORM_CONTENT_BLOB_URL_REGISTRY_H_
