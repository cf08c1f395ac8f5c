// Sockets of one network context: plain TCP or TLS transports, made by
// connect jobs (resolve, connect, TLS handshake, certificate checks) and
// kept alive between requests in groups of at most six per (scheme, host,
// port, proxy).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <memory>
#include <string>
#include <vector>
#include <tuple>

#include "platform/net/network_context_params.h"
#include "platform/net/network_interfaces.h"

typedef struct x509_store_st X509_STORE;
typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace platform::net::service {

class HostResolver;

using ErrorCode = boost::system::error_code;
using IoHandler = std::function<void(const ErrorCode&, size_t)>;

// A byte stream to a server, plain or TLS.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void ReadSome(boost::asio::mutable_buffer buffer, IoHandler handler) = 0;
  // Writes all of `buffer` (or fails).
  virtual void Write(boost::asio::const_buffer buffer, IoHandler handler) = 0;
  // Cancels pending operations; their handlers see operation_aborted.
  virtual void Cancel() = 0;
  virtual boost::asio::ip::tcp::socket& socket() = 0;
};

struct PoolKey {
  std::string scheme;
  std::string host;
  uint16_t port = 0;
  // "" for direct.
  std::string proxy;
  friend auto operator<=>(const PoolKey&, const PoolKey&) = default;
};

struct Connection {
  PoolKey key;
  std::unique_ptr<Transport> transport;
  IPEndPoint remote;
  // It has served a request before: a failure before the first byte of a
  // response may just be the server having closed it meanwhile.
  bool reused = false;
  uint64_t id = 0;
  // The pool's verifier generation its handshake was checked under: one
  // checked under another verifier is never reused.
  uint64_t verifier_generation = 0;
};

// Asked about every server certificate once the service's own checks ran
// (`default_result`: what they found); answers the final result.
using CertificateVerifier =
    std::function<void(CertVerifyRequest request, std::function<void(int result)> done)>;

// Certificates the application accepted for a host despite one error
// (host, leaf DER, error): a later handshake presenting the same leaf for
// that host with that same error passes the service's own checks.
using AllowedCertificates = std::set<std::tuple<std::string, std::string, int>>;

// Which client identity goes to a server asking for one, per host and
// port: an index into the trust store's identities, -1 for none. Asked of
// the context's observer once, naming the page (0: none) whose load made
// the handshake that asked; kept. Shared by a pool and its jobs.
class ClientCertificateChoices {
 public:
  using Ask = std::function<void(uint64_t page_id, std::string host, uint16_t port,
                                 std::vector<std::string> ders,
                                 std::function<void(int index)> done)>;
  void set_ask(Ask ask) { ask_ = std::move(ask); }
  // The choice made for (host, port), if any.
  std::optional<int> Find(const std::string& host, uint16_t port) const;
  // Asks (or, with nobody to ask, chooses none); `done` once chosen.
  void Choose(uint64_t page_id, const std::string& host, uint16_t port,
              std::vector<std::string> ders, std::function<void()> done);

 private:
  Ask ask_;
  std::map<std::pair<std::string, uint16_t>, int> choices_;
  // Jobs waiting for a question already asked.
  std::map<std::pair<std::string, uint16_t>, std::vector<std::function<void()>>> waiting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The service's trust: the system's default paths plus roots added by the
// test hooks. One per service, shared by its contexts.
class TrustStore {
 public:
  TrustStore();
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;
  // False when `pem` holds no certificate.
  bool AddRootPem(const std::string& pem);
  // The system's roots are read on the first use: reading them costs tens
  // of milliseconds on the service's one thread, which a session that
  // makes no TLS connection (or not yet) should not wait behind.
  X509_STORE* store();
  // A root added here rather than one of the system's.
  bool IsAddedRoot(const std::string& der) const;

  // Client identities the service may offer (a test adds them: there is
  // no system store). False, nothing added, unless `certificate_pem` holds
  // a certificate (its chain after it) and `key_pem` its private key.
  struct ClientIdentity {
    std::vector<X509*> chain;  // leaf first; owned
    EVP_PKEY* key = nullptr;   // owned
    std::string der;           // the leaf's
  };
  bool AddClientIdentity(const std::string& certificate_pem, const std::string& key_pem);
  const std::vector<ClientIdentity>& client_identities() const { return identities_; }

 private:
  X509_STORE* store_;
  bool system_roots_read_ = false;
  std::vector<std::string> added_roots_;
  std::vector<ClientIdentity> identities_;
};

class ConnectionPool {
 public:
  static constexpr int kMaxSocketsPerGroup = 6;
  using Callback = std::function<void(int error, std::unique_ptr<Connection> connection)>;

  ConnectionPool(boost::asio::io_context& io, HostResolver* resolver,
                 std::shared_ptr<TrustStore> trust);
  ~ConnectionPool();

  void SetSslConfig(const SslConfig& config);
  // Idle sockets, and busy ones once released, are closed: they were
  // checked under the verifier before.
  void SetCertificateVerifier(CertificateVerifier verifier);
  // See AllowedCertificates; idle sockets are kept (they passed before).
  void AllowCertificate(const std::string& host, const std::string& der, int error);
  // The server's chain (DER, leaf first) of the last handshake to `key`
  // that failed the certificate checks; empty when none did.
  std::vector<std::string> RejectedChain(const PoolKey& key) const;
  // The Proxy-Authenticate values of the last 407 a CONNECT for `key` got.
  std::vector<std::string> TunnelAuthChallenges(const PoolKey& key) const;
  ClientCertificateChoices* client_certificate_choices() { return client_choices_.get(); }

  // A connection for `key`: an idle one (unless `fresh`), else a new one
  // while the group has fewer than six, else the next one released. The
  // callback runs later; returns an id for CancelRequest.
  // `tunnel_authorization`: the Proxy-Authorization value a new tunnel's
  // CONNECT carries (none when empty). A proxy answering a CONNECT with 407
  // fails the connection with ERR_PROXY_AUTH_REQUESTED; its challenges are
  // then TunnelAuthChallenges(key). `page_id`: the page whose load asks
  // (0: none), named if a new socket's handshake asks for a client
  // certificate. A request waiting for a connection goes before those of a
  // lower `priority`; with `ignore_limits` it does not wait for the
  // group's limit.
  uint64_t RequestConnection(const PoolKey& key, bool fresh, Callback callback,
                             std::string tunnel_authorization = {}, uint64_t page_id = 0,
                             int priority = 0, bool ignore_limits = false);
  void CancelRequest(uint64_t request_id);
  // A connection back from its request: kept idle when `reusable`.
  void ReleaseConnection(std::unique_ptr<Connection> connection, bool reusable);
  // Up to `count` idle sockets to `key`, within the group limit.
  void Preconnect(const PoolKey& key, int count);
  void CloseIdleConnections();
  // Open sockets: idle, busy and connecting.
  uint32_t SocketCount() const;

 private:
  struct Waiter {
    uint64_t id;
    Callback callback;
    std::string tunnel_authorization;
    uint64_t page_id = 0;
    int priority = 0;
  };
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::shared_ptr<uint8_t> probe;
  };
  struct Group {
    std::list<Idle> idle;
    std::deque<Waiter> waiters;
    // Busy plus connecting.
    int active = 0;
  };
  class ConnectJob;

  void StartConnect(const PoolKey& key, uint64_t request_id, Callback callback,
                    std::string tunnel_authorization, uint64_t page_id);
  void OnConnected(PoolKey key, uint64_t request_id, int error,
                   std::unique_ptr<Connection> connection);
  void AddIdle(std::unique_ptr<Connection> connection);
  void NoteRejectedChain(const PoolKey& key, uint64_t job_id, int error);
  void NoteTunnelChallenges(const PoolKey& key, uint64_t job_id, int error);
  void OnIdleClosed(const PoolKey& key, uint64_t connection_id);
  void ServeWaiters(const PoolKey& key);
  void Post(std::function<void()> task);

  boost::asio::io_context& io_;
  HostResolver* const resolver_;
  std::shared_ptr<TrustStore> trust_;
  SslConfig ssl_config_;
  std::unique_ptr<boost::asio::ssl::context> ssl_context_;
  CertificateVerifier verifier_;
  uint64_t verifier_generation_ = 0;
  std::shared_ptr<AllowedCertificates> allowed_ = std::make_shared<AllowedCertificates>();
  std::map<PoolKey, std::vector<std::string>> rejected_chains_;
  std::map<PoolKey, std::vector<std::string>> tunnel_challenges_;
  std::shared_ptr<ClientCertificateChoices> client_choices_ =
      std::make_shared<ClientCertificateChoices>();
  std::map<PoolKey, Group> groups_;
  // Requests whose connect job is running: the job's socket goes to them.
  std::map<uint64_t, Callback> connecting_;
  std::map<uint64_t, std::shared_ptr<ConnectJob>> jobs_;
  uint64_t next_id_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::net::service
