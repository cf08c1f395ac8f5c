// The application's protocol handlers of one session: per scheme, the kind
// of handler and the handler registered for it, and separately the schemes
// the application intercepts. The table answers no request itself: the
// loader factories made from it do.
//
// Schemes are lower-cased (ASCII) on the way in, as URL parsing lower-cases
// the schemes of the URLs they must match: "MyApp" registers "myapp".
// UI thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/callback.h"
#include "platform/net/resource_request.h"
#include "platform/net/url_loader_factories.h"

namespace brivanel {

// How a handler's answer is read. Stored with the handler.
enum class HandlerKind : int32_t {
  kBuffer = 0,
  kString = 1,
  kFile = 2,
  kHttp = 3,
  kStream = 4,
  kFreeForm = 5,
};

// What the handler answered; the response path defines it.
struct ProtocolAnswer;

using ProtocolAnswerCallback = platform::base::OnceCallback<void(ProtocolAnswer)>;
// Made from the application's handler function; copies share that function.
using ProtocolHandler =
    platform::base::RepeatingCallback<void(const platform::net::ResourceRequest&,
                                           ProtocolAnswerCallback)>;

struct HandlerEntry {
  HandlerKind kind = HandlerKind::kBuffer;
  ProtocolHandler handler;
};

class SchemeHandlerTable {
 public:
  using HandlerMap = std::map<std::string, HandlerEntry, std::less<>>;

  SchemeHandlerTable();
  ~SchemeHandlerTable();
  SchemeHandlerTable(const SchemeHandlerTable&) = delete;
  SchemeHandlerTable& operator=(const SchemeHandlerTable&) = delete;

  // False, with the first registration kept, when the scheme is present.
  bool RegisterProtocol(HandlerKind kind, std::string_view scheme, ProtocolHandler handler);
  // False when the scheme was absent.
  bool UnregisterProtocol(std::string_view scheme);
  bool IsProtocolRegistered(std::string_view scheme) const;
  // A copy of the registered entry (kind and a handler sharing the
  // function), absent when none.
  std::optional<HandlerEntry> GetRegistered(std::string_view scheme) const;

  bool InterceptProtocol(HandlerKind kind, std::string_view scheme, ProtocolHandler handler);
  // Run after http or https became intercepted (the network's own loads
  // must then all pass the browser).
  void set_network_interception_observer(platform::base::RepeatingClosure observer) {
    network_interception_observer_ = std::move(observer);
  }
  bool UninterceptProtocol(std::string_view scheme);
  bool IsProtocolIntercepted(std::string_view scheme) const;
  std::optional<HandlerEntry> GetIntercepted(std::string_view scheme) const;

  // Fills a frame's, worker's or service worker's map of non-network
  // factories. With the file-protocol fuse on, a file entry already there
  // is replaced by the archive-aware file factory, and one is added when
  // there is none only if `allow_file`. Then every registered scheme the
  // map does not serve yet gets a protocol factory; entries already there
  // stay. Intercepted schemes are left to the intercepting factory.
  void RegisterLoaderFactories(platform::net::NonNetworkURLLoaderFactoryMap* factories,
                               bool allow_file) const;
  // The factory for a navigation to `scheme`: for "file" the archive-aware
  // one when the fuse is on (a handler registered for "file" never serves
  // navigations), for a registered scheme its protocol factory; invalid
  // otherwise (the platform's own handling applies).
  platform::net::PendingRemote<platform::net::URLLoaderFactory> CreateNavigationFactory(
      std::string_view scheme) const;

  // In ascending scheme order; keys are lower-case.
  const HandlerMap& registered() const { return registered_; }
  // Handed by reference to the intercepting factory, which looks each
  // request's (lower-case) scheme up in it.
  const HandlerMap& intercepted() const { return intercepted_; }

 private:
  HandlerMap registered_;
  HandlerMap intercepted_;
  platform::base::RepeatingClosure network_interception_observer_;
};

}  // namespace brivanel
