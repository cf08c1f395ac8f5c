/*
 * Adapts the policy modules for proxies, caching and CORS to the interfaces a context's loads
 * call, converting requests and answers both ways. The proxy decider holds parsed settings that
 * SetConfig replaces and Resolve reads. The cache stage turns a lookup into a stored answer or
 * into validators for the network request, and gives out a writer that collects a body as it
 * streams. The full CORS stage keeps a preflight cache shared by its request and preflight checks,
 * while the default one just compares serialized origins. The process-wide maker is held here too,
 * for whoever assembles a context's modules.
 */
#include "platform/net/service/policy_hooks.h"

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/policy/cors.h"
#include "platform/net/service/policy/http_cache.h"
#include "platform/net/service/policy/proxy_settings.h"

namespace platform::net::service {

// A kHttp choice with host "proxy.test" and port 8080 becomes "PROXY proxy.test:8080". PoolName
// reuses this text, so changing the format changes the pool names as well.
std::string ProxyChoice::ToPacString() const {
  switch (kind) {
    case Kind::kDirect:
      return "DIRECT";
    case Kind::kHttp:
      return "PROXY " + host + ":" + std::to_string(port);
    case Kind::kHttps:
      return "HTTPS " + host + ":" + std::to_string(port);
  }
  // Reached only if kind holds a value outside the enum; without it control would run off the end
  // of a non-void function.
  return "DIRECT";
}

// The kind is part of the name, so the same host and port used as PROXY and as HTTPS get different
// names.
std::string ProxyChoice::PoolName() const {
  return kind == Kind::kDirect ? std::string() : ToPacString();
}

struct SettingsProxyDecider::Settings {
  policy::ProxySettings value;
};

SettingsProxyDecider::SettingsProxyDecider() : settings_(std::make_unique<Settings>()) {}
// Defaulted here, where Settings is complete, because the unique_ptr has to delete it.
SettingsProxyDecider::~SettingsProxyDecider() = default;

// Replaces the whole parsed value, so nothing of an earlier config stays behind. The mode is cast
// by number: the values of config.mode and policy::ProxyMode must be kept in step.
void SettingsProxyDecider::SetConfig(const ProxyConfig& config) {
  settings_->value = policy::ProxySettings::Parse(
      static_cast<policy::ProxyMode>(config.mode), config.pac_url, config.pac_mandatory,
      config.proxy_rules, config.bypass_rules, policy::ProcessEnvironment());
}

// Runs the callback once, before returning, so a caller must be ready for it to fire inside the
// call.
void SettingsProxyDecider::Resolve(const base::Url& url, Callback callback) {
  policy::ProxyList list;
  if (settings_->value.needs_pac()) {
    policy::ProxyDecision decision = policy::DecideFromPac(settings_->value, std::nullopt);
    // Returning here skips the direct fallback below, so a failed decision is reported and never
    // turns into a direct connection.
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
  // A default ProxyChoice is kDirect, so a URL for which the settings name no proxy still gives
  // the caller one route to try.
  if (choices.empty()) choices.emplace_back();
  callback(OK, std::move(choices));
}

namespace {

// The cache decides on these three fields alone; a further request property that should affect
// caching has to be added here too.
policy::CacheRequest ToCacheRequest(const ResourceRequest& request) {
  policy::CacheRequest out;
  out.method = request.method;
  out.url = request.url;
  out.headers = request.headers;
  return out;
}

// Takes its argument by value so that callers can move a stored body through instead of copying
// it.
CachedResponse FromStored(policy::CachedResponse stored) {
  CachedResponse out;
  out.headers = std::move(stored.headers);
  out.body = std::move(stored.body);
  return out;
}

// Joins one cache to many loads. Each method builds its CacheRequest afresh from the request, so
// nothing about a single load is kept here; what must last while a body streams lives in the
// Writer.
class PolicyCacheStage : public HttpCacheStage {
 public:
  explicit PolicyCacheStage(std::unique_ptr<policy::HttpCache> cache) : cache_(std::move(cache)) {}

  // There are three outcomes: a stored answer, nullopt with *validators filled in, or nullopt with
  // *validators untouched. The pointer is written through without a null check, so it must point
  // to something.
  std::optional<CachedResponse> Lookup(const ResourceRequest& request,
                                       HttpRequestHeaders* validators) override {
    policy::HttpCache::Lookup lookup = cache_->Begin(ToCacheRequest(request), base::Time::Now());
    // Both parts are tested so that a verdict to use the stored answer, arriving without one,
    // counts as a miss and is not dereferenced.
    if (lookup.action == policy::HttpCache::Lookup::Action::kUseStored && lookup.stored)
      return FromStored(std::move(*lookup.stored));
    if (lookup.action == policy::HttpCache::Lookup::Action::kValidate)
      *validators = std::move(lookup.conditional_headers);
    return std::nullopt;
  }

  std::optional<CachedResponse> OnNotModified(const ResourceRequest& request,
                                              const HttpResponseHeaders& headers) override {
    const base::Time now = base::Time::Now();
    std::optional<policy::CachedResponse> merged =
        cache_->OnNotModified(ToCacheRequest(request), headers, now, now);
    if (!merged) return std::nullopt;
    return FromStored(std::move(*merged));
  }

  std::unique_ptr<CacheWriter> BeginStore(const ResourceRequest& request,
                                          const HttpResponseHeaders& headers) override;
  int64_t SizeBytes() const override { return static_cast<int64_t>(cache_->size_bytes()); }
  void Clear() override { cache_->Clear(); }

 private:
  class Writer;
  std::unique_ptr<policy::HttpCache> cache_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~PolicyCacheStage() override { *alive_ = false; }
};

// Keeps the decoded body up to the largest entry the cache takes, and
// stores it once it arrived whole.
class PolicyCacheStage::Writer : public CacheWriter {
 public:
  // Copies the request and headers, because the references given to BeginStore need not last as
  // long as the body streams.
  Writer(PolicyCacheStage* stage, const ResourceRequest& request, const HttpResponseHeaders& headers)
      : stage_(stage), alive_(stage->alive_), request_(ToCacheRequest(request)),
        headers_(headers), request_time_(base::Time::Now()) {}
  void Append(std::string_view bytes) override {
    // Without this flag, a small chunk arriving after the buffer was cleared would start a new
    // body that lacks its beginning.
    if (too_big_) return;
    // Tested before appending: with a limit of 1000 and 900 bytes held, a chunk of 100 still fits,
    // while one of 101 gives the entry up.
    if (body_.size() + bytes.size() > stage_->cache_->max_entry_bytes()) {
      too_big_ = true;
      body_.clear();
      return;
    }
    body_.append(bytes);
  }
  void Finish(bool complete) override {
    if (!complete || too_big_ || alive_.expired()) return;
    stage_->cache_->Store(request_, headers_, body_, request_time_, base::Time::Now());
  }

 private:
  PolicyCacheStage* const stage_;
  std::weak_ptr<bool> alive_;
  policy::CacheRequest request_;
  HttpResponseHeaders headers_;
  base::Time request_time_;
  std::string body_;
  bool too_big_ = false;
};

// Defined after Writer because make_unique needs the complete class. The cache is asked before any
// body arrives, so a body it would refuse is never collected.
std::unique_ptr<CacheWriter> PolicyCacheStage::BeginStore(const ResourceRequest& request,
                                                          const HttpResponseHeaders& headers) {
  if (!cache_->WouldStore(ToCacheRequest(request), headers)) {
    // What may not be stored also ends an earlier entry of the URL.
    cache_->Store(ToCacheRequest(request), headers, {}, base::Time::Now(), base::Time::Now());
    return nullptr;
  }
  return std::make_unique<Writer>(this, request, headers);
}

}  // namespace

std::unique_ptr<HttpCacheStage> CreateHttpCacheStage(const base::FilePath& folder,
                                                     uint64_t max_bytes) {
  std::unique_ptr<policy::HttpCache> cache = folder.empty()
                                                 ? policy::HttpCache::CreateInMemory(max_bytes)
                                                 : policy::HttpCache::CreateOnDisk(folder, max_bytes);
  // Without a cache there is no stage at all, which lets PolicyCacheStage use cache_ without null
  // checks.
  if (!cache) return nullptr;
  return std::make_unique<PolicyCacheStage>(std::move(cache));
}

namespace {
// Built at first use and never deleted, so it stays usable whatever the order of static
// destruction. The language guards only its construction, not later assignments, hence the rule to
// set the maker before the service starts.
PolicyModulesMaker& Maker() {
  static auto* maker = new PolicyModulesMaker();
  return *maker;
}
}  // namespace

void SetPolicyModulesMaker(PolicyModulesMaker maker) { Maker() = std::move(maker); }
// The function is empty until a maker is set; test it first, since calling an empty std::function
// throws.
const PolicyModulesMaker& GetPolicyModulesMaker() { return Maker(); }

std::string SerializeOrigin(const base::Url& url) {
  if (!url.is_valid() || url.host().empty()) return "null";
  std::string origin = base::ToLowerASCII(url.scheme()) + "://" + url.host();
  if (!url.port().empty()) origin += ":" + url.port();
  return origin;
}

namespace {

class PolicyCorsStage : public CorsStageWithPreflight {
 public:
  int CheckRequest(const ResourceRequest& request, const URLLoaderFactoryParams& params) override {
    std::optional<ResourceRequest> preflight;
    std::string reason;
    return Begin(request, params, &preflight, &reason);
  }
  int CheckResponse(const ResourceRequest& request, const URLLoaderFactoryParams& params,
                    const HttpResponseHeaders& headers) override {
    std::string reason;
    return CheckHead(request, params, headers, &reason);
  }

  // Ends in an error with *reason, in OK with *preflight set, or in plain OK. *preflight is not
  // cleared here, so pass an empty optional.
  int Begin(const ResourceRequest& request, const URLLoaderFactoryParams& params,
            std::optional<ResourceRequest>* preflight, std::string* reason) override {
    if (params.is_trusted || params.disable_web_security) return OK;
    policy::CorsStart start = policy::Begin(request, Settings(params), &preflights_,
                                            base::Time::Now());
    if (start.action == policy::CorsStart::Action::kFail) {
      *reason = start.reason;
      // OK must not leave a refusal, as the caller would send the request; a missing code
      // therefore becomes ERR_FAILED.
      return start.error != OK ? start.error : ERR_FAILED;
    }
    if (start.action == policy::CorsStart::Action::kPreflight) {
      policy::PreflightRequest made = policy::MakePreflight(request);
      ResourceRequest out;
      out.method = made.method;
      out.url = made.url;
      out.headers = made.headers;
      out.request_initiator = request.request_initiator;
      // CheckHead passes over modes other than the CORS ones, so the preflight is not itself held
      // to the response check; its head is judged by CheckPreflight.
      out.mode = RequestMode::kNoCors;
      out.credentials_mode = CredentialsMode::kOmit;
      out.redirect_mode = RedirectMode::kError;
      *preflight = std::move(out);
    }
    return OK;
  }

  // Pass the request that was given to Begin, not the preflight made from it: the answer is judged
  // by what the real request needs.
  int CheckPreflight(const ResourceRequest& request, const HttpResponseHeaders& head,
                     std::string* reason) override {
    policy::CorsCheck check = policy::CheckPreflight(request, head, &preflights_, base::Time::Now());
    if (check.allowed) return OK;
    *reason = check.reason;
    return ERR_FAILED;
  }

  int CheckHead(const ResourceRequest& request, const URLLoaderFactoryParams& params,
                const HttpResponseHeaders& head, std::string* reason) override {
    if (params.is_trusted || params.disable_web_security) return OK;
    if (request.mode != RequestMode::kCors && request.mode != RequestMode::kCorsWithForcedPreflight)
      return OK;
    // The order matters: the initiator is dereferenced only once it is known to be set.
    if (!request.request_initiator || policy::IsSameOrigin(*request.request_initiator, request.url))
      return OK;
    policy::CorsCheck check = policy::CheckResponse(request, head);
    if (check.allowed) return OK;
    *reason = check.reason;
    return ERR_FAILED;
  }

 private:
  static policy::CorsSettings Settings(const URLLoaderFactoryParams& params) {
    policy::CorsSettings settings;
    settings.web_security_enabled = !params.disable_web_security;
    return settings;
  }
  policy::PreflightCache preflights_;
};

}  // namespace

std::unique_ptr<CorsStageWithPreflight> CreateCorsStage() {
  return std::make_unique<PolicyCorsStage>();
}

namespace {
bool IsCrossOrigin(const ResourceRequest& request) {
  return request.request_initiator &&
         SerializeOrigin(*request.request_initiator) != SerializeOrigin(request.url);
}
}  // namespace

// Only same-origin mode is refused up front; a cross-origin request in a CORS mode goes out and is
// judged by its response.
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
    // The wildcard never covers a request with credentials; the server has to name the origin for
    // those.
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
