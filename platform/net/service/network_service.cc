/*
 * Runs the network service on its own thread and gives the browser a handle to start, stop and
 * restart it. Calls on the handle go through service(), which starts the thread when needed, and
 * travel over one pipe to the implementation, whose contexts all share one set of host rules and
 * one trust store. The implementation dies with its thread, so the handle keeps the roots, rules,
 * resolver settings and identities and sends them again on every start. Teardown has to run on the
 * service thread before that thread is joined.
 */
#include "platform/net/service/network_service.h"

#include <map>

#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/waitable_event.h"
#include "platform/net/service/asio_loop.h"
#include "platform/net/service/connection_pool.h"
#include "platform/net/service/host_resolver.h"
#include "platform/net/service/names.h"
#include "platform/net/service/network_context.h"

namespace platform::net::service {
namespace {

// The service proper, on its thread.
class NetworkServiceImpl : public NetworkService {
 public:
  NetworkServiceImpl()
      : rules_(std::make_shared<HostRules>()), trust_(std::make_shared<TrustStore>()) {
    // Rules from the command line go in before the service is bound, so the first context already
    // resolves by them.
    if (base::CommandLine::InitializedForCurrentProcess()) {
      rules_->AddRules(
          base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(names::kHostRulesSwitch));
    }
  }
  ~NetworkServiceImpl() override {
    *alive_ = false;
    // Loads hear -3 before their pipes close.
    for (auto& [raw, context] : contexts_) context->AbortAll();
    // Emptied here, while the other members still exist; left to member destruction, alive_ would
    // be gone before the contexts.
    contexts_.clear();
  }

  bool Bind(PendingReceiver<NetworkService> receiver) { return receiver_.Bind(std::move(receiver)); }

  void CreateNetworkContext(PendingReceiver<NetworkContext> receiver,
                            NetworkContextParams params) override {
    auto context = std::make_unique<NetworkContextImpl>(std::move(params), rules_, trust_,
                                                        base::OnceClosure());
    NetworkContextImpl* raw = context.get();
    // A context whose owner let go is gone, with its loads (they hear -3).
    context->SetDisconnectHandler(base::BindOnce(
        [](NetworkServiceImpl* self, NetworkContextImpl* raw) {
          // The closure belongs to the context it reports, so erasing right here would delete it
          // while it runs. The posted task erases once the stack has unwound, and the weak pointer
          // makes it do nothing if the service went first.
          base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
              [](std::weak_ptr<bool> alive, NetworkServiceImpl* self, NetworkContextImpl* raw) {
                if (!alive.expired()) self->contexts_.erase(raw);
              },
              std::weak_ptr<bool>(self->alive_), self, raw));
        },
        this, raw));
    // On failure the context is destroyed on return and never enters the map.
    if (!raw->Bind(std::move(receiver))) return;
    // Adding the entry after Bind is early enough: the erase is posted to this same sequence and
    // can't run before this method returns.
    contexts_.emplace(raw, std::move(context));
  }

  void AddTrustedRoot(std::string pem) override {
    if (!trust_->AddRootPem(pem)) LOG(WARNING) << "network service: no certificate in a root";
  }
  // Adds to the rules already there, despite the name, and does so in the object existing contexts
  // share.
  void SetHostRules(std::string rules) override { rules_->AddRules(rules); }
  // Kept for whoever asks; names are still resolved by the rules, the
  // contexts' caches and the system (no DNS-over-HTTPS client here).
  void ConfigureStubHostResolver(StubResolverConfig config) override {
    stub_config_ = std::move(config);
  }
  void GetStubHostResolverConfig(StubResolverConfigCallback callback) override {
    std::move(callback).Run(stub_config_);
  }
  void AddClientIdentity(std::string certificate_pem, std::string key_pem) override {
    // Never logged: the key is a secret.
    if (!trust_->AddClientIdentity(certificate_pem, key_pem))
      LOG(WARNING) << "network service: a client identity without a matching certificate and key";
  }

 private:
  StubResolverConfig stub_config_;
  ipc::Receiver<NetworkService> receiver_{this};
  std::shared_ptr<HostRules> rules_;
  std::shared_ptr<TrustStore> trust_;
  std::map<NetworkContextImpl*, std::unique_ptr<NetworkContextImpl>> contexts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The service and the loop of the service thread.
struct ServiceThreadState {
  AsioLoop loop;
  std::unique_ptr<NetworkServiceImpl> service;
};
// Set on the service thread only; on any other thread it reads as null.
thread_local ServiceThreadState* g_state = nullptr;

NetworkServiceHost* g_host = nullptr;

}  // namespace

NetworkServiceHost* NetworkServiceHost::Get() {
  if (!g_host) g_host = new NetworkServiceHost();
  return g_host;
}

void NetworkServiceHost::Shutdown() {
  if (!g_host) return;
  delete g_host;
  g_host = nullptr;
}

NetworkServiceHost::NetworkServiceHost() = default;

NetworkServiceHost::~NetworkServiceHost() { Stop(); }

NetworkService* NetworkServiceHost::service() {
  // Also true after a start that got no pipe: the thread exists but the remote is unbound, so the
  // next call tries again.
  if (!remote_.is_bound() || !thread_) Start();
  return remote_.get();
}

void NetworkServiceHost::CreateNetworkContext(PendingReceiver<NetworkContext> context,
                                              NetworkContextParams params) {
  if (NetworkService* s = service()) s->CreateNetworkContext(std::move(context), std::move(params));
}

void NetworkServiceHost::Start() {
  Stop();
  thread_ = std::make_unique<base::Thread>(std::string(names::kServiceThreadName));
  thread_->Start();
  auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkService>();
  // Leaves the new thread idle and the generation uncounted; Stop ends that thread at the next
  // start.
  if (!remote) return;
  auto pending = std::make_shared<PendingReceiver<NetworkService>>(std::move(receiver));
  thread_->task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<PendingReceiver<NetworkService>> pending) {
        g_state = new ServiceThreadState();
        g_state->loop.Install();
        g_state->service = std::make_unique<NetworkServiceImpl>();
        g_state->service->Bind(std::move(*pending));
      },
      pending));
  // The task above may not have run yet, so the calls below count on the pipe holding messages
  // until the receiver is bound.
  remote_.Bind(std::move(remote));
  ++generation_;
  // Sent before service() returns, so these settings go down the pipe ahead of whatever the caller
  // sends next, such as a new context.
  for (const std::string& root : roots_) remote_->AddTrustedRoot(root);
  for (const std::string& rules : rules_) remote_->SetHostRules(rules);
  if (stub_config_) remote_->ConfigureStubHostResolver(*stub_config_);
  for (const auto& [certificate, key] : identities_) remote_->AddClientIdentity(certificate, key);
}

void NetworkServiceHost::Stop() {
  if (!thread_) return;
  remote_.reset();
  // Lives on this stack and is passed by pointer, which holds only because Wait() below doesn't
  // return before the signal. Calling Stop from the service thread would wait forever.
  base::WaitableEvent done;
  thread_->task_runner()->PostTask(base::BindOnce(
      [](base::WaitableEvent* done) {
        // Null when Start gave up before posting its setup task.
        if (g_state) {
          // The service goes first, while the loop it runs on is still installed.
          g_state->service.reset();
          g_state->loop.Uninstall();
          delete g_state;
          g_state = nullptr;
        }
        done->Signal();
      },
      &done));
  done.Wait();
  thread_->Stop();
  thread_.reset();
}

void NetworkServiceHost::AddTrustedRoot(std::string pem) {
  roots_.push_back(pem);
  if (NetworkService* s = service()) s->AddTrustedRoot(std::move(pem));
}

void NetworkServiceHost::AddClientIdentity(std::string certificate_pem, std::string key_pem) {
  identities_.emplace_back(certificate_pem, key_pem);
  if (NetworkService* s = service()) s->AddClientIdentity(std::move(certificate_pem), std::move(key_pem));
}

void NetworkServiceHost::AddHostRules(std::string rules) {
  rules_.push_back(rules);
  if (NetworkService* s = service()) s->SetHostRules(std::move(rules));
}

void NetworkServiceHost::ConfigureStubHostResolver(StubResolverConfig config) {
  // Replaces the earlier settings, where roots and rules accumulate.
  stub_config_ = config;
  if (NetworkService* s = service()) s->ConfigureStubHostResolver(std::move(config));
}

void NetworkServiceHost::Restart() {
  Stop();
  Start();
  // Iterates over a copy, since an observer may add or remove observers. One removed during the
  // round still runs in it, and one added waits for the next restart.
  auto observers = observers_;
  for (auto& [id, observer] : observers) observer();
}

int NetworkServiceHost::AddRestartObserver(std::function<void()> observer) {
  const int id = next_observer_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void NetworkServiceHost::RemoveRestartObserver(int id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace platform::net::service
