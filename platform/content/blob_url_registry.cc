/*
 * Maps blob: URLs, stripped of their fragment, to their contents and to the document that made
 * them. Entries of ended documents are dropped lazily: each public method prunes the map, so a
 * stale entry may linger between calls but is not handed out.
 */
#include "platform/content/blob_url_registry.h"

#include <utility>

#include "platform/content/dom_storage_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace platform::content {
namespace {

// Without a '#', find gives npos and substr keeps the whole string; "blob:X#t" becomes "blob:X".
std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

}  // namespace

std::optional<std::string> BlobUrlOriginOf(const base::Url& url) {
  if (!url.is_valid()) return std::nullopt;
  if (url.SchemeIs("blob")) {
    // The path of a blob: URL is the URL it wraps, so one recursion yields that one's origin; a
    // blob: inside a blob: has none.
    const base::Url inner(url.path());
    if (inner.SchemeIs("blob")) return std::nullopt;
    return BlobUrlOriginOf(inner);
  }
  // File pages share a storage key, but their origin is opaque.
  if (url.SchemeIsFile()) return std::nullopt;
  return StorageKeyOf(url);
}

void BlobUrlRegistry::Prune() {
  std::erase_if(entries_, [](const auto& item) {
    const Entry& entry = item.second;
    if (!entry.process) return true;
    RenderFrameHost* frame = entry.process->FindFrame(entry.routing_id);
    // A frame keeps its routing id when it loads another document, so only the serial tells the
    // maker from its successor.
    return !frame || frame->GetDocumentSerial() != entry.document_serial;
  });
}

bool BlobUrlRegistry::Register(const std::string& url, Blob blob, RenderFrameHost* maker) {
  Prune();
  Entry entry{std::move(blob), maker->GetProcess()->GetWeakPtr(), maker->GetRoutingID(),
              maker->GetDocumentSerial()};
  // try_emplace leaves an existing entry alone and reports false.
  return entries_.try_emplace(WithoutFragment(url), std::move(entry)).second;
}

void BlobUrlRegistry::Revoke(const std::string& url, const std::string& origin) {
  auto it = entries_.find(WithoutFragment(url));
  if (it != entries_.end() && it->second.blob.origin == origin) entries_.erase(it);
  Prune();
}

std::optional<BlobUrlRegistry::Blob> BlobUrlRegistry::Find(const std::string& url,
                                                           const std::string& origin) {
  Prune();
  auto it = entries_.find(WithoutFragment(url));
  if (it == entries_.end() || it->second.blob.origin != origin) return std::nullopt;
  // The copy shares the bytes, so they stay readable after a revoke.
  return it->second.blob;
}

size_t BlobUrlRegistry::size_for_testing() {
  Prune();
  return entries_.size();
}

}  // namespace platform::content
