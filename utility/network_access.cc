#include "utility/network_access.h"

#include <utility>

#include "common/api/net_names.h"
#include "common/api/script_url_loader.h"
#include "common/bindings/exception_raiser.h"

namespace brivanel {

namespace net = platform::net;
namespace ipc = platform::ipc;

UtilityNetworkAccess* UtilityNetworkAccess::Instance() {
  static auto* instance = new UtilityNetworkAccess();
  return instance;
}

void UtilityNetworkAccess::SetFactoryAndResolver(ipc::PipeHandle url_loader_factory,
                                                 ipc::PipeHandle host_resolver) {
  factory_.reset();
  shared_.reset();
  resolver_.reset();
  if (url_loader_factory.is_valid())
    factory_.Bind(ipc::PendingRemote<net::URLLoaderFactory>(std::move(url_loader_factory)));
  if (host_resolver.is_valid())
    resolver_.Bind(ipc::PendingRemote<net::NetworkHostResolver>(std::move(host_resolver)));
}

ipc::PendingRemote<net::URLLoaderFactory> UtilityNetworkAccess::GetUrlLoaderFactory() {
  if (!factory_.is_bound()) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  factory_->Clone(std::move(receiver));
  return std::move(remote);
}

std::shared_ptr<ipc::Remote<net::URLLoaderFactory>> UtilityNetworkAccess::GetSharedFactory() {
  if (!factory_.is_bound()) return nullptr;
  if (!shared_) {
    shared_ = std::make_shared<ipc::Remote<net::URLLoaderFactory>>(GetUrlLoaderFactory());
  }
  return shared_;
}

net::NetworkHostResolver* UtilityNetworkAccess::GetHostResolver() {
  return resolver_.is_bound() ? resolver_.get() : nullptr;
}

namespace {

class UtilityNetRequestHost : public NetRequestHost {
 public:
  bool GetFactorySource(v8::Isolate* isolate, const ScriptDictionary&,
                        FactoryForUrl* out) override {
    if (!UtilityNetworkAccess::Instance()->has_url_loader_factory()) {
      ExceptionRaiser(isolate).ThrowError(kNoNetworkAccessError);
      return false;
    }
    // Every URL, whatever its scheme, goes to the one granted factory.
    *out = platform::base::BindRepeating([](const platform::base::Url&, uint32_t) {
      return UtilityNetworkAccess::Instance()->GetSharedFactory();
    });
    return true;
  }
  // A utility process has no link notifications of its own.
  bool IsOnline() override { return true; }
};

}  // namespace

void InstallUtilityNetRequestHost() {
  NetRequestHost::Set(std::make_unique<UtilityNetRequestHost>());
}

}  // namespace brivanel
