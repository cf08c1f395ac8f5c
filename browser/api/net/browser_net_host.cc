/*
 * Decides, for requests the net module makes in the browser process, which session they belong to
 * and which loader factory serves each URL. GetFactorySource reads the session from the options
 * once and hands back a callback bound to it; each run of that callback goes through FactoryFor,
 * which tries scheme handlers, then files, then the network. Only the network factory is kept
 * between requests, in a map by session context. The online test looks at a process-wide override
 * before it asks the machine.
 */
#include "browser/api/net/browser_net_host.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <map>
#include <memory>
#include <string>

#include <v8.h>

#include "browser/api/session/session.h"
#include "browser/net/browser_loader_factory.h"
#include "browser/net/host_resolve_job.h"
#include "browser/net/protocol_loader.h"
#include "browser/net/scheme_handler_table.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "common/api/net_names.h"
#include "common/api/script_url_loader.h"
#include "common/archive/vesk_file_loader.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

namespace net = platform::net;
namespace base = platform::base;

std::optional<bool>& OnlineOverride() {
  static std::optional<bool> value;
  return value;
}

// Online when an interface other than loopback is up and running, which is
// what the kernel's link notifications would tell.
bool MachineIsOnline() {
  ifaddrs* list = nullptr;
  // When the interface list can't be read the answer is online, and there is no list to free.
  if (getifaddrs(&list) != 0) return true;
  bool online = false;
  for (ifaddrs* entry = list; entry && !online; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    // All three tests must hold on one entry, and the loop stops at the first that passes. With lo
    // up and running and eth0 up but not running, the answer is false: lo fails the loopback test,
    // eth0 the running one.
    online = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return online;
}

NetRequestHost::SharedFactory Wrap(net::PendingRemote<net::URLLoaderFactory> pending) {
  auto factory = std::make_shared<platform::ipc::Remote<net::URLLoaderFactory>>();
  factory->Bind(std::move(pending));
  return factory;
}

// The session's network factory, kept for all its requests while its pipe
// holds (a restarted service's is made again). The application's own
// requests pass the session's request hooks as the browser's own loads.
NetRequestHost::SharedFactory NetworkFactoryFor(SessionContext* context) {
  static auto* factories = new std::map<SessionContext*, NetRequestHost::SharedFactory>();
  // A context seen for the first time gets a null entry, which the test below treats like a lost
  // pipe.
  NetRequestHost::SharedFactory& kept = (*factories)[context];
  if (kept && kept->is_connected()) return kept;
  SessionNetworkSetup* setup = GetSessionNetworkSetup(context);
  net::PendingRemote<net::URLLoaderFactory> factory =
      setup ? setup->backend()->CreateUrlLoaderFactory() : net::PendingRemote<net::URLLoaderFactory>();
  if (factory.is_valid()) factory = WrapAsBrowserFactory(context, std::move(factory));
  // Without a network setup the result is null, and since null fails the test above, the next call
  // asks again.
  kept = setup ? Wrap(std::move(factory)) : nullptr;
  return kept;
}

// First match wins: the session's protocol handlers (unless bypassed), the
// archive-aware file factory, the session's network.
NetRequestHost::SharedFactory FactoryFor(SessionContext* context, const base::Url& url,
                                         uint32_t load_options) {
  if (!(load_options & kLoadOptionBypassCustomProtocols)) {
    if (SchemeHandlerTable* table = context->scheme_handlers()) {
      // An intercepting handler is asked for first, so it wins over one registered for the same
      // scheme. The lookup is by lower case: HTTPS is looked up as https.
      const std::string scheme = base::ToLowerASCII(url.scheme());
      std::optional<HandlerEntry> entry = table->GetIntercepted(scheme);
      if (!entry) entry = table->GetRegistered(scheme);
      if (entry) return Wrap(ProtocolLoaderFactory::Create(entry->kind, entry->handler));
    }
  }
  if (url.SchemeIsFile()) return Wrap(VeskFileLoaderFactory::Create());
  return NetworkFactoryFor(context);
}

class BrowserNetRequestHost : public NetRequestHost {
 public:
  bool GetFactorySource(v8::Isolate* isolate, const ScriptDictionary& options,
                        FactoryForUrl* out) override {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> object = options.GetHandle();
    // Holds what script throws while the options are read, as a getter may. Each failing exit must
    // rethrow, or the exception would end with this scope and the caller would get false with
    // nothing thrown.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> session_value;
    if (!object->Get(context, platform::binding::StringToV8(isolate, kRequestSessionOption))
             .ToLocal(&session_value)) {
      try_catch.ReThrow();
      return false;
    }
    SessionContext* session_context = nullptr;
    if (Session* session = Session::FromScriptValue(isolate, session_value)) {
      session_context = session->context();
    } else {
      v8::Local<v8::Value> partition;
      if (!object->Get(context, platform::binding::StringToV8(isolate, kRequestPartitionOption))
               .ToLocal(&partition)) {
        try_catch.ReThrow();
        return false;
      }
      std::string name;
      if (partition->IsString()) {
        v8::String::Utf8Value text(isolate, partition);
        // The length is passed so that a name with a zero character inside is taken whole. A
        // partition that is not a string leaves the name empty.
        name.assign(*text, text.length());
      }
      // As the session module finds or makes it (announced the same way).
      v8::Local<v8::Object> wrapper;
      if (Session::ForPartition(isolate, name, {}).ToLocal(&wrapper)) {
        if (Session* session = Session::FromScriptValue(isolate, wrapper))
          session_context = session->context();
      }
      if (!session_context) session_context = Session::ContextForPartition(name);
    }
    // Finding or making the session may have thrown too. This is tested before out is written, so
    // a failure leaves it as it was.
    if (try_catch.HasCaught()) {
      try_catch.ReThrow();
      return false;
    }
    *out = base::BindRepeating(&FactoryFor, session_context);
    return true;
  }

  bool IsOnline() override {
    if (OnlineOverride()) return *OnlineOverride();
    return MachineIsOnline();
  }

  // Without a session to ask: the system network context resolves.
  void ResolveHost(std::string host, std::unique_ptr<net::ResolveHostParameters> parameters,
                   ResolveReply reply) override {
    auto job = std::make_shared<HostResolveJob>(nullptr, std::move(host), std::move(parameters),
                                                std::move(reply));
    job->Start();
  }
};

}  // namespace

void InstallBrowserNetRequestHost() {
  NetRequestHost::Set(std::make_unique<BrowserNetRequestHost>());
}

void SetOnlineOverrideForTesting(std::optional<bool> online) { OnlineOverride() = online; }

}  // namespace brivanel
