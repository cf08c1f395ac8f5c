/*
 * Adapts the policy modules' proxy lookup service to the ProxyDecider interface. The constructor
 * wires in the host lookups, the script fetch and a way to post tasks back to the sequence it was
 * built on, so it needs a current task runner. SetConfig feeds in parsed settings, and Resolve
 * turns each decision into the service's own proxy choices.
 */
#include "platform/net/service/pac_proxy_decider.h"

#include <atomic>

#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/policy/proxy_lookup_service.h"
#include "platform/net/service/policy/proxy_settings.h"

namespace platform::net::service {

namespace {
// Read once in each decider's constructor, so a later change doesn't reach deciders already made.
std::atomic<node::MultiIsolatePlatform*> g_pac_platform{nullptr};

std::vector<ProxyChoice> ToChoices(const policy::ProxyList& list) {
  std::vector<ProxyChoice> choices;
  for (const policy::ProxyServer& server : list) {
    ProxyChoice choice;
    // A kind other than HTTPS or HTTP becomes direct.
    choice.kind = server.kind == policy::ProxyServer::Kind::kHttps ? ProxyChoice::Kind::kHttps
                  : server.kind == policy::ProxyServer::Kind::kHttp ? ProxyChoice::Kind::kHttp
                                                                     : ProxyChoice::Kind::kDirect;
    choice.host = server.host;
    choice.port = server.port;
    choices.push_back(std::move(choice));
  }
  // A successful lookup thus hands over at least one choice, and callers may take the first
  // without a check.
  if (choices.empty()) choices.emplace_back();
  return choices;
}
}  // namespace

void SetPacIsolatePlatform(node::MultiIsolatePlatform* platform) { g_pac_platform = platform; }

struct PacProxyDecider::Impl {
  std::unique_ptr<policy::ProxyLookupService> lookups;
};

PacProxyDecider::PacProxyDecider(
    Fetcher fetcher, std::function<std::vector<std::string>(std::string_view host)> resolve)
    : impl_(std::make_unique<Impl>()) {
  policy::PacRunnerOptions options;
  options.resolve = std::move(resolve);
  options.platform = g_pac_platform.load();
  std::shared_ptr<base::SequencedTaskRunner> runner = base::SequencedTaskRunner::GetCurrentDefault();
  impl_->lookups = std::make_unique<policy::ProxyLookupService>(
      std::move(options),
      [fetcher = std::move(fetcher)](const base::Url& url,
                                     std::function<void(int, std::string)> done) {
        fetcher(url, std::move(done));
      },
      [runner](std::function<void()> task) {
        runner->PostTask(base::BindOnce([](std::function<void()> task) { task(); }, std::move(task)));
      });
}

PacProxyDecider::~PacProxyDecider() = default;

void PacProxyDecider::SetConfig(const ProxyConfig& config) {
  // The cast passes the number through unchanged, so both mode enums must keep the same values.
  // The process environment is read again on every call.
  impl_->lookups->SetSettings(policy::ProxySettings::Parse(
      static_cast<policy::ProxyMode>(config.mode), config.pac_url, config.pac_mandatory,
      config.proxy_rules, config.bypass_rules, policy::ProcessEnvironment()));
}

void PacProxyDecider::Reload() { impl_->lookups->Reload(); }

void PacProxyDecider::Resolve(const base::Url& url, Callback callback) {
  impl_->lookups->Resolve(url, [callback = std::move(callback)](policy::ProxyDecision decision) {
    // On an error the list is empty.
    if (decision.error != OK) return callback(decision.error, {});
    callback(OK, ToChoices(decision.proxies));
  });
}

}  // namespace platform::net::service
