/*
 * Hands out sockets to hosts, grouped by PoolKey, and makes new ones through optional proxies,
 * tunnels and TLS. A request takes an idle socket, starts a ConnectJob or waits in its group by
 * priority; the caller gives the socket back with ReleaseConnection, which serves the next waiter.
 * A job resolves, connects, tunnels, shakes hands and then checks the certificate itself, because
 * the handshake does not. Group counters hold the limit, so each path that takes a slot must give
 * it back. Callbacks are posted to the io_context, and a shared alive flag silences them once the
 * pool is gone.
 */
#include "platform/net/service/net_log.h"
#include "platform/net/service/connection_pool.h"

#include <algorithm>
#include <type_traits>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <cstdlib>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/host_resolver.h"

namespace platform::net::service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Covers a job as a whole, not a single step: name lookup, all the addresses tried, the tunnel,
// the handshakes, and the waits for the application's verifier and for a client certificate choice
// share these 30 seconds.
constexpr std::chrono::seconds kConnectTimeout{30};

// Every operation holds its transport: a transport dropped with an
// operation pending lives until that operation's handler has run.
class TcpTransport : public Transport, public std::enable_shared_from_this<TcpTransport> {
 public:
  explicit TcpTransport(tcp::socket socket) : socket_(std::move(socket)) {}
  // May deliver fewer bytes than the buffer holds. The buffer is not copied, so the caller must
  // keep its memory alive until the handler has run.
  void ReadSome(asio::mutable_buffer buffer, IoHandler handler) override {
    socket_.async_read_some(buffer, [self = shared_from_this(), handler = std::move(handler)](
                                        const ErrorCode& e, size_t n) { handler(e, n); });
  }
  // Unlike ReadSome this goes on until the whole buffer is written or an error occurs, so the
  // handler's count falls short of the buffer's size only together with an error.
  void Write(asio::const_buffer buffer, IoHandler handler) override {
    asio::async_write(socket_, buffer,
                      [self = shared_from_this(), handler = std::move(handler)](
                          const ErrorCode& e, size_t n) { handler(e, n); });
  }
  // Pending operations end with operation_aborted and the socket stays open. That lets the pool
  // stop the read on an idle socket and then hand the same socket to a request.
  void Cancel() override {
    ErrorCode ignored;
    socket_.cancel(ignored);
  }
  tcp::socket& socket() override { return socket_; }

 private:
  tcp::socket socket_;
};

// TLS over `Lower`: a plain socket (TLS to an origin or a proxy), or a
// TLS stream to a proxy whose records carry the origin's (a tunnel
// through an https proxy).
template <class Lower>
class TlsOver : public Transport, public std::enable_shared_from_this<TlsOver<Lower>> {
 public:
  TlsOver(Lower lower, asio::ssl::context& context) : stream_(std::move(lower), context) {}
  void ReadSome(asio::mutable_buffer buffer, IoHandler handler) override {
    stream_.async_read_some(buffer, [self = this->shared_from_this(), handler = std::move(handler)](
                                        const ErrorCode& e, size_t n) { handler(e, n); });
  }
  void Write(asio::const_buffer buffer, IoHandler handler) override {
    asio::async_write(stream_, buffer,
                      [self = this->shared_from_this(), handler = std::move(handler)](
                          const ErrorCode& e, size_t n) { handler(e, n); });
  }
  void Cancel() override {
    ErrorCode ignored;
    // Cancelled at the TCP socket at the bottom, since the TLS layers do their waiting there.
    socket().cancel(ignored);
  }
  tcp::socket& socket() override {
    // With a plain socket below, one step down reaches TCP; with TLS inside TLS there are two
    // streams to pass. The choice is made at compile time because the other branch would not
    // compile for the given Lower.
    if constexpr (std::is_same_v<Lower, tcp::socket>) {
      return stream_.next_layer();
    } else {
      return stream_.next_layer().next_layer();
    }
  }
  asio::ssl::stream<Lower>& stream() { return stream_; }

 private:
  asio::ssl::stream<Lower> stream_;
};

using TlsTransport = TlsOver<tcp::socket>;
using TlsInTlsTransport = TlsOver<asio::ssl::stream<tcp::socket>>;

IPEndPoint ToEndpoint(const tcp::endpoint& e) {
  std::vector<uint8_t> bytes;
  if (e.address().is_v4()) {
    auto b = e.address().to_v4().to_bytes();
    bytes.assign(b.begin(), b.end());
  } else {
    auto b = e.address().to_v6().to_bytes();
    bytes.assign(b.begin(), b.end());
  }
  return IPEndPoint(IPAddress(std::move(bytes)), e.port());
}

// The address must hold 4 or 16 bytes: whatever is not IPv4 is copied into a 16-byte array, and
// std::copy does not check the length.
asio::ip::address ToAsio(const IPAddress& address) {
  if (address.IsIPv4()) {
    asio::ip::address_v4::bytes_type b;
    std::copy(address.bytes().begin(), address.bytes().end(), b.begin());
    return asio::ip::address_v4(b);
  }
  asio::ip::address_v6::bytes_type b;
  std::copy(address.bytes().begin(), address.bytes().end(), b.begin());
  return asio::ip::address_v6(b);
}

// Gives the result of one address. TryNext carries it along, so the error of the last address
// tried becomes the job's when no other address is left and no proxy is involved.
int ConnectError(const ErrorCode& error) {
  if (error == asio::error::connection_refused) return ERR_CONNECTION_REFUSED;
  if (error == asio::error::timed_out) return ERR_CONNECTION_TIMED_OUT;
  if (error == asio::error::network_unreachable || error == asio::error::host_unreachable)
    return ERR_ADDRESS_UNREACHABLE;
  if (error == asio::error::connection_reset) return ERR_CONNECTION_RESET;
  if (error == asio::error::operation_aborted) return ERR_ABORTED;
  return ERR_CONNECTION_FAILED;
}

// What a failed handshake means: the two sides share no version or suite,
// or something else went wrong in the protocol.
int HandshakeError(const ErrorCode& error) {
  if (error.category() == asio::error::get_ssl_category()) {
    // OpenSSL packs library and reason into one number; the cases below are bare reasons, so the
    // reason has to be taken out before comparing.
    switch (ERR_GET_REASON(static_cast<unsigned long>(error.value()))) {
      case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
      case SSL_R_UNSUPPORTED_PROTOCOL:
      case SSL_R_NO_PROTOCOLS_AVAILABLE:
      case SSL_R_WRONG_VERSION_NUMBER:
      case SSL_R_VERSION_TOO_LOW:
      case SSL_R_VERSION_TOO_HIGH:
      case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
      case SSL_R_NO_SHARED_CIPHER:
      case SSL_R_NO_CIPHERS_AVAILABLE:
      case SSL_R_NO_CIPHER_MATCH:
        return ERR_SSL_VERSION_OR_CIPHER_MISMATCH;
      default:
        break;
    }
  }
  // A server that hangs up in the middle of the handshake shows up either as a plain end of file
  // or as a TLS stream cut short; both count as a closed connection.
  if (error == asio::error::eof || error == asio::ssl::error::stream_truncated)
    return ERR_CONNECTION_CLOSED;
  if (error == asio::error::connection_reset) return ERR_CONNECTION_RESET;
  return ERR_SSL_PROTOCOL_ERROR;
}

// Sorts OpenSSL's results into a few network errors. The grouping also decides how wide an
// exception made with AllowCertificate is: an expired certificate and one not yet valid both give
// ERR_CERT_DATE_INVALID, so an exception for one holds for the other.
int CertificateError(int x509_error) {
  switch (x509_error) {
    case X509_V_OK:
      return OK;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return ERR_CERT_DATE_INVALID;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return ERR_CERT_AUTHORITY_INVALID;
    default:
      return ERR_CERT_INVALID;
  }
}

// The service's own verdict on the server's chain for `host`.
// `validated`, when given, receives the chain the checks built (leaf
// first), also when only the name check fails.
int VerifyChain(SSL* ssl, X509_STORE* store, const std::string& host,
                std::vector<std::string>* validated = nullptr) {
  // The leaf and the chain are borrowed from the SSL object and must not be freed here; the store
  // context created below is ours and is.
  X509* leaf = SSL_get0_peer_certificate(ssl);
  if (!leaf) return ERR_CERT_INVALID;
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  if (!ctx) return ERR_CERT_INVALID;
  int result = ERR_CERT_INVALID;
  if (X509_STORE_CTX_init(ctx, store, leaf, chain) == 1) {
    // Selects the checks for a server certificate, so a certificate whose extensions restrict it
    // to other uses fails even when its chain is good.
    X509_STORE_CTX_set_default(ctx, "ssl_server");
    if (X509_verify_cert(ctx) == 1) {
      result = OK;
      STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(ctx);
      // i2d_X509 allocates the buffer when given a null pointer, hence the copy into a string and
      // the OPENSSL_free on each round. The loop does not run at all without `validated`.
      for (int i = 0; validated && built && i < sk_X509_num(built); ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(built, i), &der);
        if (length > 0) validated->emplace_back(reinterpret_cast<char*>(der), static_cast<size_t>(length));
        OPENSSL_free(der);
      }
    } else {
      result = CertificateError(X509_STORE_CTX_get_error(ctx));
    }
  }
  X509_STORE_CTX_free(ctx);
  if (result != OK) return result;
  // The name the URL asked for must be one the certificate names.
  const bool is_ip = IPAddress::FromString(host).has_value();
  // Addresses are compared with the certificate's IP entries and names with its host names. Both
  // functions return negative numbers for internal errors, so a plain truth test would take an
  // error for a match.
  const int matched = is_ip ? X509_check_ip_asc(leaf, host.c_str(), 0)
                            : X509_check_host(leaf, host.data(), host.size(), 0, nullptr);
  return matched == 1 ? OK : ERR_CERT_COMMON_NAME_INVALID;
}

// The chain as the server sent it, leaf first. It can differ from the one VerifyChain builds: it
// may lack the root or carry certificates that were of no use.
std::vector<std::string> DerChain(SSL* ssl) {
  std::vector<std::string> out;
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
  if (!chain) return out;
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(sk_X509_value(chain, i), &der);
    if (length > 0) out.emplace_back(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
  }
  return out;
}

// The settled answer of the application's verifier: 0 accepts, a known
// error refuses with itself; anything else refuses with what the service
// found (or -2 when it found nothing wrong).
int SettleVerifierAnswer(int answer, int default_result) {
  // Acceptance wins over the service's own finding: answer 0 with ERR_CERT_DATE_INVALID found
  // gives OK. A positive answer such as 5 never accepts; with nothing found it becomes ERR_FAILED.
  if (answer == OK) return OK;
  if (answer < 0 && IsKnownError(answer)) return answer;
  return default_result != OK ? default_result : ERR_FAILED;
}

}  // namespace

// ---- TrustStore -------------------------------------------------------------------

TrustStore::TrustStore() : store_(X509_STORE_new()) { CHECK(store_); }

X509_STORE* TrustStore::store() {
  // The system's roots are read at the first use of the store, not in the constructor, so a trust
  // store that checks nothing never pays for them. The flag goes up before the call, so a failed
  // read is not tried again.
  if (!system_roots_read_) {
    system_roots_read_ = true;
    X509_STORE_set_default_paths(store_);
  }
  return store_;
}

// The identities hold raw OpenSSL pointers, and this is where those of the accepted ones are
// freed. Connections that used one have their own references, because OpenSSL counts them.
TrustStore::~TrustStore() {
  for (ClientIdentity& identity : identities_) {
    for (X509* x : identity.chain) X509_free(x);
    EVP_PKEY_free(identity.key);
  }
  X509_STORE_free(store_);
}

// Takes a PEM chain, leaf first, and the leaf's private key. Nothing is stored unless both parse
// and belong together; the position in identities_ is the index by which a choice names the
// identity later.
bool TrustStore::AddClientIdentity(const std::string& certificate_pem, const std::string& key_pem) {
  ClientIdentity identity;
  BIO* bio = BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size()));
  while (bio) {
    // Reads one certificate per round until nothing more parses. The end of the text and a
    // malformed block look the same here, so certificates in front of a bad block are kept.
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!x) break;
    identity.chain.push_back(x);
  }
  BIO_free(bio);
  bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  if (bio) identity.key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // The reading loop ends with a failed read, which leaves an entry in OpenSSL's per-thread error
  // queue. Left there, it could be taken for the error of a later TLS operation on this thread.
  ERR_clear_error();
  // The key must be the leaf's.
  const bool usable = !identity.chain.empty() && identity.key &&
                      X509_check_private_key(identity.chain.front(), identity.key) == 1;
  ERR_clear_error();
  if (usable) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(identity.chain.front(), &der);
    if (length > 0) identity.der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
  }
  // Until the push_back below the pointers belong to this function, so a refused identity is freed
  // here. A key that was never read is null, which EVP_PKEY_free accepts.
  if (!usable || identity.der.empty()) {
    for (X509* x : identity.chain) X509_free(x);
    EVP_PKEY_free(identity.key);
    return false;
  }
  identities_.push_back(std::move(identity));
  return true;
}

// ---- ClientCertificateChoices --------------------------------------------------------

std::optional<int> ClientCertificateChoices::Find(const std::string& host, uint16_t port) const {
  // Three outcomes: nothing means nobody has been asked yet, -1 means the answer was to send no
  // certificate, and 0 or more is an index into the client identities.
  auto it = choices_.find({host, port});
  if (it == choices_.end()) return std::nullopt;
  return it->second;
}

// Asks once per host and port, however many connections need the answer. The first caller starts
// the question, later ones just join the waiting list, and `done` runs when the choice is
// recorded; if it already is, `done` runs before this returns.
void ClientCertificateChoices::Choose(uint64_t page_id, const std::string& host, uint16_t port,
                                      std::vector<std::string> ders, std::function<void()> done) {
  const auto key = std::make_pair(host, port);
  if (choices_.count(key)) return done();
  std::vector<std::function<void()>>& waiting = waiting_[key];
  waiting.push_back(std::move(done));
  // A question for this host and port is already open; its answer will run this callback too.
  if (waiting.size() > 1) return;
  const int count = static_cast<int>(ders.size());
  // The answer may come long after the call, even after this object is gone; the weak pointer to
  // alive_ tells, and `this` is not touched then.
  auto settle = [this, alive = std::weak_ptr<bool>(alive_), key, count](int index) {
    if (alive.expired()) return;
    // An index outside the offered list is stored as -1: with 2 certificates, 1 is kept while 2
    // and -7 both become -1. It is stored before the callbacks run because the jobs look it up
    // again when they reconnect.
    choices_[key] = index >= 0 && index < count ? index : -1;
    // Moved out and erased before running, so that a callback which calls Choose again does not
    // change the list being walked.
    std::vector<std::function<void()>> ready = std::move(waiting_[key]);
    waiting_.erase(key);
    for (auto& run : ready) run();
  };
  // With nobody to ask, the answer is recorded as "no certificate", and the handshake is repeated
  // without one instead of waiting for ever.
  if (!ask_) return settle(-1);
  ask_(page_id, host, port, std::move(ders), std::move(settle));
}

// Adds the certificates found in `pem` as trusted roots and reports whether at least one went in;
// one that the store refuses does not stop those after it.
bool TrustStore::AddRootPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  bool added = false;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store_, cert) == 1) {
      added = true;
      unsigned char* der = nullptr;
      const int length = i2d_X509(cert, &der);
      // Remembered next to the store so that IsAddedRoot can tell roots added by the application
      // from those of the system.
      if (length > 0) added_roots_.emplace_back(reinterpret_cast<char*>(der), static_cast<size_t>(length));
      OPENSSL_free(der);
    }
    // The store took its own reference, so ours is dropped whether or not the certificate was
    // added.
    X509_free(cert);
  }
  ERR_clear_error();
  BIO_free(bio);
  return added;
}

bool TrustStore::IsAddedRoot(const std::string& der) const {
  // Compares whole DER encodings, so a different certificate with the same subject or key does not
  // match. OnHandshake asks this about the last certificate of the chain it built.
  return std::find(added_roots_.begin(), added_roots_.end(), der) != added_roots_.end();
}

// ---- ConnectJob -------------------------------------------------------------------

class ConnectionPool::ConnectJob : public std::enable_shared_from_this<ConnectJob> {
 public:
  using Done = std::function<void(int error, std::unique_ptr<Connection>)>;
  ConnectJob(asio::io_context& io, HostResolver* resolver, PoolKey key,
             asio::ssl::context* ssl_context, SslConfig ssl_config,
             std::shared_ptr<TrustStore> trust, CertificateVerifier verifier,
             std::shared_ptr<const AllowedCertificates> allowed,
             std::shared_ptr<ClientCertificateChoices> client_choices, uint64_t page_id,
             Done done)
      : io_(io), resolver_(resolver), key_(std::move(key)), ssl_context_(ssl_context),
        ssl_config_(std::move(ssl_config)), trust_(std::move(trust)),
        verifier_(std::move(verifier)), allowed_(std::move(allowed)),
        client_choices_(std::move(client_choices)), page_id_(page_id), done_(std::move(done)),
        timer_(io) {
    // "PROXY host:port" or "HTTPS host:port", as the pool names proxies.
    const size_t space = key_.proxy.find(' ');
    const size_t colon = key_.proxy.rfind(':');
    if (space != std::string::npos && colon != std::string::npos && colon > space) {
      proxy_tls_ = key_.proxy.compare(0, space, "HTTPS") == 0;
      proxy_host_ = key_.proxy.substr(space + 1, colon - space - 1);
      proxy_port_ = static_cast<uint16_t>(std::atoi(key_.proxy.c_str() + colon + 1));
      via_proxy_ = !proxy_host_.empty() && proxy_port_ != 0;
    }
    // Starts out as the origin's name; a job that talks TLS to its proxy switches it to the
    // proxy's for the first handshake and back for the one in the tunnel.
    tls_name_ = key_.host;
  }

  // See ConnectionPool::RejectedChain.
  std::vector<std::string> TakeRejectedChain() { return std::move(rejected_chain_); }
  // See ConnectionPool::TunnelAuthChallenges.
  std::vector<std::string> TakeTunnelChallenges() { return std::move(tunnel_challenges_); }
  // Must be called before Start, since the value goes into the CONNECT request. Empty means the
  // header is left out.
  void set_tunnel_authorization(std::string value) { tunnel_authorization_ = std::move(value); }

  void Start() {
    auto self = shared_from_this();
    net_log_ = NetLog::Get()->NewSource(NetLogSourceType::kSocket);
    NetLog::Get()->AddEntry(NetLogEventType::kSocketAlive, net_log_, NetLogPhase::kBegin,
                            [this](NetLogCaptureMode) {
                              base::Value::Dict params;
                              params.Set("host", key_.host);
                              params.Set("port", static_cast<int>(key_.port));
                              return params;
                            });
    timer_.expires_after(kConnectTimeout);
    // The handlers of a job hold it weakly; the pool's jobs_ entry is what keeps it alive. A
    // handler that runs after the entry is gone finds nothing and returns.
    timer_.async_wait([weak = weak_from_this()](const ErrorCode& error) {
      // Finish cancels the timer, which brings this handler here with an error set; that is not a
      // timeout.
      if (error) return;
      auto self = weak.lock();
      if (!self) return;
      // A verifier that never answers accepts nothing.
      if (self->verifying_) return self->Finish(self->own_result_ != OK ? self->own_result_ : ERR_FAILED);
      self->Finish(ERR_CONNECTION_TIMED_OUT);
    });
    // Through a proxy just the proxy's name is looked up; the origin's name travels to the proxy
    // as text and is never resolved here.
    resolver_->Resolve(via_proxy_ ? proxy_host_ : key_.host, true,
                       [weak = weak_from_this()](int error, std::vector<IPAddress> addresses) {
                         if (auto self = weak.lock()) self->OnResolved(error, std::move(addresses));
                       });
  }

  // Ends the job now (the pool is going).
  void Abort() { Finish(ERR_ABORTED); }

 private:
  void OnResolved(int error, std::vector<IPAddress> addresses) {
    if (error != OK) return Finish(error);
    addresses_ = std::move(addresses);
    // The error passed on is what the job ends with when the resolver succeeds with an empty list
    // and no proxy is used.
    TryNext(ERR_CONNECTION_FAILED);
  }

  // Tries the addresses one after another, in the resolver's order. With two addresses, a refused
  // first one leads back here with ERR_CONNECTION_REFUSED, and the second is tried; if that one
  // times out, the third call finds the list used up and ends the job with
  // ERR_CONNECTION_TIMED_OUT. Through a proxy the end is ERR_PROXY_CONNECTION_FAILED whatever the
  // last error was.
  void TryNext(int last_error) {
    if (next_address_ >= addresses_.size())
      return Finish(via_proxy_ ? ERR_PROXY_CONNECTION_FAILED : last_error);
    tcp::endpoint endpoint(ToAsio(addresses_[next_address_++]), via_proxy_ ? proxy_port_ : key_.port);
    NetLog::Get()->AddEntry(NetLogEventType::kTcpConnect, net_log_, NetLogPhase::kBegin,
                            [&](NetLogCaptureMode) {
                              base::Value::Dict params;
                              params.Set("address", ToEndpoint(endpoint).ToString());
                              return params;
                            });
    // A new socket for each attempt; assigning it destroys, and so closes, the one that failed
    // before.
    socket_ = std::make_unique<tcp::socket>(io_);
    socket_->async_connect(endpoint, [weak = weak_from_this(), endpoint](const ErrorCode& error) {
      auto self = weak.lock();
      if (!self || self->finished_) return;
      const int result = error ? ConnectError(error) : OK;
      NetLog::Get()->AddEntry(NetLogEventType::kTcpConnect, self->net_log_, NetLogPhase::kEnd,
                              [result](NetLogCaptureMode) {
                                base::Value::Dict params;
                                if (result != OK) params.Set("net_error", result);
                                return params;
                              });
      if (error) return self->TryNext(result);
      ErrorCode ignored;
      // Small writes go out at once instead of waiting to be merged. A failure to set this costs
      // speed, not correctness, so it is ignored.
      self->socket_->set_option(tcp::no_delay(true), ignored);
      self->remote_ = ToEndpoint(endpoint);
      // A WebSocket's groups ("ws", "wss") connect as http and https do,
      // except that a plain one goes through an HTTP proxy by a tunnel too.
      const bool https = self->key_.scheme == "https" || self->key_.scheme == "wss";
      // Four ways on through a proxy: ws over a plain proxy sends CONNECT at once; a TLS proxy
      // gets its handshake first, with the tunnel after it for https, wss and ws; https or wss
      // over a plain proxy sends CONNECT; plain http just uses the proxy's socket, without a
      // tunnel.
      if (self->via_proxy_) {
        if (self->key_.scheme == "ws" && !self->proxy_tls_) return self->SendConnect();
        if (self->proxy_tls_) {
          // TLS to the proxy itself first (its own certificate checked);
          // to a TLS origin (or a WebSocket), a tunnel inside it then.
          self->tls_name_ = self->proxy_host_;
          self->tunnel_after_tls_ = https || self->key_.scheme == "ws";
          return self->StartTls();
        }
        if (https) return self->SendConnect();
        return self->Succeed(std::make_shared<TcpTransport>(std::move(*self->socket_)));
      }
      if (https) return self->StartTls();
      self->Succeed(std::make_shared<TcpTransport>(std::move(*self->socket_)));
    });
  }

  // A tunnel through an HTTP proxy to the origin, then TLS to the origin
  // through it.
  void SendConnect() {
    // An IPv6 literal contains colons and needs brackets to keep them apart from the port: host
    // "::1" with port 443 becomes "[::1]:443".
    const std::string authority =
        (key_.host.find(':') != std::string::npos ? "[" + key_.host + "]" : key_.host) + ":" +
        std::to_string(key_.port);
    std::string text = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!tunnel_authorization_.empty())
      text += "Proxy-Authorization: " + tunnel_authorization_ + "\r\n";
    auto request = std::make_shared<std::string>(text + "\r\n");
    // The handler holds `request` because the write refers to its bytes without copying them; they
    // must outlive this function.
    auto written = [weak = weak_from_this(), request](const ErrorCode& error, size_t) {
      auto self = weak.lock();
      if (!self || self->finished_) return;
      if (error) return self->Finish(ERR_TUNNEL_CONNECTION_FAILED);
      self->ReadConnectAnswer();
    };
    // Over the proxy's TLS when it has it, else on the socket itself.
    if (tunnel_after_tls_) return tls_->Write(asio::buffer(*request), std::move(written));
    asio::async_write(*socket_, asio::buffer(*request), std::move(written));
  }

  // Reads the proxy's answer piece by piece into connect_answer_ and calls itself again until the
  // blank line that ends the headers is there. Then the job goes on to TLS, hands the tunnel over
  // as it is for ws, or fails.
  void ReadConnectAnswer() {
    constexpr size_t kMaxAnswer = 16 * 1024;
    auto buffer = std::make_shared<std::array<char, 1024>>();
    // The buffer lives in the handler for as long as the read may write to it.
    auto read = [weak = weak_from_this(), buffer](const ErrorCode& error, size_t n) {
      auto self = weak.lock();
      if (!self || self->finished_) return;
      if (error) return self->Finish(ERR_TUNNEL_CONNECTION_FAILED);
      self->connect_answer_.append(buffer->data(), n);
      const size_t end = self->connect_answer_.find("\r\n\r\n");
      if (end == std::string::npos) {
        // Bounds what a proxy that never ends its headers can make us store. The size is checked
        // after appending up to 1024 bytes, so slightly more than 16 KiB can be held.
        if (self->connect_answer_.size() > kMaxAnswer) return self->Finish(ERR_TUNNEL_CONNECTION_FAILED);
        return self->ReadConnectAnswer();
      }
      // "HTTP/1.x 2xx ..."; nothing may follow before our handshake.
      const std::string& answer = self->connect_answer_;
      // In "HTTP/1.1 407 ..." the first 7 characters are fixed, 7 is the minor version, 8 the
      // space and 9 to 11 the status. More than 12 characters are required first, so the fixed
      // positions exist.
      if (answer.size() > 12 && answer.compare(0, 7, "HTTP/1.") == 0 &&
          answer.compare(9, 3, "407") == 0) {
        // The proxy wants credentials: its challenges go to the request,
        // which may ask for a login and connect again with them.
        HttpResponseHeaders headers(std::string_view(answer).substr(0, end));
        std::string value;
        // One proxy may offer several schemes in separate headers, so all values are collected, in
        // the order received.
        for (size_t iter = 0; headers.EnumerateHeader(&iter, "Proxy-Authenticate", &value);)
          self->tunnel_challenges_.push_back(value);
        return self->Finish(ERR_PROXY_AUTH_REQUESTED);
      }
      // A 2xx answer has a '2' at position 9. The blank line takes 4 bytes, so end + 4 equals the
      // size when nothing follows it; extra bytes would belong to the tunnel's stream, and neither
      // the TLS stream nor the transport made next would ever see them.
      const bool ok = answer.size() > 12 && answer.compare(0, 7, "HTTP/1.") == 0 &&
                      answer[9] == '2' && end + 4 == answer.size();
      if (!ok) return self->Finish(ERR_TUNNEL_CONNECTION_FAILED);
      // A plain WebSocket runs in the tunnel as it is.
      if (self->key_.scheme == "ws") {
        if (self->tunnel_after_tls_) return self->Succeed(std::move(self->tls_));
        return self->Succeed(std::make_shared<TcpTransport>(std::move(*self->socket_)));
      }
      if (self->tunnel_after_tls_) return self->StartTlsInTunnel();
      self->StartTls();
    };
    if (tunnel_after_tls_) return tls_->ReadSome(asio::buffer(*buffer), std::move(read));
    socket_->async_read_some(asio::buffer(*buffer), std::move(read));
  }

  // TLS to the origin inside the proxy's: the proxy's stream becomes the
  // lower layer of the origin's.
  void StartTlsInTunnel() {
    // Cleared so that Verified, reached a second time after the inner handshake, finishes the job
    // instead of sending another CONNECT.
    tunnel_after_tls_ = false;
    // Back to the origin's name before PrepareTls and the certificate check, which both read it.
    tls_name_ = key_.host;
    // The proxy's established TLS stream is moved into the new transport, which owns it from here
    // on; what is left in tls_ is an empty shell and is dropped.
    inner_ = std::make_shared<TlsInTlsTransport>(std::move(tls_->stream()), *ssl_context_);
    tls_.reset();
    SSL* ssl = inner_->stream().native_handle();
    PrepareTls(ssl);
    inner_->stream().async_handshake(
        asio::ssl::stream_base::client, [weak = weak_from_this()](const ErrorCode& error) {
          auto self = weak.lock();
          if (!self || self->finished_) return;
          if (error) return self->Finish(HandshakeError(error));
          self->OnHandshake();
        });
  }

  // SNI for names (addresses are never sent as names), the session's
  // versions and suites.
  void PrepareTls(SSL* ssl) {
    if (!IPAddress::FromString(tls_name_)) SSL_set_tlsext_host_name(ssl, tls_name_.c_str());
    // Two versions are possible, so the settings come down to one question per bound: the minimum
    // is 1.3 if asked for and otherwise 1.2, the maximum is 1.2 if asked for and otherwise 1.3.
    SSL_set_min_proto_version(ssl, ssl_config_.version_min == kTlsVersion13 ? TLS1_3_VERSION
                                                                            : TLS1_2_VERSION);
    SSL_set_max_proto_version(ssl, ssl_config_.version_max == kTlsVersion12 ? TLS1_2_VERSION
                                                                            : TLS1_3_VERSION);
    ApplyDisabledSuites(ssl);
    SSL_set_cert_cb(ssl, &ConnectJob::OnCertificateRequest, this);
  }

  // Once the inner stream exists, it is the one being negotiated, so it takes precedence; before
  // that tls_ must be set. CurrentTls follows the same order.
  SSL* CurrentSsl() {
    return inner_ ? inner_->stream().native_handle() : tls_->stream().native_handle();
  }
  std::shared_ptr<Transport> CurrentTls() {
    if (inner_) return inner_;
    return tls_;
  }

  // Negotiates TLS on the TCP socket, with the proxy or with the origin, whichever tls_name_
  // names. For an origin behind a plain proxy the tunnel is already up when this runs.
  void StartTls() {
    NetLog::Get()->AddEntry(NetLogEventType::kSslConnect, net_log_, NetLogPhase::kBegin,
                            [this](NetLogCaptureMode) {
                              base::Value::Dict params;
                              params.Set("host", tls_name_);
                              return params;
                            });
    // The socket moves into the stream, so from here on it is reached, cancelled and closed
    // through tls_ and no longer through socket_.
    tls_ = std::make_shared<TlsTransport>(std::move(*socket_), *ssl_context_);
    PrepareTls(tls_->stream().native_handle());
    tls_->stream().async_handshake(
        asio::ssl::stream_base::client, [weak = weak_from_this()](const ErrorCode& error) {
          auto self = weak.lock();
          if (!self || self->finished_) return;
          const int result = error ? HandshakeError(error) : OK;
          SSL* ssl = self->tls_->stream().native_handle();
          NetLog::Get()->AddEntry(NetLogEventType::kSslConnect, self->net_log_, NetLogPhase::kEnd,
                                  [result, ssl](NetLogCaptureMode) {
                                    base::Value::Dict params;
                                    if (result != OK) {
                                      params.Set("net_error", result);
                                    } else {
                                      params.Set("version", SSL_get_version(ssl));
                                      if (const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl))
                                        params.Set("cipher_suite", SSL_CIPHER_get_name(cipher));
                                    }
                                    return params;
                                  });
          // Checked ahead of the plain error: the handshake was stopped on purpose by
          // OnCertificateRequest, and the job goes on with a question instead of ending.
          if (error && self->client_certificate_unchosen_) return self->ChooseClientCertificate();
          if (error) return self->Finish(result);
          self->OnHandshake();
        });
  }

  uint16_t tls_port() const { return tls_name_ == key_.host ? key_.port : proxy_port_; }

  // The server asks for a client certificate: the one chosen for this host
  // and port (none: go on without). Not chosen yet: this handshake fails,
  // the choice is asked for, and the connection is made again with it.
  static int OnCertificateRequest(SSL* ssl, void* arg) {
    // OpenSSL calls this in the middle of the handshake. Returning 1 lets it go on, with whatever
    // certificate is set by then or none; returning 0 makes it fail.
    auto* self = static_cast<ConnectJob*>(arg);
    const std::vector<TrustStore::ClientIdentity>& identities = self->trust_->client_identities();
    if (identities.empty() || !self->client_choices_) return 1;
    std::optional<int> choice = self->client_choices_->Find(self->tls_name_, self->tls_port());
    if (!choice) {
      // The callback cannot wait for an answer, so it leaves this mark, by which the handshake's
      // handler tells the failure from a real one.
      self->client_certificate_unchosen_ = true;
      return 0;
    }
    // -1 stands for the decision to send no certificate; the range check also guards the indexing
    // below.
    if (*choice < 0 || *choice >= static_cast<int>(identities.size())) return 1;
    const TrustStore::ClientIdentity& identity = identities[*choice];
    // The certificate is set before the key because OpenSSL checks the key against the certificate
    // it already has.
    if (SSL_use_certificate(ssl, identity.chain.front()) != 1 ||
        SSL_use_PrivateKey(ssl, identity.key) != 1) {
      ERR_clear_error();
      return 0;
    }
    // Starts at 1, as the leaf at 0 was set above; the rest are the intermediates the server may
    // need. The add1 form takes its own reference, so the trust store keeps its own.
    for (size_t i = 1; i < identity.chain.size(); ++i) SSL_add1_chain_cert(ssl, identity.chain[i]);
    return 1;
  }

  void ChooseClientCertificate() {
    client_certificate_unchosen_ = false;
    std::vector<std::string> ders;
    // Listed in the order of the identities, since the index that comes back is used on that very
    // list.
    for (const TrustStore::ClientIdentity& identity : trust_->client_identities())
      ders.push_back(identity.der);
    client_choices_->Choose(page_id_, tls_name_, tls_port(), std::move(ders),
                            [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self || self->finished_) return;
      // Again from the first address, on a new socket.
      ErrorCode ignored;
      // The failed handshake leaves a TLS stream that cannot start over, so the whole connection
      // is given up.
      if (self->tls_) self->tls_->socket().close(ignored);
      self->tls_.reset();
      self->next_address_ = 0;
      self->TryNext(ERR_CONNECTION_FAILED);
    });
  }

  // OpenSSL configures the suites of TLS 1.2 and of TLS 1.3 through separate calls: the first
  // takes a rule string that can exclude names, the second a plain list that has to name what is
  // left.
  void ApplyDisabledSuites(SSL* ssl) {
    if (ssl_config_.disabled_cipher_suites.empty()) return;
    std::string tls12 = "DEFAULT";
    std::string tls13;
    const char* all13[] = {"TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256",
                           "TLS_AES_128_GCM_SHA256"};
    std::vector<std::string> disabled_names;
    for (uint16_t suite : ssl_config_.disabled_cipher_suites) {
      // Suite numbers are looked up by their two wire bytes, high byte first: 0x1301 becomes 0x13,
      // 0x01 and is found as TLS_AES_128_GCM_SHA256. Numbers OpenSSL does not know are skipped.
      const unsigned char bytes[2] = {static_cast<unsigned char>(suite >> 8),
                                      static_cast<unsigned char>(suite & 0xff)};
      if (const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, bytes)) {
        if (const char* name = SSL_CIPHER_get_name(cipher)) disabled_names.emplace_back(name);
      }
    }
    // "!" removes a suite for good, so one disabled suite turns "DEFAULT" into "DEFAULT:!"
    // followed by its name.
    for (const std::string& name : disabled_names) tls12 += ":!" + name;
    // Keeps the order of all13, which is the order of preference. With TLS_AES_128_GCM_SHA256
    // disabled the result is "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256".
    for (const char* name : all13) {
      if (std::find(disabled_names.begin(), disabled_names.end(), name) != disabled_names.end())
        continue;
      if (!tls13.empty()) tls13 += ":";
      tls13 += name;
    }
    SSL_set_cipher_list(ssl, tls12.c_str());
    SSL_set_ciphersuites(ssl, tls13.c_str());
    // A complaint about one of the strings must not stay queued, or the handshake that follows
    // could report it as its own.
    ERR_clear_error();
  }

  // Decides on the peer's certificate after the handshake; it runs once for a TLS proxy and once
  // more for an origin inside its tunnel. First comes the service's own check, then exceptions
  // allowed earlier, and last the application's verifier if there is one.
  void OnHandshake() {
    SSL* ssl = CurrentSsl();
    std::vector<std::string> validated;
    int own = VerifyChain(ssl, trust_->store(), tls_name_, &validated);
    if (own != OK) {
      std::vector<std::string> chain = DerChain(ssl);
      // An exception counts for exactly this name, this leaf and this error: a certificate allowed
      // although expired is still refused when its name does not match.
      if (!chain.empty() && allowed_ && allowed_->count({tls_name_, chain.front(), own})) {
        own = OK;
      } else if (IsCertificateError(own)) {
        // Kept for the pool, which collects it once the job is done. If the verifier accepts the
        // connection after all, the pool discards it.
        rejected_chain_ = std::move(chain);
      }
    }
    if (!verifier_) {
      if (own != OK) return Finish(own);
      return Verified();
    }
    CertVerifyRequest request;
    request.hostname = tls_name_;
    request.port = tls_name_ == key_.host ? key_.port : proxy_port_;
    request.der_chain = DerChain(ssl);
    request.default_result = own;
    if (own == OK) {
      // validated.back() is the root the chain ended in. It counts as known when the application
      // did not add it itself; a leaf accepted through an exception leaves this field at its
      // default.
      request.is_issued_by_known_root = !validated.empty() && !trust_->IsAddedRoot(validated.back());
      request.validated_chain = std::move(validated);
    }
    // Both fields are set before the verifier is called. The timer reads them: if time runs out
    // during the wait, the job ends with the service's own error, or with ERR_FAILED when it had
    // found none.
    verifying_ = true;
    own_result_ = own;
    // The answer may come at once or much later. The job may have timed out or been aborted by
    // then, in which case the answer is ignored.
    verifier_(std::move(request), [weak = weak_from_this(), own](int answer) {
      auto self = weak.lock();
      if (!self || self->finished_) return;
      self->verifying_ = false;
      const int result = SettleVerifierAnswer(answer, own);
      if (result != OK) return self->Finish(result);
      self->Verified();
    });
  }

  // The proxy's certificate passed: the tunnel next; the origin's: done.
  void Verified() {
    if (tunnel_after_tls_) return SendConnect();
    Succeed(CurrentTls());
  }

  void Succeed(std::shared_ptr<Transport> transport) {
    auto connection = std::make_unique<Connection>();
    connection->key = key_;
    connection->remote = remote_;
    // Held through a shared pointer inside: see the transports above.
    connection->transport = std::unique_ptr<Transport>(new SharedTransport(std::move(transport)));
    // The pointer given along tells Finish to leave the sockets open.
    Finish(OK, std::move(connection));
  }

  void Finish(int error, std::unique_ptr<Connection> connection = nullptr) {
    // Timeout, abort and a late handler can all arrive here; the first one counts, so `done` runs
    // exactly once.
    if (finished_) return;
    finished_ = true;
    // The connect job's part of the socket's life ends here; a socket that
    // failed to come up ends with its error.
    NetLog::Get()->AddEntry(NetLogEventType::kSocketAlive, net_log_, NetLogPhase::kEnd,
                            [error](NetLogCaptureMode) {
                              base::Value::Dict params;
                              if (error != OK) params.Set("net_error", error);
                              return params;
                            });
    timer_.cancel();
    // On failure the socket is closed at whichever layer holds it by now: the bare socket, the TLS
    // stream or the one inside it.
    if (!connection) {
      ErrorCode ignored;
      if (socket_ && socket_->is_open()) socket_->close(ignored);
      if (tls_) tls_->socket().close(ignored);
      if (inner_) inner_->socket().close(ignored);
    }
    // Taken out of the member first, so what the callback captured is released when this function
    // returns and not when the job dies.
    Done done = std::move(done_);
    done(error, std::move(connection));
  }

  // A unique handle on a shared transport, so that a connection owns its
  // transport while operations in flight keep it alive.
  class SharedTransport : public Transport {
   public:
    explicit SharedTransport(std::shared_ptr<Transport> inner) : inner_(std::move(inner)) {}
    // Closing the socket ends the operations still pending with an error; their handlers hold the
    // last references to the inner transport, which goes away after they have run.
    ~SharedTransport() override {
      ErrorCode ignored;
      inner_->socket().close(ignored);
    }
    void ReadSome(asio::mutable_buffer b, IoHandler h) override { inner_->ReadSome(b, std::move(h)); }
    void Write(asio::const_buffer b, IoHandler h) override { inner_->Write(b, std::move(h)); }
    void Cancel() override { inner_->Cancel(); }
    tcp::socket& socket() override { return inner_->socket(); }

   private:
    std::shared_ptr<Transport> inner_;
  };

  asio::io_context& io_;
  HostResolver* const resolver_;
  const PoolKey key_;
  asio::ssl::context* const ssl_context_;
  const SslConfig ssl_config_;
  std::shared_ptr<TrustStore> trust_;
  CertificateVerifier verifier_;
  std::shared_ptr<const AllowedCertificates> allowed_;
  std::shared_ptr<ClientCertificateChoices> client_choices_;
  // The page whose load the job connects for (0: none).
  const uint64_t page_id_;
  // The server asked for a client certificate before any was chosen.
  bool client_certificate_unchosen_ = false;
  Done done_;
  asio::steady_timer timer_;
  std::vector<IPAddress> addresses_;
  // Index of the next address to try. It moves on with each attempt and returns to 0 when the
  // connection is made again with a client certificate.
  size_t next_address_ = 0;
  std::unique_ptr<tcp::socket> socket_;
  std::shared_ptr<TlsTransport> tls_;
  // The origin's TLS inside the proxy's, for https through an https proxy.
  std::shared_ptr<TlsInTlsTransport> inner_;
  // TLS to the proxy is up (or coming): a CONNECT goes through it next.
  bool tunnel_after_tls_ = false;
  IPEndPoint remote_;
  bool finished_ = false;
  std::vector<std::string> rejected_chain_;
  bool verifying_ = false;
  // What the service's own check found; meaningful while verifying_ is set, and used if the
  // verifier never answers.
  int own_result_ = OK;
  // Through a proxy: where it is, and whether it is spoken to over TLS.
  bool via_proxy_ = false;
  bool proxy_tls_ = false;
  std::string proxy_host_;
  uint16_t proxy_port_ = 0;
  std::string connect_answer_;
  std::string tunnel_authorization_;
  std::vector<std::string> tunnel_challenges_;
  // The name the server's certificate must carry.
  std::string tls_name_;
  NetLogSource net_log_;
};

// ---- ConnectionPool ---------------------------------------------------------------

ConnectionPool::ConnectionPool(asio::io_context& io, HostResolver* resolver,
                               std::shared_ptr<TrustStore> trust)
    : io_(io), resolver_(resolver), trust_(std::move(trust)) {
  // Creates the first TLS context as well, so ssl_context_ is never null when a job starts.
  SetSslConfig(SslConfig());
}

ConnectionPool::~ConnectionPool() {
  *alive_ = false;
  // The flag is lowered first, so the callbacks of the aborted jobs return without touching the
  // pool, and requests still connecting or waiting are not called. The jobs are moved out so that
  // nothing changes the map during the loop.
  auto jobs = std::move(jobs_);
  for (auto& [id, job] : jobs) job->Abort();
  groups_.clear();
}

void ConnectionPool::SetSslConfig(const SslConfig& config) {
  ssl_config_ = config;
  // The handshake checks nothing itself: the chain and the name are
  // checked afterwards against the service's trust, so that each failure
  // has its own error and the application's verifier can be asked.
  auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  context->set_verify_mode(asio::ssl::verify_none);
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  ssl_context_ = std::move(context);
  // Sockets made under the old settings are not reused.
  CloseIdleConnections();
}

// Runs a task from the event loop instead of the current call stack. The task holds a copy of the
// shared flag, so one still queued when the pool is destroyed does nothing.
void ConnectionPool::Post(std::function<void()> task) {
  asio::post(io_, [alive = alive_, task = std::move(task)] {
    if (*alive) task();
  });
}

// Returns an id for CancelRequest at once; the callback comes later from the event loop, never
// from inside this call, so the caller has the id before it hears the result. `fresh` rules out
// taking an idle socket here, and `ignore_limits` allows going past the group's limit.
uint64_t ConnectionPool::RequestConnection(const PoolKey& key, bool fresh, Callback callback,
                                           std::string tunnel_authorization,
                                           uint64_t page_id, int priority, bool ignore_limits) {
  const uint64_t id = next_id_++;
  Group& group = groups_[key];
  if (!fresh && !group.idle.empty()) {
    Idle idle = std::move(group.idle.front());
    group.idle.pop_front();
    // Stops the read that was watching the idle socket; its handler sees operation_aborted and
    // leaves the pool alone.
    idle.connection->transport->Cancel();
    ++group.active;
    // std::function needs a copyable target, which a captured unique_ptr would prevent. The
    // connection therefore travels in a shared_ptr, and its contents are moved into a new
    // unique_ptr at the end.
    auto connection = std::shared_ptr<Connection>(idle.connection.release());
    Post([callback = std::move(callback), connection]() mutable {
      callback(OK, std::unique_ptr<Connection>(new Connection(std::move(*connection))));
    });
    return id;
  }
  if (fresh && group.active < kMaxSocketsPerGroup && !group.idle.empty() &&
      group.active + static_cast<int>(group.idle.size()) >= kMaxSocketsPerGroup) {
    // A fresh socket makes room by closing an idle one.
    group.idle.pop_back();
  }
  // Idle sockets count towards the limit too. If the limit were 6, then 4 active and 2 idle would
  // fill the group; a fresh request drops one idle socket above, leaving 5, and connects.
  if (ignore_limits || group.active + static_cast<int>(group.idle.size()) < kMaxSocketsPerGroup) {
    StartConnect(key, id, std::move(callback), std::move(tunnel_authorization), page_id);
    return id;
  }
  // After every waiter of its priority or a higher one.
  auto place = std::find_if(group.waiters.begin(), group.waiters.end(),
                            [priority](const Waiter& w) { return w.priority < priority; });
  // The list is therefore sorted from high to low at all times. With waiters of priority 5, 3, 3
  // and 0, a new one of priority 3 goes in front of the 0.
  group.waiters.insert(place, Waiter{id, std::move(callback), std::move(tunnel_authorization),
                                     page_id, priority});
  return id;
}

void ConnectionPool::StartConnect(const PoolKey& key, uint64_t request_id, Callback callback,
                                  std::string tunnel_authorization, uint64_t page_id) {
  // The slot is taken before the job starts, so requests arriving while it connects already see it
  // counted.
  ++groups_[key].active;
  // Kept apart from the job, so that CancelRequest can drop the callback while the job runs on and
  // its socket goes to the idle list.
  connecting_[request_id] = std::move(callback);
  auto job = std::make_shared<ConnectJob>(
      io_, resolver_, key, ssl_context_.get(), ssl_config_, trust_, verifier_, allowed_,
      client_choices_, page_id,
      [this, alive = alive_, key, request_id, generation = verifier_generation_](
          int error, std::unique_ptr<Connection> connection) {
        if (!*alive) return;
        // The generation is the one in force when the job began: the job checks with the verifier
        // it was given then, even if another has been set since.
        if (connection) connection->verifier_generation = generation;
        // Not from inside the job: it may still be on the stack.
        auto shared = std::shared_ptr<Connection>(connection.release());
        Post([this, key, request_id, error, shared] {
          // Both notes look the job up in jobs_, so they have to come before the erase, which may
          // destroy it.
          NoteRejectedChain(key, request_id, error);
          NoteTunnelChallenges(key, request_id, error);
          jobs_.erase(request_id);
          OnConnected(key, request_id, error,
                      shared ? std::unique_ptr<Connection>(new Connection(std::move(*shared)))
                             : nullptr);
        });
      });
  job->set_tunnel_authorization(std::move(tunnel_authorization));
  // Entered in the map before Start, because the map keeps the job alive once this function
  // returns.
  jobs_[request_id] = job;
  job->Start();
}

void ConnectionPool::OnConnected(PoolKey key, uint64_t request_id, int error,
                                 std::unique_ptr<Connection> connection) {
  auto it = connecting_.find(request_id);
  Callback callback;
  if (it != connecting_.end()) {
    callback = std::move(it->second);
    connecting_.erase(it);
  }
  // The socket carries its request's id until it first goes idle, when AddIdle gives it another.
  if (connection) connection->id = request_id;
  if (callback) {
    if (error != OK) {
      // A failed connect gives its slot back here. On success the slot stays taken until
      // ReleaseConnection.
      --groups_[key].active;
      callback(error, nullptr);
      ServeWaiters(key);
      return;
    }
    callback(OK, std::move(connection));
    return;
  }
  // Its request went away meanwhile (or it was a preconnect): the socket
  // is kept for the next one.
  --groups_[key].active;
  // A connect that failed with nobody waiting leaves just the freed slot, which the next waiter
  // can use.
  if (connection) AddIdle(std::move(connection));
  ServeWaiters(key);
}

void ConnectionPool::CancelRequest(uint64_t request_id) {
  // Forgets the callback but lets the job finish, so the work done so far can serve a later
  // request of the same group.
  connecting_.erase(request_id);
  for (auto& [key, group] : groups_) {
    for (auto it = group.waiters.begin(); it != group.waiters.end(); ++it) {
      if (it->id == request_id) {
        group.waiters.erase(it);
        // Ids are unique, so the search ends with the first match; an id that is found nowhere is
        // ignored.
        return;
      }
    }
  }
}

// Takes back a connection a callback received, once for each, as the group's active count goes
// down by one every time. A null connection gives back no slot.
void ConnectionPool::ReleaseConnection(std::unique_ptr<Connection> connection, bool reusable) {
  if (!connection) return;
  const PoolKey key = connection->key;
  Group& group = groups_[key];
  --group.active;
  if (reusable && connection->verifier_generation == verifier_generation_) {
    connection->reused = true;
    AddIdle(std::move(connection));
  } else {
    // Destroyed here, which closes the socket, before a waiter gets to open its replacement.
    connection.reset();
  }
  ServeWaiters(key);
}

void ConnectionPool::SetCertificateVerifier(CertificateVerifier verifier) {
  verifier_ = std::move(verifier);
  // A socket made under generation 3 and returned after the change to 4 is closed instead of
  // reused, since the new verifier has never seen its certificate.
  ++verifier_generation_;
  CloseIdleConnections();
}

void ConnectionPool::AllowCertificate(const std::string& host, const std::string& der, int error) {
  // Copied, not changed in place: jobs under way hold the set they began with.
  auto allowed = std::make_shared<AllowedCertificates>(*allowed_);
  // The host is stored in lower case, while OnHandshake looks up tls_name_ as it stands, so the
  // exception is found for names already in lower case.
  allowed->emplace(base::ToLowerASCII(host), der, error);
  allowed_ = std::move(allowed);
}

// The chain of the last certificate failure for this key, leaf first, or an empty list. It stays
// until a later failure replaces it or a connect succeeds.
std::vector<std::string> ConnectionPool::RejectedChain(const PoolKey& key) const {
  auto it = rejected_chains_.find(key);
  return it == rejected_chains_.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> ConnectionPool::TunnelAuthChallenges(const PoolKey& key) const {
  auto it = tunnel_challenges_.find(key);
  return it == tunnel_challenges_.end() ? std::vector<std::string>() : it->second;
}

void ConnectionPool::NoteTunnelChallenges(const PoolKey& key, uint64_t job_id, int error) {
  auto job = jobs_.find(job_id);
  if (job == jobs_.end()) return;
  std::vector<std::string> challenges = job->second->TakeTunnelChallenges();
  // The proxy's latest demand replaces the older one, even with an empty list. Other errors say
  // nothing about credentials and leave the stored list as it is.
  if (error == ERR_PROXY_AUTH_REQUESTED)
    tunnel_challenges_[key] = std::move(challenges);
  else if (error == OK)
    tunnel_challenges_.erase(key);
}

// Moves the refused chain from the finished job to the pool, where it outlives the job. A failure
// of another kind, such as a refused connect, leaves the chain noted earlier.
void ConnectionPool::NoteRejectedChain(const PoolKey& key, uint64_t job_id, int error) {
  auto job = jobs_.find(job_id);
  if (job == jobs_.end()) return;
  std::vector<std::string> chain = job->second->TakeRejectedChain();
  if (IsCertificateError(error) && !chain.empty())
    rejected_chains_[key] = std::move(chain);
  else if (error == OK)
    rejected_chains_.erase(key);
}

void ConnectionPool::AddIdle(std::unique_ptr<Connection> connection) {
  // Returning here destroys the connection and closes its socket; this catches a preconnected
  // socket whose verifier was replaced while it was being made.
  if (connection->verifier_generation != verifier_generation_) return;
  static uint64_t next_connection_id = 1;
  // A new id for each idle period: the handler of a read from an earlier period carries the old id
  // and cannot remove the socket from the list now.
  connection->id = next_connection_id++;
  const PoolKey key = connection->key;
  const uint64_t id = connection->id;
  // A read while idle hears the server closing the socket (or sending what
  // it should not): either way the socket is not used again.
  auto probe = std::make_shared<uint8_t>(0);
  connection->transport->ReadSome(
      asio::buffer(probe.get(), 1),
      [this, alive = alive_, probe, key, id](const ErrorCode& error, size_t) {
        if (!*alive || error == asio::error::operation_aborted) return;
        OnIdleClosed(key, id);
      });
  // Added after the read is started. That order works because Asio does not call a handler from
  // inside the call that starts it, so OnIdleClosed finds the entry in place.
  groups_[key].idle.push_back(Idle{std::move(connection), std::move(probe)});
}

void ConnectionPool::OnIdleClosed(const PoolKey& key, uint64_t connection_id) {
  auto group = groups_.find(key);
  if (group == groups_.end()) return;
  auto& idle = group->second.idle;
  for (auto it = idle.begin(); it != idle.end(); ++it) {
    if (it->connection->id == connection_id) {
      // Erasing destroys the connection and closes the socket. An id that is no longer listed
      // belongs to a socket already handed out or dropped.
      idle.erase(it);
      break;
    }
  }
  ServeWaiters(key);
}

// Called whenever a slot or an idle socket may have become free. It serves from the front, the
// highest priority first: an idle socket if there is one, else a new connect in a free slot, until
// neither is left. With three waiters, one idle socket and one free slot, the third keeps waiting.
void ConnectionPool::ServeWaiters(const PoolKey& key) {
  Group& group = groups_[key];
  while (!group.waiters.empty()) {
    if (!group.idle.empty()) {
      Waiter waiter = std::move(group.waiters.front());
      group.waiters.pop_front();
      Idle idle = std::move(group.idle.front());
      group.idle.pop_front();
      idle.connection->transport->Cancel();
      ++group.active;
      auto connection = std::shared_ptr<Connection>(idle.connection.release());
      // Posted, so no callback can change the group while this loop is still working on it.
      Post([callback = std::move(waiter.callback), connection]() mutable {
        callback(OK, std::unique_ptr<Connection>(new Connection(std::move(*connection))));
      });
      continue;
    }
    // The idle list is empty at this point, so the active count alone is compared with the limit.
    if (group.active < kMaxSocketsPerGroup) {
      Waiter waiter = std::move(group.waiters.front());
      group.waiters.pop_front();
      StartConnect(key, waiter.id, std::move(waiter.callback), std::move(waiter.tunnel_authorization),
                   waiter.page_id);
      continue;
    }
    break;
  }
}

// Opens sockets ahead of need until the group has `count` of them, busy and idle together, within
// the limit. For a count of 2 with one socket idle, one more is made.
void ConnectionPool::Preconnect(const PoolKey& key, int count) {
  Group& group = groups_[key];
  const int have = group.active + static_cast<int>(group.idle.size());
  for (int i = have; i < std::min(count, kMaxSocketsPerGroup); ++i) {
    // The id is not entered in connecting_, which is how OnConnected knows to put the socket on
    // the idle list.
    const uint64_t id = next_id_++;
    // No request waits for it: the socket goes idle once made.
    ++group.active;
    auto job = std::make_shared<ConnectJob>(
        io_, resolver_, key, ssl_context_.get(), ssl_config_, trust_, verifier_, allowed_,
        client_choices_, /*page_id=*/0,
        [this, alive = alive_, key, id, generation = verifier_generation_](
            int error, std::unique_ptr<Connection> connection) {
          if (!*alive) return;
          if (connection) connection->verifier_generation = generation;
          auto shared = std::shared_ptr<Connection>(connection.release());
          Post([this, key, id, error, shared] {
            // A preconnect notes a refused chain just as a request's job does, so a certificate
            // problem found early is on record.
            NoteRejectedChain(key, id, error);
            jobs_.erase(id);
            OnConnected(key, id, error,
                        shared ? std::unique_ptr<Connection>(new Connection(std::move(*shared)))
                               : nullptr);
          });
        });
    jobs_[id] = job;
    job->Start();
  }
}

void ConnectionPool::CloseIdleConnections() {
  // Destroying the entries closes their sockets; the watching reads end as aborted and are
  // ignored. Sockets in use are not touched.
  for (auto& [key, group] : groups_) group.idle.clear();
}

// Connects still under way are included, because they hold an active slot from their start;
// waiting requests are not.
uint32_t ConnectionPool::SocketCount() const {
  uint32_t count = 0;
  for (const auto& [key, group] : groups_)
    count += static_cast<uint32_t>(group.active) + static_cast<uint32_t>(group.idle.size());
  return count;
}

}  // namespace platform::net::service
