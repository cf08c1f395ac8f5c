#include "platform/net/service/policy_hooks.h"

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"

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

namespace {

std::optional<ProxyChoice> ParseProxyServer(std::string_view text) {
  std::string server(base::TrimWhitespaceASCII(text, base::TRIM_ALL));
  ProxyChoice choice;
  choice.kind = ProxyChoice::Kind::kHttp;
  if (base::StartsWith(server, "https://")) {
    choice.kind = ProxyChoice::Kind::kHttps;
    server = server.substr(8);
  } else if (base::StartsWith(server, "http://")) {
    server = server.substr(7);
  }
  if (!server.empty() && server.back() == '/') server.pop_back();
  const size_t colon = server.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string port = server.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int number = std::stoi(port);
  if (number <= 0 || number > 65535) return std::nullopt;
  choice.host = base::ToLowerASCII(server.substr(0, colon));
  if (choice.host.size() > 2 && choice.host.front() == '[') choice.host = choice.host.substr(1, choice.host.size() - 2);
  choice.port = static_cast<uint16_t>(number);
  return choice;
}

bool Bypassed(const std::string& rules, const base::Url& url) {
  const std::string host = base::ToLowerASCII(url.host());
  for (const std::string& rule :
       base::SplitString(rules, ",;", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    const std::string lower = base::ToLowerASCII(rule);
    if (lower == "<local>") {
      if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return true;
      continue;
    }
    if (lower == host) return true;
    if (lower.size() > 1 && lower.front() == '.' && base::EndsWith(host, lower)) return true;
    if (base::StartsWith(lower, "*.") && base::EndsWith(host, lower.substr(1))) return true;
  }
  return false;
}

}  // namespace

void BasicProxyDecider::Resolve(const base::Url& url, Callback callback) {
  switch (config_.mode) {
    case ProxyConfig::Mode::kPacScript:
      if (config_.pac_mandatory) return callback(ERR_MANDATORY_PROXY_CONFIGURATION_FAILED, {});
      return callback(OK, {ProxyChoice{}});
    case ProxyConfig::Mode::kFixedServers:
      break;
    default:
      return callback(OK, {ProxyChoice{}});
  }
  if (Bypassed(config_.bypass_rules, url)) return callback(OK, {ProxyChoice{}});
  const std::string scheme = base::ToLowerASCII(url.scheme());
  std::optional<ProxyChoice> any;
  std::optional<ProxyChoice> for_scheme;
  for (const std::string& entry : base::SplitString(config_.proxy_rules, ";", base::TRIM_WHITESPACE,
                                                    base::SPLIT_WANT_NONEMPTY)) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (!any) any = ParseProxyServer(entry);
      continue;
    }
    if (base::ToLowerASCII(entry.substr(0, equals)) == scheme && !for_scheme)
      for_scheme = ParseProxyServer(entry.substr(equals + 1));
  }
  std::optional<ProxyChoice> chosen = for_scheme ? for_scheme : any;
  callback(OK, {chosen ? *chosen : ProxyChoice{}});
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
