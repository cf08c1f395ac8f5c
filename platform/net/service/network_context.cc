/*
 * Runs the network side of one session partition: it owns the resolver, socket pool, proxy
 * decider, CORS, cache and emulation stages and the cookies, and hands them to the loads it
 * starts. A load enters on a factory's pipe, passes through StartLoader, lives in loaders_ and
 * leaves in a task posted by LoaderDone. The maps here own what a pipe or a load keeps open, and
 * their entries are erased by raw pointer once that pipe or load ends. Callbacks that may outlast
 * their target carry a weak token and test it first. The constructor builds each part before its
 * users, and the destructor takes them down the other way round.
 */
#include "platform/net/service/network_context.h"

#include <chrono>
#include <future>

#include <boost/asio/post.hpp>

#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/asio_loop.h"
#include "platform/net/service/connection_pool.h"
#include "platform/net/service/cookie_manager.h"
#include "platform/net/service/host_resolver.h"
#include "platform/net/service/names.h"
#include "platform/net/service/net_log_file_exporter.h"
#include "platform/net/service/pac_proxy_decider.h"
#include "platform/net/service/policy/network_emulation.h"
#include "platform/net/service/policy/pac_runner.h"
#include "platform/net/service/policy_hooks.h"
#include "platform/net/service/websocket_channel.h"

namespace platform::net::service {

// A factory of the context, with the rights it was made with; clones
// share them. Gone when its last pipe closes.
class NetworkContextImpl::Factory : public URLLoaderFactory {
 public:
  Factory(NetworkContextImpl* context, URLLoaderFactoryParams params,
          PendingRemote<TrustedURLLoaderHeaderClient> header_client = {})
      : context_(context), params_(std::move(params)) {
    // A header client that is absent or fails to bind leaves header_client_ null, and
    // CreateLoaderAndStart then ignores the option. It is shared because each load using it takes
    // its own reference, which may outlast the factory.
    if (header_client.is_valid()) {
      header_client_ = std::make_shared<ipc::Remote<TrustedURLLoaderHeaderClient>>();
      if (!header_client_->Bind(std::move(header_client))) header_client_.reset();
    }
  }

  // Adds one more pipe to this factory. A failed bind adds nothing, so on a new factory empty()
  // stays true and the creator drops it.
  void AddReceiver(PendingReceiver<URLLoaderFactory> pending) {
    auto receiver = std::make_unique<ipc::Receiver<URLLoaderFactory>>(this);
    if (!receiver->Bind(std::move(pending))) return;
    ipc::Receiver<URLLoaderFactory>* raw = receiver.get();
    receiver->set_disconnect_handler(base::BindOnce(
        [](Factory* self, ipc::Receiver<URLLoaderFactory>* raw) {
          // Not from inside the receiver's own call.
          base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
              [](std::weak_ptr<bool> alive, Factory* self, ipc::Receiver<URLLoaderFactory>* raw) {
                // The token belongs to the factory and not to the context: clearing factories_
                // while this task is queued expires it, and self must not be touched then.
                if (alive.expired()) return;
                self->receivers_.erase(raw);
                // Has to be the last step, since FactoryDone erases the owning map entry and so
                // destroys self. With two pipes closed together, the first task leaves one
                // receiver behind and only the second gets here.
                if (self->receivers_.empty()) self->context_->FactoryDone(self);
              },
              std::weak_ptr<bool>(self->alive_), self, raw));
        },
        this, raw));
    receivers_.emplace(raw, std::move(receiver));
  }
  bool empty() const { return receivers_.empty(); }

  // Decides where a load runs. A factory with a bound browser pipe forwards the load once routed,
  // and otherwise starts it here with its flags and priority reset; a factory without that pipe
  // starts it as asked.
  void CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t request_id, uint32_t options,
                            ResourceRequest request,
                            PendingRemote<URLLoaderClient> client) override {
    if (through_browser_.is_bound()) {
      // A route change the browser sent before the renderer sent this load
      // is on the context's pipe already.
      context_->ReceivePendingMessages();
      // Tested only after the pending messages are read, because one of them may be the
      // RouteDirectLoadsThroughBrowser that sets routed_. The request is forwarded as it came,
      // before any flag is changed.
      if (routed_ && through_browser_.is_bound()) {
        through_browser_->CreateLoaderAndStart(std::move(loader), request_id, options,
                                               std::move(request), std::move(client));
        return;
      }
      // A renderer's own pipe: it chooses neither its priority nor a way
      // around the host's connection limit.
      request.load_flags &= ~kLoadIgnoreLimits;
      request.priority = kDefaultPriority;
    }
    // The option is the browser's to use on a factory it gave a header
    // client; anyone else's asking is not honoured.
    HttpLoader::FactoryHeaderClient header_client;
    if ((options & kURLLoadOptionUseHeaderClient) && header_client_ && header_client_->is_connected())
      header_client = header_client_;
    // The option is taken out whether or not it was honoured, so the loader learns of a header
    // client only through the header_client argument.
    context_->StartLoader(params_, std::move(request), std::move(loader), std::move(client),
                          options & ~kURLLoadOptionUseHeaderClient, std::move(header_client),
                          request_id);
  }
  // A renderer's direct factory: its loads go through the browser once
  // routed.
  void SetThroughBrowser(PendingRemote<URLLoaderFactory> through_browser) {
    // A bound pipe here is also the mark of a renderer's own factory, which CreateLoaderAndStart
    // tests before it limits a request.
    through_browser_.Bind(std::move(through_browser));
  }
  // One way: nothing sets routed_ back to false. A factory without a browser pipe ignores the
  // call, having nowhere to send its loads.
  void RouteThroughBrowser() {
    if (through_browser_.is_bound()) routed_ = true;
  }
  // The new pipe joins this same object, so it has the same params_, header client and routing,
  // and keeps the factory alive after the first pipe closes.
  void Clone(PendingReceiver<URLLoaderFactory> receiver) override {
    AddReceiver(std::move(receiver));
  }

 private:
  NetworkContextImpl* const context_;
  const URLLoaderFactoryParams params_;
  std::shared_ptr<ipc::Remote<TrustedURLLoaderHeaderClient>> header_client_;
  // Keyed by the receiver's own pointer so that the disconnect task can find and erase exactly the
  // pipe that closed.
  std::map<ipc::Receiver<URLLoaderFactory>*, std::unique_ptr<ipc::Receiver<URLLoaderFactory>>>
      receivers_;
  ipc::Remote<URLLoaderFactory> through_browser_;
  bool routed_ = false;
  // The only strong reference, so weak copies expire when the factory is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The emulated conditions of the context's session. A context serves one
// session's partition; the session names itself by its emulation id, and
// the loads of the context follow the conditions of the id last set (one
// bucket per direction, shared by all of its loads so parallel loads share
// the rate).
class NetworkContextImpl::SessionEmulation : public EmulationStage {
 public:
  // Makes id the one whose conditions the loads follow. Setting A and then B clears A in the
  // emulator, and loads already running are judged by B from their next call, since each method
  // below reads id_ afresh.
  void Set(const base::UnguessableToken& id, const NetworkConditionsParams& params) {
    policy::NetworkConditions conditions;
    conditions.offline = params.offline;
    conditions.latency = base::TimeDelta::FromMicroseconds(params.latency_microseconds);
    conditions.download_throughput = params.download_throughput;
    conditions.upload_throughput = params.upload_throughput;
    if (id_ && *id_ != id) emulator_.Clear(*id_);
    id_ = id;
    emulator_.SetConditions(id, conditions, base::TimeTicks::Now());
  }

  int CheckStart() override { return id_ ? emulator_.CheckStart(*id_) : OK; }
  base::TimeDelta LatencyBeforeHead() override {
    return id_ ? emulator_.Latency(*id_) : base::TimeDelta();
  }
  // Returns how many of the wanted bytes may be read now. With no id set all of them are granted
  // and retry_after is left unwritten; otherwise the emulator decides from the current time.
  size_t TakeReadBudget(size_t wanted, base::TimeDelta* retry_after) override {
    if (!id_) return wanted;
    return emulator_.TakeBudget(*id_, policy::NetworkEmulator::Direction::kDownload, wanted,
                                base::TimeTicks::Now(), retry_after);
  }
  // The same rule for the upload direction, which has a budget of its own, so a large download
  // does not use up what uploads may send.
  size_t TakeWriteBudget(size_t wanted, base::TimeDelta* retry_after) override {
    if (!id_) return wanted;
    return emulator_.TakeBudget(*id_, policy::NetworkEmulator::Direction::kUpload, wanted,
                                base::TimeTicks::Now(), retry_after);
  }

 private:
  policy::NetworkEmulator emulator_;
  // Empty until the first Set; until then starts are allowed, latency is zero and budgets are
  // unlimited.
  std::optional<base::UnguessableToken> id_;
};

// The loads of PAC scripts: through the context's own sockets but never
// through a proxy, with no cache, no emulation and no cross-origin checks
// (the browser's own fetch), and a bounded body.
// Preflights go the same way, through the context's proxies.
class NetworkContextImpl::ScriptFetcher : public LoaderHost {
 public:
  using Done = std::function<void(int error, std::shared_ptr<HttpResponseHeaders> head,
                                  std::string body)>;
  // The flag settles two things: whether loads avoid the context's proxy decider, and whether
  // MaybeFinish insists on a 2xx status. It is true for PAC scripts and false for preflights.
  ScriptFetcher(NetworkContextImpl* context, bool direct) : context_(context), direct_only_(direct) {}
  ~ScriptFetcher() override {
    *alive_ = false;
    for (auto& [raw, fetch] : fetches_) fetch->loader->Abort(ERR_ABORTED);
  }

  // The form for scripts: wraps the general Fetch and drops the response head, as the caller wants
  // just the error and the text.
  void Fetch(const base::Url& url, std::function<void(int, std::string)> done) {
    ResourceRequest request;
    request.url = url;
    Fetch(std::move(request),
          [done = std::move(done)](int error, std::shared_ptr<HttpResponseHeaders>, std::string body) {
            done(error, std::move(body));
          });
  }

  // Runs an HttpLoader inside the process with both of its pipes ending in a OneFetch, which plays
  // the client a renderer would otherwise be. The answer reaches done through MaybeFinish.
  void Fetch(ResourceRequest request, Done done,
             PendingRemote<TrustedHeaderClient> header_client = {}) {
    auto fetch = std::make_unique<OneFetch>();
    fetch->host = this;
    fetch->done = std::move(done);
    auto [loader_remote, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<URLLoaderClient>();
    fetch->receiver.Bind(std::move(client_receiver));
    fetch->loader_remote.Bind(std::move(loader_remote));
    URLLoaderFactoryParams params;
    params.is_trusted = true;
    fetch->loader = std::make_unique<HttpLoader>(this, params, std::move(request),
                                                 std::move(loader_receiver),
                                                 std::move(client_remote));
    // The second argument is null because no factory-wide header client stands behind this load,
    // unlike in StartLoader.
    if (header_client.is_valid()) fetch->loader->SetHeaderClient(std::move(header_client), nullptr);
    OneFetch* raw = fetch.get();
    fetches_.emplace(raw, std::move(fetch));
    // Started only once the fetch is in fetches_, because Finished looks it up there to take over
    // its ownership.
    raw->loader->Start();
  }

  // LoaderHost
  ConnectionPool* pool() override { return context_->pool(); }
  // The context's own PAC decider gets its script from this fetcher, so a script load that asked
  // that decider for a route would wait on itself. Preflights have no such circle and use the
  // context's decider.
  ProxyDecider* proxy_decider() override {
    return direct_only_ ? &direct_ : context_->proxy_decider();
  }
  CorsStage* cors() override { return &cors_; }
  EmulationStage* emulation() override { return nullptr; }
  const std::string& user_agent() const override { return context_->user_agent(); }
  const std::string& accept_language() const override { return context_->accept_language(); }
  bool enable_brotli() const override { return context_->enable_brotli(); }
  bool enable_referrers() const override { return false; }
  // Nothing to do: the loader is owned by its OneFetch, and the end of the load is taken from
  // OnComplete and the body pipe.
  void LoaderDone(HttpLoader*) override {}

 private:
  // Gathers one response. The completion message and the body come over separate pipes in either
  // order, so result and body_over are tracked apart and MaybeFinish is tried after each changes.
  struct OneFetch : URLLoaderClient {
    ScriptFetcher* host = nullptr;
    Done done;
    std::shared_ptr<HttpResponseHeaders> head;
    std::unique_ptr<HttpLoader> loader;
    ipc::Remote<URLLoader> loader_remote;
    ipc::Receiver<URLLoaderClient> receiver{this};
    ipc::DataPipeConsumerHandle body;
    ipc::HandleWatcher watcher;
    std::string text;
    int status = 0;
    bool body_over = false;
    // Empty while the outcome is unknown. It is set by OnComplete, or by Read when the body grows
    // past the limit.
    std::optional<int> result;

    void OnReceiveResponse(URLResponseHead head, ipc::DataPipeConsumerHandle pipe) override {
      // Without headers the status is 0, which fails the 2xx test for a script.
      status = head.headers ? head.headers->response_code() : 0;
      this->head = head.headers;
      body = std::move(pipe);
      watcher.Watch(body, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                    base::BindRepeating(
                        [](OneFetch* self, ipc::DataPipeResult, ipc::HandleSignalsState) {
                          self->Read();
                        },
                        this));
      // Takes the bytes that are already in the pipe; Read arms the watcher itself when it finds
      // the pipe empty.
      Read();
    }
    // Redirects are followed at once, and neither their status nor their head is stored: both come
    // from the response passed to OnReceiveResponse.
    void OnReceiveRedirect(RedirectInfo, URLResponseHead) override {
      loader_remote->FollowRedirect({}, {}, {}, std::nullopt);
    }
    // May arrive while body bytes are still in the pipe. A success then waits for Read to reach
    // the end, while an error finishes the fetch at once.
    void OnComplete(URLLoaderCompletionStatus completion) override {
      result = completion.error_code;
      MaybeFinish();
    }
    // Drains the pipe until it is empty for now, ended or over the limit. It is called again from
    // the watcher, and body_over turns a late call into a mere check of MaybeFinish.
    void Read() {
      uint8_t buffer[16384];
      while (!body_over) {
        size_t read = 0;
        ipc::DataPipeResult r = body.ReadData(buffer, &read);
        if (r == ipc::DataPipeResult::kOk) {
          text.append(reinterpret_cast<const char*>(buffer), read);
          // Tested after the append, so text can pass the limit by at most one buffer, 16384
          // bytes, before the fetch is given up. A body of exactly kMaxScriptBytes is still
          // accepted.
          if (text.size() > policy::PacRunner::kMaxScriptBytes) {
            result = ERR_FILE_TOO_BIG;
            body_over = true;
          }
          continue;
        }
        if (r == ipc::DataPipeResult::kShouldWait) {
          // The watcher has to be armed again before each wait; without this the next bytes would
          // not bring Read back.
          watcher.Arm();
          return;
        }
        // Any result other than data or a wait, such as the writer closing its end, counts as the
        // end of the body. Whether the load succeeded is told by result, not here.
        body_over = true;
      }
      watcher.Cancel();
      MaybeFinish();
    }
    bool finished = false;
    void MaybeFinish() {
      // Goes on once an outcome is known and, for a success with a body pipe, the body is fully
      // read. If OnComplete says OK first, this returns and the later end of the body passes. The
      // finished flag matters because after an oversized body a completion can still arrive before
      // the posted task deletes the fetch.
      if (finished || !result || (!body_over && *result == OK && body.is_valid())) return;
      int error = *result;
      // A script must come with a success; a preflight's status is the
      // CORS check's to judge.
      if (error == OK && host->direct_only_ && (status < 200 || status > 299)) error = ERR_FAILED;
      // Catches a success without any response head, which the status test above misses for
      // preflights. Past this line an OK always comes with a head.
      if (error == OK && !head) error = ERR_FAILED;
      finished = true;
      // All that the callback needs is moved into locals first, because Finished gives this object
      // away and no member may be used after it. The callback runs last, so it is free to start
      // another fetch.
      Done callback = std::move(done);
      // A failed fetch gives an empty body, so a partly read script never reaches the caller; the
      // head is passed on even then if there was one.
      std::string script = error == OK ? std::move(text) : std::string();
      std::shared_ptr<HttpResponseHeaders> answer = std::move(head);
      host->Finished(this);  // Destroys this.
      if (callback) callback(error, std::move(answer), std::move(script));
    }
  };

  void Finished(OneFetch* fetch) {
    // Not from inside the loader's own call.
    std::unique_ptr<OneFetch> owned = std::move(fetches_[fetch]);
    // The entry goes at once, so the fetcher's destructor no longer sees this fetch, while the
    // object lives on until the posted task runs.
    fetches_.erase(fetch);
    // The task's body is empty on purpose: it owns the fetch, and the fetch with its loader and
    // pipes is destroyed when the task is.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce([](std::unique_ptr<OneFetch>) {}, std::move(owned)));
  }

  NetworkContextImpl* const context_;
  const bool direct_only_;
  SettingsProxyDecider direct_;
  DefaultCorsStage cors_;
  std::map<OneFetch*, std::unique_ptr<OneFetch>> fetches_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Builds the parts from the bottom up, lets the policy modules take the place of single stages,
// then applies the initial settings and binds the pipes that change them later. The settings have
// to come last because they are given to the pool and the proxy decider.
NetworkContextImpl::NetworkContextImpl(NetworkContextParams params,
                                       std::shared_ptr<const HostRules> rules,
                                       std::shared_ptr<TrustStore> trust,
                                       base::OnceClosure on_disconnect)
    : params_(std::move(params)), on_disconnect_(std::move(on_disconnect)) {
  // Takes the event loop of the current thread, so the context has to be created on the service's
  // thread. The pool keeps the resolver by raw pointer, which is why the resolver is made first.
  auto& io = AsioLoop::Current()->context();
  resolver_ = std::make_unique<HostResolver>(io, std::move(rules));
  pool_ = std::make_unique<ConnectionPool>(io, resolver_.get(), std::move(trust));
  PolicyModules modules;
  // Without a maker all the modules stay null, and each stage below falls back to the built-in
  // one.
  if (const PolicyModulesMaker& maker = GetPolicyModulesMaker()) maker(params_, &modules);
  if (modules.proxy) {
    proxy_decider_ = std::move(modules.proxy);
  } else {
    // Made only for the built-in decider, which calls it through the lambda below; with a proxy
    // module script_fetcher_ stays null.
    script_fetcher_ = std::make_unique<ScriptFetcher>(this, /*direct=*/true);
    proxy_decider_ = std::make_unique<PacProxyDecider>(
        [this](const base::Url& url, std::function<void(int, std::string)> done) {
          script_fetcher_->Fetch(url, std::move(done));
        },
        MakeScriptResolver());
  }
  if (modules.cors) {
    cors_ = std::move(modules.cors);
  } else {
    std::unique_ptr<CorsStageWithPreflight> full = CreateCorsStage();
    // A second, unowned pointer to the object cors_ owns, kept for its fuller type. With a CORS
    // module it stays null, and so does preflight_sender_.
    full_cors_ = full.get();
    cors_ = std::move(full);
    preflight_sender_ = std::make_unique<ScriptFetcher>(this, /*direct=*/false);
  }
  // The cache only where the session keeps one: on disk for a session on
  // disk, in memory (nothing written) for one in memory.
  if (params_.http_cache_enabled) {
    // A cache module is taken only when caching is enabled; otherwise cache_ stays null, and the
    // size and clear calls below allow for that.
    cache_ = std::move(modules.cache);
    if (!cache_) {
      // Stays empty for a session in memory and for one without a configured path. Otherwise an
      // explicit cache directory wins over the default folder under file_path.
      base::FilePath folder;
      if (!params_.in_memory) {
        if (params_.file_paths && !params_.file_paths->http_cache_directory.empty())
          folder = params_.file_paths->http_cache_directory;
        else if (!params_.file_path.empty())
          folder = params_.file_path.Append(std::string(names::kHttpCacheFolderName));
      }
      cache_ = CreateHttpCacheStage(folder, static_cast<uint64_t>(params_.http_cache_max_size));
    }
  }
  emulation_ = std::move(modules.emulation);
  if (!emulation_) {
    auto own = std::make_unique<SessionEmulation>();
    // Set only for the built-in stage. Under an emulation module it stays null, and
    // SetNetworkConditions then does nothing.
    session_emulation_ = own.get();
    emulation_ = std::move(own);
  }
  // The stage follows one id, so if several entries are given the last one visited is in force
  // afterwards.
  if (session_emulation_) {
    for (const auto& [id, conditions] : params_.initial_network_conditions)
      session_emulation_->Set(id, conditions);
  }
  // The cookie file only for a session on disk; one in memory writes none.
  base::FilePath cookie_file;
  // Both the directory and the file name are needed. If either is missing the path stays empty, as
  // it does for a session in memory.
  if (!params_.in_memory && params_.file_paths && !params_.file_paths->data_directory.empty() &&
      !params_.file_paths->cookie_database_name.empty()) {
    cookie_file =
        params_.file_paths->data_directory.Append(params_.file_paths->cookie_database_name);
  }
  cookies_ = std::make_unique<CookieManagerImpl>(cookie_file, params_.enable_encrypted_cookies);
  // The starting settings are applied directly and before the two receivers are bound, so an
  // update that comes over a pipe replaces them and not the reverse.
  if (params_.initial_ssl_config) pool_->SetSslConfig(*params_.initial_ssl_config);
  if (params_.initial_proxy_config) proxy_decider_->SetConfig(*params_.initial_proxy_config);
  if (params_.ssl_config_client_receiver.is_valid())
    ssl_receiver_.Bind(std::move(params_.ssl_config_client_receiver));
  if (params_.proxy_config_client_receiver.is_valid())
    proxy_receiver_.Bind(std::move(params_.proxy_config_client_receiver));
  if (params_.cert_verifier_client.is_valid())
    SetCertVerifierClient(std::move(params_.cert_verifier_client));
  if (params_.client_certificate_observer.is_valid()) {
    client_certificate_observer_.Bind(std::move(params_.client_certificate_observer));
    // The pool keeps this closure with a raw this, which holds because the context owns the pool
    // and destroys it in its own destructor.
    pool_->client_certificate_choices()->set_ask(
        [this](uint64_t page_id, std::string host, uint16_t port, std::vector<std::string> ders,
               std::function<void(int)> done) {
          // With the observer's pipe closed the question is answered with -1 at once, so the
          // connection waiting for a certificate is not left hanging.
          if (!client_certificate_observer_.is_connected()) return done(-1);
          client_certificate_observer_->OnClientCertificateRequested(
              page_id, std::move(host), port, std::move(ders),
              base::BindOnce([](std::function<void(int)> done, int32_t index) { done(index); },
                             std::move(done)));
        });
  }
}

void NetworkContextImpl::AskAboutCertificateError(uint64_t page_id, const base::Url& url,
                                                  int error, std::vector<std::string> chain,
                                                  std::function<void(bool)> done) {
  // Nobody to ask: refused, as a load without a page is.
  if (page_id == 0 || chain.empty() || !client_certificate_observer_.is_bound() ||
      !client_certificate_observer_.is_connected())
    return done(false);
  // The answer may come much later: done travels with the message and gets the observer's yes or
  // no unchanged.
  client_certificate_observer_->OnCertificateError(
      page_id, url, error, std::move(chain),
      base::BindOnce([](std::function<void(bool)> done, bool allow) { done(allow); },
                     std::move(done)));
}

void NetworkContextImpl::SetCertVerifierClient(PendingRemote<CertVerifierClient> client) {
  // The old client's open questions settle as unanswered: they fail.
  verifier_.reset();
  // The old pipe is reset before this, so if a failed request leads straight to another Verify,
  // that one finds no verifier and gets its fallback too, instead of going to the client being
  // replaced.
  FailOpenVerifications();
  // No new client means the pool's hook is removed as well, so Verify is no longer called.
  if (!client.is_valid()) return pool_->SetCertificateVerifier(nullptr);
  verifier_.Bind(std::move(client));
  // When the client's pipe closes, open questions get their fallback. The pool's hook stays in
  // place, so later certificates still come to Verify, which refuses them while nobody is
  // connected.
  verifier_.set_disconnect_handler(base::BindOnce(
      [](NetworkContextImpl* self) { self->FailOpenVerifications(); }, base::Unretained(this)));
  pool_->SetCertificateVerifier([this](CertVerifyRequest request, std::function<void(int)> done) {
    Verify(std::move(request), std::move(done));
  });
}

NetworkContextImpl::~NetworkContextImpl() {
  *alive_ = false;
  // Loads are aborted while the pool, the proxy decider and the resolver still exist, since a
  // loader reaches them through this object as its host.
  AbortAll();
  // Before the pool their sockets count in.
  web_sockets_.clear();
  // Users go before what they use: loaders before the factories and the pool, the proxy decider
  // before the script fetcher its lambda calls, and the pool before the resolver whose raw pointer
  // it holds. A new member that uses one of these has to be released above it.
  loaders_.clear();
  factories_.clear();
  resolvers_.clear();
  preflight_sender_.reset();
  proxy_decider_.reset();
  script_fetcher_.reset();
  pool_.reset();
  resolver_.reset();
  cookies_.reset();
}

void NetworkContextImpl::GetCookieManager(PendingReceiver<CookieManager> receiver) {
  cookies_->AddReceiver(std::move(receiver));
}

cookies::CookieStore* NetworkContextImpl::cookie_store() { return cookies_->store(); }

// The order of the fields matters: the receiver points at the exporter, and as the later field it
// is destroyed first, so no message can reach an exporter that is gone.
struct NetworkContextImpl::NetLogBinding {
  NetLogFileExporter exporter;
  ipc::Receiver<NetLogExporter> receiver{&exporter};
};

void NetworkContextImpl::CreateNetLogExporter(PendingReceiver<NetLogExporter> exporter) {
  auto binding = std::make_unique<NetLogBinding>();
  if (!binding->receiver.Bind(std::move(exporter))) return;
  NetLogBinding* raw = binding.get();
  // The browser's end gone: the file is closed as it stands (valid JSON).
  binding->receiver.set_disconnect_handler(base::BindOnce(
      [](std::weak_ptr<bool> alive, NetworkContextImpl* self, NetLogBinding* raw) {
        // Posted because erasing the binding destroys the receiver whose handler is running now.
        base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
            [](std::weak_ptr<bool> alive, NetworkContextImpl* self, NetLogBinding* raw) {
              if (alive.expired()) return;
              // The raw pointer is only compared, never followed, so an entry already removed
              // simply matches nothing.
              std::erase_if(self->net_log_exporters_,
                            [&](const std::unique_ptr<NetLogBinding>& b) { return b.get() == raw; });
            },
            alive, self, raw));
      },
      std::weak_ptr<bool>(net_log_alive_), this, raw));
  net_log_exporters_.push_back(std::move(binding));
}

// On false no handler is set and on_disconnect_ will not run, so the caller has to drop the
// context itself.
bool NetworkContextImpl::Bind(PendingReceiver<NetworkContext> receiver) {
  if (!receiver_.Bind(std::move(receiver))) return false;
  receiver_.set_disconnect_handler(base::BindOnce(
      [](NetworkContextImpl* self) {
        // The closure is moved out before it runs, so it runs once at most.
        if (self->on_disconnect_) std::move(self->on_disconnect_).Run();
      },
      base::Unretained(this)));
  return true;
}

void NetworkContextImpl::AbortAll() {
  // The pointers are copied first, so the loop does not depend on loaders_ staying unchanged while
  // Abort runs. LoaderDone only posts its erase, so the loaders themselves stay valid throughout.
  std::vector<HttpLoader*> live;
  for (auto& [raw, loader] : loaders_) live.push_back(raw);
  for (HttpLoader* loader : live) loader->Abort(ERR_ABORTED);
  for (auto& [raw, channel] : web_sockets_) channel->Abort();
}

void NetworkContextImpl::CreateWebSocket(
    base::Url url, std::vector<std::string> requested_protocols, std::string origin,
    std::vector<std::pair<std::string, std::string>> additional_headers,
    PendingRemote<WebSocketHandshakeClient> client) {
  CreateWebSocketWithHandlers(std::move(url), std::move(requested_protocols), std::move(origin),
                                 std::move(additional_headers), std::move(client), {}, {});
}

void NetworkContextImpl::CreateWebSocketWithHandlers(
    base::Url url, std::vector<std::string> requested_protocols, std::string origin,
    std::vector<std::pair<std::string, std::string>> additional_headers,
    PendingRemote<WebSocketHandshakeClient> client,
    PendingRemote<WebSocketAuthHandler> auth_handler,
    PendingRemote<WebSocketHeaderClient> header_client) {
  std::shared_ptr<WebSocketChannel> channel = WebSocketChannel::Start(
      this, std::move(url), std::move(requested_protocols), std::move(origin),
      std::move(additional_headers), std::move(client), std::move(auth_handler), std::move(header_client),
      [weak = std::weak_ptr<bool>(alive_), this](WebSocketChannel* done) {
        // The channel is shared and may outlast the context, so the token is tested before the map
        // is touched. Erasing gives up the context's share only.
        if (!weak.expired()) web_sockets_.erase(done);
      });
  WebSocketChannel* raw = channel.get();
  web_sockets_.emplace(raw, std::move(channel));
}

void NetworkContextImpl::Verify(CertVerifyRequest request, std::function<void(int)> done) {
  // What an unanswered question counts as. A default that is already an error is kept, while a
  // default of OK becomes ERR_FAILED, so a lost verifier can never turn into an approval.
  const int fallback = request.default_result != OK ? request.default_result : ERR_FAILED;
  if (!verifier_.is_connected()) return done(fallback);
  const uint64_t id = next_verification_++;
  // Filed before the message is sent. Whichever comes first, the reply or FailOpenVerifications,
  // removes the entry, so done runs once.
  open_verifications_[id] = {std::move(done), fallback};
  verifier_->Verify(std::move(request),
                    base::BindOnce(
                        [](std::weak_ptr<bool> alive, NetworkContextImpl* self, uint64_t id,
                           int32_t result) {
                          // Both tests are needed: the destructor sets the flag to false at its
                          // start, but the token itself lasts until the members are destroyed.
                          auto live = alive.lock();
                          if (!live || !*live) return;
                          auto it = self->open_verifications_.find(id);
                          // Already settled with its fallback, because the client was replaced or
                          // its pipe closed; a late reply is dropped.
                          if (it == self->open_verifications_.end()) return;
                          // Taken out and erased before it is called, because done may start a new
                          // verification and change the map.
                          std::function<void(int)> done = std::move(it->second.done);
                          self->open_verifications_.erase(it);
                          done(result);
                        },
                        std::weak_ptr<bool>(alive_), base::Unretained(this), id));
}

void NetworkContextImpl::AllowCertificateError(std::string host, std::string der, int32_t error,
                                               DoneCallback callback) {
  // The exception is recorded before the callback runs, so a browser that retries on the answer
  // finds it in force.
  pool_->AllowCertificate(host, der, error);
  std::move(callback).Run();
}

void NetworkContextImpl::FailOpenVerifications() {
  // The map is emptied before any done runs: a callback may call Verify and add an entry, which
  // must not disturb this loop. The clear that follows is there because a moved-from map has no
  // promised content.
  std::map<uint64_t, OpenVerification> open = std::move(open_verifications_);
  open_verifications_.clear();
  for (auto& [id, verification] : open) verification.done(verification.fallback);
}

void NetworkContextImpl::CreateURLLoaderFactoryWithHeaderClient(
    PendingReceiver<URLLoaderFactory> factory, URLLoaderFactoryParams params,
    PendingRemote<TrustedURLLoaderHeaderClient> header_client) {
  auto owned = std::make_unique<Factory>(this, std::move(params), std::move(header_client));
  owned->AddReceiver(std::move(factory));
  // The bind failed, so no disconnect would ever remove this factory; it is dropped here together
  // with its header client. The other creators follow the same rule.
  if (owned->empty()) return;
  Factory* raw = owned.get();
  factories_.emplace(raw, std::move(owned));
}

void NetworkContextImpl::CreateURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                                                URLLoaderFactoryParams params) {
  auto owned = std::make_unique<Factory>(this, std::move(params));
  owned->AddReceiver(std::move(factory));
  if (owned->empty()) return;
  Factory* raw = owned.get();
  factories_.emplace(raw, std::move(owned));
}

// Destroys the factory, so a caller inside it must not touch its own members afterwards.
void NetworkContextImpl::FactoryDone(Factory* factory) { factories_.erase(factory); }

void NetworkContextImpl::CreateDirectURLLoaderFactory(
    PendingReceiver<URLLoaderFactory> factory, URLLoaderFactoryParams params,
    PendingRemote<URLLoaderFactory> through_browser) {
  auto owned = std::make_unique<Factory>(this, std::move(params));
  owned->AddReceiver(std::move(factory));
  if (owned->empty()) return;
  // From here on the factory counts as a renderer's own. It still loads directly until
  // RouteDirectLoadsThroughBrowser is called.
  owned->SetThroughBrowser(std::move(through_browser));
  Factory* raw = owned.get();
  factories_.emplace(raw, std::move(owned));
}

// Reaches the factories that exist at the time of the call; those without a browser pipe are left
// as they were.
void NetworkContextImpl::RouteDirectLoadsThroughBrowser() {
  for (auto& [raw, factory] : factories_) factory->RouteThroughBrowser();
}

// Handles the waiting messages inside the caller's own call, so any method of this context may run
// before it returns. Callers have to read again whatever state they depend on, as the factory does
// with routed_.
void NetworkContextImpl::ReceivePendingMessages() {
  if (ipc::Endpoint* endpoint = receiver_.endpoint()) endpoint->ReceiveAvailableNow();
}

void NetworkContextImpl::StartLoader(const URLLoaderFactoryParams& params,
                                     ResourceRequest request, PendingReceiver<URLLoader> loader,
                                     PendingRemote<URLLoaderClient> client, uint32_t options,
                                     HttpLoader::FactoryHeaderClient header_client,
                                     int32_t request_id) {
  // Settings sent on the context's pipe before this load was sent on its
  // factory's are in force for it: the browser writes both from one
  // thread, so whatever the context's pipe holds now came first. (A close
  // read here is handled from a posted task, so the context outlives the
  // call.)
  if (ipc::Endpoint* endpoint = receiver_.endpoint()) endpoint->ReceiveAvailableNow();
  auto owned = std::make_unique<HttpLoader>(this, params, std::move(request), std::move(loader),
                                            std::move(client), options);
  if (header_client) {
    // Each load gets its own header client pipe. The factory's client receives one end with the
    // request id, which tells it which load the pipe belongs to; the loader keeps the other end
    // and a share of the factory's client.
    auto [remote, receiver] = ipc::CreateInterfacePipe<TrustedHeaderClient>();
    if (remote) {
      (*header_client)->OnLoaderCreated(request_id, std::move(receiver));
      owned->SetHeaderClient(std::move(remote), std::move(header_client));
    }
  }
  HttpLoader* raw = owned.get();
  // Registered before Start, so that AbortAll and the erase posted by LoaderDone can find the
  // loader however early it ends.
  loaders_.emplace(raw, std::move(owned));
  raw->Start();
}

void NetworkContextImpl::LoaderDone(HttpLoader* loader) {
  // Posted because the loader calls this from its own code, and erasing the entry destroys it.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](std::weak_ptr<bool> alive, NetworkContextImpl* self, HttpLoader* loader) {
        if (!alive.expired()) self->loaders_.erase(loader);
      },
      std::weak_ptr<bool>(alive_), this, loader));
}

void NetworkContextImpl::ResolveHost(std::string host, uint16_t port,
                                     std::optional<ResolveHostParameters> parameters,
                                     PendingRemote<ResolveHostClient> pending) {
  // Shared with the callback so that the pipe stays open until the answer is sent. The callback
  // captures nothing of the context itself.
  auto client = std::make_shared<ipc::Remote<ResolveHostClient>>(std::move(pending));
  if (!client->is_bound()) return;
  // The cache is used unless the caller forbids it; missing parameters mean it is allowed.
  const bool allow_cache =
      !parameters || parameters->cache_usage != ResolveCacheUsage::kDisallowed;
  const DnsQueryType query = parameters ? parameters->dns_query_type : DnsQueryType::kUnspecified;
  resolver_->Resolve(std::move(host), allow_cache,
                     [client, port, query](int error, std::vector<IPAddress> addresses) {
                       if (!client->is_connected()) return;
                       if (error != OK) {
                         (*client)->OnComplete(error, error, std::nullopt);
                         return;
                       }
                       std::vector<IPEndPoint> endpoints;
                       for (IPAddress& address : addresses) {
                         // The query type is not passed to the resolver but applied to its answer.
                         // For a host with one IPv4 and one IPv6 address, kA with port 443 gives a
                         // single endpoint, and kUnspecified gives both.
                         if (query == DnsQueryType::kA && !address.IsIPv4()) continue;
                         if (query == DnsQueryType::kAAAA && !address.IsIPv6()) continue;
                         endpoints.emplace_back(std::move(address), port);
                       }
                       // A host that resolved but has no address of the wanted family is reported
                       // as not resolved, so an OK always carries at least one endpoint.
                       if (endpoints.empty()) {
                         (*client)->OnComplete(ERR_NAME_NOT_RESOLVED, ERR_NAME_NOT_RESOLVED,
                                               std::nullopt);
                         return;
                       }
                       (*client)->OnComplete(OK, OK, std::move(endpoints));
                     });
}

// One granted resolver: answers through the context while its pipe is
// open, then goes.
class NetworkContextImpl::ResolverBinding : public NetworkHostResolver {
 public:
  ResolverBinding(NetworkContextImpl* context) : context_(context) {}
  bool Bind(PendingReceiver<NetworkHostResolver> pending) {
    if (!receiver_.Bind(std::move(pending))) return false;
    receiver_.set_disconnect_handler(base::BindOnce(
        [](std::weak_ptr<bool> alive, NetworkContextImpl* context, ResolverBinding* self) {
          // Not from inside the pipe's own handler.
          base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
              [](std::weak_ptr<bool> alive, NetworkContextImpl* context, ResolverBinding* self) {
                // The token is the context's, as the context owns the map. The binding's pointer
                // serves only as a key, so it does no harm if the binding is already gone.
                if (!alive.expired()) context->resolvers_.erase(self);
              },
              alive, base::Unretained(context), base::Unretained(self)));
        },
        std::weak_ptr<bool>(context_->alive_), base::Unretained(context_), base::Unretained(this)));
    return true;
  }
  void ResolveHost(std::string host, uint16_t port,
                   std::optional<ResolveHostParameters> parameters,
                   PendingRemote<ResolveHostClient> client) override {
    context_->ResolveHost(std::move(host), port, parameters, std::move(client));
  }

 private:
  NetworkContextImpl* const context_;
  ipc::Receiver<NetworkHostResolver> receiver_{this};
};

void NetworkContextImpl::CreateHostResolver(PendingReceiver<NetworkHostResolver> resolver) {
  auto owned = std::make_unique<ResolverBinding>(this);
  // A binding without a pipe would never be disconnected and so never removed, hence it is not
  // stored.
  if (!owned->Bind(std::move(resolver))) return;
  ResolverBinding* raw = owned.get();
  resolvers_.emplace(raw, std::move(owned));
}

void NetworkContextImpl::SetNetworkObserver(PendingRemote<NetworkObserver> observer) {
  observer_.reset();
  observer_.Bind(std::move(observer));
}

// Returns a copy, so the result stays usable when the cache is cleared. The key is matched
// exactly, so callers have to build it the same way here and in StoreAuth.
std::optional<AuthCredentials> NetworkContextImpl::LookUpAuth(const std::string& key) {
  auto it = auth_cache_.find(key);
  if (it == auth_cache_.end()) return std::nullopt;
  return it->second;
}

void NetworkContextImpl::StoreAuth(const std::string& key, const AuthCredentials& credentials) {
  auth_cache_[key] = credentials;
}

void NetworkContextImpl::AskForAuth(int32_t process_id, uint64_t request_id,
                                    const AuthChallengeInfo& info,
                                    std::function<void(std::optional<AuthCredentials>)> done) {
  // Without an observer the answer is no credentials, given at once, so the load is not left
  // waiting for a login nobody can supply.
  if (!observer_.is_connected()) return done(std::nullopt);
  observer_->OnAuthRequired(
      process_id, request_id, info,
      base::BindOnce([](std::function<void(std::optional<AuthCredentials>)> done,
                        std::optional<AuthCredentials> credentials) { done(std::move(credentials)); },
                     std::move(done)));
}

void NetworkContextImpl::LookUpProxyForURL(base::Url url,
                                           PendingRemote<ProxyLookupClient> pending) {
  auto client = std::make_shared<ipc::Remote<ProxyLookupClient>>(std::move(pending));
  if (!client->is_bound()) return;
  proxy_decider_->Resolve(url, [client](int error, std::vector<ProxyChoice> choices) {
    if (!client->is_connected()) return;
    if (error != OK) {
      (*client)->OnProxyLookupComplete(error, std::nullopt);
      return;
    }
    // Joins the choices in order into a list in the PAC style: a proxy on port 80 followed by a
    // direct choice gives "PROXY host:80;DIRECT". No choices at all is reported as "DIRECT".
    std::string list;
    for (const ProxyChoice& choice : choices) {
      if (!list.empty()) list += ";";
      list += choice.ToPacString();
    }
    (*client)->OnProxyLookupComplete(OK, list.empty() ? std::string("DIRECT") : list);
  });
}

void NetworkContextImpl::PreconnectSockets(uint32_t num_streams, base::Url url, bool) {
  if (!url.is_valid() || (!url.SchemeIs("http") && !url.SchemeIs("https")) || num_streams == 0)
    return;
  // Scheme and host are lowered so that letter case does not split one host over two groups. A URL
  // without a port gets 443 for https and 80 for http.
  PoolKey key{base::ToLowerASCII(url.scheme()), base::ToLowerASCII(url.host()),
              static_cast<uint16_t>(url.port().empty() ? (url.SchemeIs("https") ? 443 : 80)
                                                       : std::stoi(url.port())),
              ""};
  // The minimum is taken while the count is still unsigned; a huge num_streams converted to int
  // first could turn negative. A request for 1000 sockets is cut to kMaxSocketsPerGroup.
  pool_->Preconnect(key, static_cast<int>(std::min<uint32_t>(num_streams,
                                                             ConnectionPool::kMaxSocketsPerGroup)));
}

void NetworkContextImpl::CloseAllConnections(DoneCallback callback) {
  pool_->CloseIdleConnections();
  std::move(callback).Run();
}

void NetworkContextImpl::ClearHostCache(DoneCallback callback) {
  resolver_->ClearCache();
  std::move(callback).Run();
}

void NetworkContextImpl::GetConnectionCount(CountCallback callback) {
  std::move(callback).Run(pool_->SocketCount());
}

// Returns a blocking lookup for the script's thread. It must not be called on the runner's own
// thread: the posted task could not run there while the caller waits, and each lookup would time
// out with an empty list.
std::function<std::vector<std::string>(std::string_view)> NetworkContextImpl::MakeScriptResolver() {
  // The script's thread waits, for a bounded time, on the context's own
  // resolver (its rules and cache) on the service's thread.
  std::weak_ptr<bool> alive = alive_;
  std::shared_ptr<base::SequencedTaskRunner> runner = base::SequencedTaskRunner::GetCurrentDefault();
  return [alive, runner, this](std::string_view host) -> std::vector<std::string> {
    // The promise is shared because the waiting side may give up first; a late answer then still
    // has somewhere to go and is simply not read.
    auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
    std::future<std::vector<std::string>> future = answer->get_future();
    runner->PostTask(base::BindOnce(
        [](std::weak_ptr<bool> alive, NetworkContextImpl* self, std::string host,
           std::shared_ptr<std::promise<std::vector<std::string>>> answer) {
          // An empty answer is set even when the context is gone, so the script's thread wakes at
          // once and does not sit out the timeout.
          if (alive.expired()) return answer->set_value({});
          self->resolver_->Resolve(std::move(host), true,
                                   [answer](int error, std::vector<IPAddress> addresses) {
                                     std::vector<std::string> out;
                                     // A failed lookup gives an empty list, which the script's
                                     // side cannot tell from a timeout.
                                     if (error == OK)
                                       for (const IPAddress& a : addresses) out.push_back(a.ToString());
                                     answer->set_value(std::move(out));
                                   });
        },
        alive, this, std::string(host), answer));
    // After two seconds the script gets an empty list and goes on, so a slow lookup cannot hold
    // its thread for good.
    if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return {};
    return future.get();
  };
}

void NetworkContextImpl::SendPreflight(ResourceRequest request,
                                       CorsStageWithPreflight::PreflightDone done) {
  SendPreflight(std::move(request), {}, std::move(done));
}

void NetworkContextImpl::SendPreflight(ResourceRequest request,
                                       PendingRemote<TrustedHeaderClient> header_client,
                                       CorsStageWithPreflight::PreflightDone done) {
  // There is no sender when a policy module supplies the CORS stage. The preflight then fails with
  // no head, and done is still called.
  if (!preflight_sender_) return done(ERR_FAILED, nullptr);
  preflight_sender_->Fetch(std::move(request),
                           [done = std::move(done)](int error,
                                                    std::shared_ptr<HttpResponseHeaders> head,
                                                    std::string) { done(error, std::move(head)); },
                           std::move(header_client));
}

void NetworkContextImpl::ForceReloadProxyConfig(DoneCallback callback) {
  proxy_decider_->Reload();
  std::move(callback).Run();
}

void NetworkContextImpl::SetNetworkConditions(base::UnguessableToken id,
                                              NetworkConditionsParams conditions) {
  // Null when a policy module does the emulation, and the conditions are then ignored.
  if (session_emulation_) session_emulation_->Set(id, conditions);
}

void NetworkContextImpl::ComputeHttpCacheSize(SizeCallback callback) {
  // A context without a cache reports a size of 0.
  std::move(callback).Run(cache_ ? cache_->SizeBytes() : 0);
}

void NetworkContextImpl::ClearHttpCache(DoneCallback callback) {
  if (cache_) cache_->Clear();
  std::move(callback).Run();
}

void NetworkContextImpl::ClearHttpAuthCache(DoneCallback callback) {
  // The credentials logins answered with; idle sockets go too: a server
  // may tie a login to its connection.
  auth_cache_.clear();
  pool_->CloseIdleConnections();
  std::move(callback).Run();
}

void NetworkContextImpl::OnSslConfigUpdated(SslConfig config) { pool_->SetSslConfig(config); }

void NetworkContextImpl::OnProxyConfigUpdated(ProxyConfig config) {
  // The new settings go in before the idle sockets are closed, so connections opened from now on
  // follow them and a later load does not pick up a socket opened under the old ones.
  proxy_decider_->SetConfig(config);
  pool_->CloseIdleConnections();
}

}  // namespace platform::net::service
