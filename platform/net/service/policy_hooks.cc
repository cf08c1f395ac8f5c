#include "platform/net/service/policy_hooks.h"

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/policy/proxy_settings.h"

namespace platform::net::service {

std::string ProxyChoice::ToPacString() const {
  switch (kind) {
    case Kind::kDirect:
      return "DIRECT";
    case Kind::kHttp:
      return "PROXY " + host + ":" + std::to_string(port);
    case Kind::kHttps:
      return "HTTPS " + host + ":" + std::to_string(port);
  }
  return "DIRECT";
}

std::string ProxyChoice::PoolName() const {
  return kind == Kind::kDirect ? std::string() : ToPacString();
}

struct SettingsProxyDecider::Settings {
  policy::ProxySettings value;
};

SettingsProxyDecider::SettingsProxyDecider() : settings_(std::make_unique<Settings>()) {}
SettingsProxyDecider::~SettingsProxyDecider() = default;

void SettingsProxyDecider::SetConfig(const ProxyConfig& config) {
  settings_->value = policy::ProxySettings::Parse(
      static_cast<policy::ProxyMode>(config.mode), config.pac_url, config.pac_mandatory,
      config.proxy_rules, config.bypass_rules, policy::ProcessEnvironment());
}

void SettingsProxyDecider::Resolve(const base::Url& url, Callback callback) {
  policy::ProxyList list;
  if (settings_->value.needs_pac()) {
    policy::ProxyDecision decision = policy::DecideFromPac(settings_->value, std::nullopt);
    if (decision.error != OK) return callback(decision.error, {});
    list = std::move(decision.proxies);
  } else if (std::optional<policy::ProxyList> proxies = settings_->value.ProxiesFor(url)) {
    list = std::move(*proxies);
  }
  std::vector<ProxyChoice> choices;
  for (const policy::ProxyServer& server : list) {
    ProxyChoice choice;
    choice.kind = server.kind == policy::ProxyServer::Kind::kHttps ? ProxyChoice::Kind::kHttps
                  : server.kind == policy::ProxyServer::Kind::kHttp ? ProxyChoice::Kind::kHttp
                                                                     : ProxyChoice::Kind::kDirect;
    choice.host = server.host;
    choice.port = server.port;
    choices.push_back(std::move(choice));
  }
  if (choices.empty()) choices.emplace_back();
  callback(OK, std::move(choices));
}

namespace {
PolicyModulesMaker& Maker() {
  static auto* maker = new PolicyModulesMaker();
  return *maker;
}
}  // namespace

void SetPolicyModulesMaker(PolicyModulesMaker maker) { Maker() = std::move(maker); }
const PolicyModulesMaker& GetPolicyModulesMaker() { return Maker(); }

std::string SerializeOrigin(const base::Url& url) {
  if (!url.is_valid() || url.host().empty()) return "null";
  std::string origin = base::ToLowerASCII(url.scheme()) + "://" + url.host();
  if (!url.port().empty()) origin += ":" + url.port();
  return origin;
}

namespace {
bool IsCrossOrigin(const ResourceRequest& request) {
  return request.request_initiator &&
         SerializeOrigin(*request.request_initiator) != SerializeOrigin(request.url);
}
}  // namespace

int DefaultCorsStage::CheckRequest(const ResourceRequest& request,
                                   const URLLoaderFactoryParams& params) {
  if (params.is_trusted || params.disable_web_security) return OK;
  // A same-origin request may not leave its origin.
  if (request.mode == RequestMode::kSameOrigin && IsCrossOrigin(request)) return ERR_FAILED;
  return OK;
}

int DefaultCorsStage::CheckResponse(const ResourceRequest& request,
                                    const URLLoaderFactoryParams& params,
                                    const HttpResponseHeaders& headers) {
  if (params.is_trusted || params.disable_web_security) return OK;
  if (request.mode != RequestMode::kCors && request.mode != RequestMode::kCorsWithForcedPreflight)
    return OK;
  if (!IsCrossOrigin(request)) return OK;
  std::optional<std::string> allow = headers.GetNormalizedHeader("Access-Control-Allow-Origin");
  if (!allow) return ERR_FAILED;
  const std::string origin = SerializeOrigin(*request.request_initiator);
  if (*allow == "*") {
    return request.credentials_mode == CredentialsMode::kInclude ? ERR_FAILED : OK;
  }
  if (*allow != origin) return ERR_FAILED;
  if (request.credentials_mode == CredentialsMode::kInclude) {
    std::optional<std::string> credentials =
        headers.GetNormalizedHeader("Access-Control-Allow-Credentials");
    if (!credentials || *credentials != "true") return ERR_FAILED;
  }
  return OK;
}

}  // namespace platform::net::service
