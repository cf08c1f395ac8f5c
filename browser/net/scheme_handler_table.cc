/*
 * Keeps two separate maps from lower-case scheme to handler, one for registered and one for
 * intercepted schemes, and builds loader factories from the registered one. Both maps share the
 * Add, Remove and Find helpers, which lower-case the scheme, so callers may pass any case.
 * Interception only stores the entry and, for http and https, tells an observer. The two factory
 * methods read registered_ and give the file scheme its own path, governed by a fuse.
 */
#include "browser/net/scheme_handler_table.h"

#include "browser/net/protocol_loader.h"
#include "common/archive/vesk_file_loader.h"
#include "common/fuses.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

constexpr std::string_view kFileScheme = "file";

bool Add(SchemeHandlerTable::HandlerMap& map, HandlerKind kind, std::string_view scheme,
         ProtocolHandler handler) {
  // try_emplace leaves a present entry untouched: adding "App" after "app" returns false and the
  // first handler stays.
  return map.try_emplace(platform::base::ToLowerASCII(scheme), HandlerEntry{kind, std::move(handler)})
      .second;
}

bool Remove(SchemeHandlerTable::HandlerMap& map, std::string_view scheme) {
  return map.erase(platform::base::ToLowerASCII(scheme)) > 0;
}

std::optional<HandlerEntry> Find(const SchemeHandlerTable::HandlerMap& map,
                                 std::string_view scheme) {
  auto it = map.find(platform::base::ToLowerASCII(scheme));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

SchemeHandlerTable::SchemeHandlerTable() = default;
SchemeHandlerTable::~SchemeHandlerTable() = default;

bool SchemeHandlerTable::RegisterProtocol(HandlerKind kind, std::string_view scheme,
                                          ProtocolHandler handler) {
  return Add(registered_, kind, scheme, std::move(handler));
}

bool SchemeHandlerTable::UnregisterProtocol(std::string_view scheme) {
  return Remove(registered_, scheme);
}

bool SchemeHandlerTable::IsProtocolRegistered(std::string_view scheme) const {
  return registered_.contains(platform::base::ToLowerASCII(scheme));
}

std::optional<HandlerEntry> SchemeHandlerTable::GetRegistered(std::string_view scheme) const {
  return Find(registered_, scheme);
}

bool SchemeHandlerTable::InterceptProtocol(HandlerKind kind, std::string_view scheme,
                                           ProtocolHandler handler) {
  // A repeated interception returns here, so the observer runs only for an entry newly added, and
  // after it is in the map.
  if (!Add(intercepted_, kind, scheme, std::move(handler))) return false;
  const std::string lower = platform::base::ToLowerASCII(scheme);
  if ((lower == "http" || lower == "https") && network_interception_observer_)
    network_interception_observer_.Run();
  return true;
}

bool SchemeHandlerTable::UninterceptProtocol(std::string_view scheme) {
  return Remove(intercepted_, scheme);
}

bool SchemeHandlerTable::IsProtocolIntercepted(std::string_view scheme) const {
  return intercepted_.contains(platform::base::ToLowerASCII(scheme));
}

std::optional<HandlerEntry> SchemeHandlerTable::GetIntercepted(std::string_view scheme) const {
  return Find(intercepted_, scheme);
}

void SchemeHandlerTable::RegisterLoaderFactories(
    platform::net::NonNetworkURLLoaderFactoryMap* factories, bool allow_file) const {
  if (IsFileProtocolPrivilegesEnabled() &&
      (allow_file || factories->Contains(kFileScheme))) {
    factories->Set(kFileScheme, VeskFileLoaderFactory::Create());
  }
  for (const auto& [scheme, entry] : registered_) {
    // The file entry set above counts as served, so a handler registered for "file" is passed
    // over; without that entry it gets a protocol factory here.
    if (factories->Contains(scheme)) continue;
    factories->Set(scheme, ProtocolLoaderFactory::Create(entry.kind, entry.handler));
  }
}

platform::net::PendingRemote<platform::net::URLLoaderFactory>
SchemeHandlerTable::CreateNavigationFactory(std::string_view scheme) const {
  if (platform::base::ToLowerASCII(scheme) == kFileScheme) {
    // Returns before the registered map is consulted, even when it has an entry for "file".
    if (!IsFileProtocolPrivilegesEnabled()) return {};
    return VeskFileLoaderFactory::Create();
  }
  std::optional<HandlerEntry> entry = GetRegistered(scheme);
  if (!entry) return {};
  return ProtocolLoaderFactory::Create(entry->kind, entry->handler);
}

}  // namespace brivanel
