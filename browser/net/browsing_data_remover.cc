/*
 * Clears a session's data by kind bits and reports the failed kinds once. Remove counts the
 * cookie, HTTP cache and socket work in a shared Parts, as these answer through callbacks; web
 * storage and IndexedDB are cleared by direct calls and not counted. Cookie removal and
 * FlushCookies share one cookie manager pipe, which is made again when it drops or the partition's
 * network context changes. Of all kinds, only cookies can be reported as failed.
 */
#include "browser/net/browsing_data_remover.h"

#include <libpsl.h>

#include <memory>
#include <mutex>

#include "browser/api/session/session_storage_names.h"
#include "browser/net/session_network_backend.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "platform/base/strings.h"
#include "platform/content/browser_context.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/indexed_db_context.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

namespace {

// The address is the key for the context's user data; the value is not read.
const int kRemoverKey = 0;
constexpr size_t kMaxRecords = 32;

// Owned by the context through its user data, so the remover is made once per context and goes
// away with that entry.
struct RemoverHolder : base::SupportsUserData::Data {
  explicit RemoverHolder(SessionContext* context) : remover(context) {}
  BrowsingDataRemover remover;
};

// Counts the parts of one removal; the last to report runs `done` with
// every failed kind.
struct Parts {
  // Starts at one for Remove itself, so a part that answers at once cannot run `done` while later
  // parts are still being added. Cookies and cache together with a backend, connections not
  // spared, bring it to 4; the fourth report ends it.
  int outstanding = 1;
  uint64_t failed = 0;
  BrowsingDataRemover::DoneCallback done;
  void Report(uint64_t failed_bits) {
    failed |= failed_bits;
    if (--outstanding == 0 && done) std::move(done).Run(failed);
  }
};

}  // namespace


BrowsingDataRemover* BrowsingDataRemover::ForContext(SessionContext* context) {
  auto* holder = static_cast<RemoverHolder*>(context->GetUserData(&kRemoverKey));
  if (!holder) {
    auto made = std::make_unique<RemoverHolder>(context);
    holder = made.get();
    context->SetUserData(&kRemoverKey, std::move(made));
  }
  return &holder->remover;
}

BrowsingDataRemover::BrowsingDataRemover(SessionContext* context) : context_(context) {}

BrowsingDataRemover::~BrowsingDataRemover() = default;

void BrowsingDataRemover::Remove(uint64_t mask, RemovalFilter filter, DoneCallback done,
                                 uint32_t storage_mask, uint32_t quota_mask) {
  records_.push_back(Record{mask, filter, storage_mask, quota_mask});
  // The 33rd record pushes out the oldest.
  if (records_.size() > kMaxRecords) records_.pop_front();

  auto parts = std::make_shared<Parts>();
  parts->done = std::move(done);
  SessionNetworkSetup* setup = GetSessionNetworkSetup(context_);
  SessionNetworkBackend* backend = setup ? setup->backend() : nullptr;

  if (mask & kDataCookiesBit) {
    ++parts->outstanding;
    // Shared ownership keeps Parts alive until the last callback has let go of it, well after
    // Remove has returned.
    auto report = base::BindOnce(
        [](std::shared_ptr<Parts> parts, int32_t error, uint32_t) {
          parts->Report(error == 0 ? 0 : kDataCookiesBit);
        },
        parts);
    if (net::CookieManager* manager = GetCookieManager()) {
      net::CookieDeletionFilter cookies;
      // A cookie URL wins over mode and entries. Otherwise the entries are the domains to clear
      // (kDelete) or to spare (kPreserve); kPreserve with no entries leaves the filter
      // unrestricted.
      if (!filter.cookie_url.empty()) {
        cookies.url = base::Url(filter.cookie_url);
      } else if (filter.mode == RemovalFilter::Mode::kDelete) {
        cookies.including_domains = filter.entries;
      } else if (!filter.entries.empty()) {
        cookies.excluding_domains = filter.entries;
      }
      manager->DeleteCookies(std::move(cookies), std::move(report));
    } else {
      // The part was already counted, so it has to report here too, or `done` would never run.
      std::move(report).Run(net::ERR_FAILED, 0);
    }
  }
  // Web storage is the session's own: cleared here and now, and the pages
  // holding the cleared areas drop their copies.
  if ((mask & kDataLocalStorageBit) || (storage_mask & kStorageLocalStorageBit)) {
    platform::content::StoragePartition* partition =
        context_->is_being_destroyed() ? nullptr : context_->GetDefaultStoragePartition();
    if (partition) {
      platform::content::DOMStorageContext* storage = partition->GetDOMStorageContext();
      // A cookie URL narrows the clearing to its one storage key, whatever the mode; a URL that
      // yields no key clears nothing.
      if (!filter.cookie_url.empty()) {
        if (std::optional<std::string> key =
                platform::content::StorageKeyOf(base::Url(filter.cookie_url)))
          storage->ClearData({*key}, false);
      } else {
        // True means the entries are the ones to keep.
        storage->ClearData(filter.entries, filter.mode == RemovalFilter::Mode::kPreserve);
      }
    }
  }
  // IndexedDB too: its databases go at once (a page holding one open
  // keeps its copy until it opens the database again).
  if ((mask & kDataIndexedDbBit) || (storage_mask & kStorageIndexedDbBit)) {
    platform::content::StoragePartition* partition =
        context_->is_being_destroyed() ? nullptr : context_->GetDefaultStoragePartition();
    if (partition) {
      platform::content::IndexedDBContext* databases = partition->GetIndexedDBContext();
      if (!filter.cookie_url.empty()) {
        if (std::optional<std::string> key =
                platform::content::StorageKeyOf(base::Url(filter.cookie_url)))
          databases->ClearData({*key}, false);
      } else {
        databases->ClearData(filter.entries, filter.mode == RemovalFilter::Mode::kPreserve);
      }
    }
  }
  if ((mask & kDataCacheBit) && backend) {
    ++parts->outstanding;
    backend->ClearHttpCache(
        base::BindOnce([](std::shared_ptr<Parts> parts) { parts->Report(0); }, parts));
  }
  // What went with the cleared data may still sit in open sockets (a
  // login, a cookie-bearing keep-alive): they close unless asked not to.
  if ((mask & (kDataCookiesBit | kDataCacheBit)) && !(mask & kDataAvoidClosingConnectionsBit) &&
      backend) {
    ++parts->outstanding;
    backend->CloseAllConnections(
        base::BindOnce([](std::shared_ptr<Parts> parts) { parts->Report(0); }, parts));
  }
  // Gives up Remove's own count. When nothing else is outstanding, as with local storage alone,
  // `done` runs here, before Remove returns.
  parts->Report(0);
}

// Reuses the bound pipe only while it is connected and belongs to the partition's present network
// context; null when the context is being destroyed or has no network.
net::CookieManager* BrowsingDataRemover::GetCookieManager() {
  platform::content::StoragePartition* partition =
      context_->is_being_destroyed() ? nullptr : context_->GetDefaultStoragePartition();
  net::NetworkContext* network = partition ? partition->GetNetworkContext() : nullptr;
  if (!network) return nullptr;
  // A restarted service gives the partition a new context: its store is
  // asked anew.
  if (cookie_manager_.is_bound() && cookie_manager_.is_connected() &&
      cookie_manager_context_ == network)
    return cookie_manager_.get();
  // Dropped before the new pipe is made: if that fails, the remote stays unbound and the next call
  // tries again.
  cookie_manager_.reset();
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::CookieManager>();
  if (!remote) return nullptr;
  network->GetCookieManager(std::move(receiver));
  cookie_manager_.Bind(std::move(remote));
  // Kept for comparison only, never dereferenced, so it may outlast the context it names.
  cookie_manager_context_ = network;
  return cookie_manager_.get();
}

void BrowsingDataRemover::FlushCookies() {
  if (net::CookieManager* manager = GetCookieManager())
    manager->FlushCookieStore(base::BindOnce([](int32_t) {}));
}

void BrowsingDataRemover::FlushStorage() {
  platform::content::StoragePartition* partition =
      context_->is_being_destroyed() ? nullptr : context_->GetDefaultStoragePartition();
  if (partition) partition->GetDOMStorageContext()->Flush();
}

std::string RegistrableDomainOrHost(const std::string& host) {
  // Loaded on the first call and kept for the life of the process; the built-in list stands in
  // when no newer one loads.
  static const psl_ctx_t* psl = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  std::string lower = base::ToLowerASCII(host);
  // Addresses have no registrable part.
  const bool address = lower.find(':') != std::string::npos ||
                       lower.find_first_not_of("0123456789.") == std::string::npos;
  if (!psl || lower.empty() || address) return lower;
  // The result points into `lower`, hence the copy on return. It is null for a public suffix such
  // as "co.uk", which then stands for itself.
  const char* domain = psl_registrable_domain(psl, lower.c_str());
  return domain ? std::string(domain) : lower;
}

}  // namespace brivanel
