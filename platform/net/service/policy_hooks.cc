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

void DirectProxyDecider::Resolve(const base::Url&, Callback callback) {
  callback(0, {ProxyChoice{}});
}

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
