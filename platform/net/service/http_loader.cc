#include "platform/net/service/http_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/write.hpp>
#include <openssl/rand.h>

#include <set>
#include <sstream>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/names.h"
#include "platform/net/net_errors.h"
#include "platform/net/cookies/cookie_store.h"
#include "platform/net/cookies/cookie_util.h"
#include "platform/net/cookies/names.h"
#include "platform/net/redirect_info.h"
#include "platform/net/service/asio_loop.h"
#include "platform/net/service/connection_pool.h"
#include "platform/base/base64.h"
#include "platform/net/service/http_auth.h"
#include "platform/net/service/net_log.h"
#include "platform/net/service/content_decoder.h"
#include "platform/net/service/policy_hooks.h"
#include "platform/net/service/response_reader.h"

namespace platform::net::service {

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// A response body's pipe: a few reads of the socket deep, so that a reader
// in another process wakes once per few hundred KiB rather than per read.
constexpr size_t kBodyPipeCapacity = 512 * 1024;

// Headers the service alone writes: a page setting them could split or
// smuggle requests, or lie about the body.
bool IsServiceOwnedHeader(std::string_view name) {
  static constexpr std::string_view kOwned[] = {
      "host",          "connection", "content-length", "transfer-encoding", "keep-alive",
      "upgrade",       "te",         "trailer",        "proxy-connection",  "expect",
      "accept-encoding"};
  const std::string lower = base::ToLowerASCII(name);
  for (std::string_view owned : kOwned) {
    if (lower == owned) return true;
  }
  return false;
}

bool IsIdempotent(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" ||
         method == "OPTIONS" || method == "TRACE";
}

uint16_t PortOf(const base::Url& url) {
  if (!url.port().empty()) return static_cast<uint16_t>(std::stoi(url.port()));
  return url.SchemeIs("https") ? 443 : 80;
}

std::string HostHeaderOf(const base::Url& url) {
  std::string host = url.host();
  if (!url.port().empty()) host += ":" + url.port();
  return host;
}

std::string TargetOf(const base::Url& url) {
  std::string target = url.path().empty() ? "/" : url.path();
  if (url.has_query()) target += "?" + url.query();
  return target;
}

int ReadError(const boost::system::error_code& error) {
  if (error == asio::error::connection_reset) return ERR_CONNECTION_RESET;
  if (error == asio::error::connection_aborted) return ERR_CONNECTION_ABORTED;
  if (error == asio::error::timed_out) return ERR_TIMED_OUT;
  if (error == asio::error::operation_aborted) return ERR_ABORTED;
  return ERR_CONNECTION_CLOSED;
}

bool IsEof(const boost::system::error_code& error) {
  // A TLS server that closes without close_notify ends its response the
  // same way a plain one does; framing tells a short body from a whole one.
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

}  // namespace

struct HttpLoader::State {
  struct UploadPart {
    DataElement::Type type;
    const DataElement* element = nullptr;
    uint64_t position = 0;  // bytes: offset; file: absolute offset
    uint64_t remaining = 0;
    ipc::ScopedFd file;
    ipc::DataPipeConsumerHandle pipe;
  };

  // The load in the network log.
  NetLogSource net_log;

  State(HttpLoader* self, LoaderHost* host, URLLoaderFactoryParams params,
        ResourceRequest request)
      : self(self), host(host), params(std::move(params)), request(std::move(request)),
        receiver(self) {}

  HttpLoader* const self;
  LoaderHost* const host;
  const URLLoaderFactoryParams params;
  ResourceRequest request;
  uint32_t options = 0;
  ipc::Receiver<URLLoader> receiver;
  ipc::Remote<URLLoaderClient> client;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // Where the load is.
  bool completed = false;
  // The server's chain when the connection failed the certificate checks.
  std::vector<std::string> rejected_chain;
  // The application was asked about a refused certificate (once a load).
  bool asked_about_certificate = false;
  bool waiting_for_redirect = false;
  int redirects = 0;
  base::TimeTicks request_start;
  base::Time request_time;
  ProxyChoice proxy;
  std::vector<ProxyChoice> proxy_choices;
  size_t proxy_index = 0;

  // The socket.
  uint64_t pool_request = 0;
  std::unique_ptr<Connection> connection;
  bool retried = false;
  bool response_started = false;

  // The request body.
  std::vector<UploadPart> parts;
  size_t part_index = 0;
  bool chunked_upload = false;
  uint64_t upload_length = 0;
  int pending_sizes = 0;
  bool body_resendable = true;
  ipc::HandleWatcher upload_watcher;
  std::shared_ptr<std::string> upload_chunk = std::make_shared<std::string>();
  // Of upload_chunk: bytes written so far, and the body bytes it carries
  // (without a chunk's framing).
  size_t upload_chunk_sent = 0;
  size_t upload_chunk_payload = 0;
  // Body bytes written, for upload progress.
  uint64_t upload_position = 0;
  // Progress told to the client and not yet acknowledged; the newest
  // position waits meanwhile.
  bool upload_progress_pending = false;
  bool upload_progress_again = false;
  int64_t upload_reported = 0;
  // Progress reports whose acknowledgement has not come back.
  int upload_acks_pending = 0;
  std::unique_ptr<asio::steady_timer> upload_budget_timer;

  // The response.
  std::unique_ptr<ResponseReader> reader;
  std::shared_ptr<std::vector<char>> read_buffer =
      std::make_shared<std::vector<char>>(kBufferSize);
  std::vector<char> body_buffer = std::vector<char>(kBufferSize);
  std::vector<uint8_t> decode_buffer = std::vector<uint8_t>(kBufferSize);
  std::string raw;          // body bytes not yet decoded
  size_t raw_offset = 0;
  std::string out;          // decoded bytes
  // The bytes not yet in the pipe: in `out`, or, for a body without a
  // coding, still in `raw` or `body_buffer` (neither is refilled before
  // these went), so they are not copied once more on their way.
  std::string_view unsent;
  std::unique_ptr<ContentDecoder> decoder;
  bool reading = false;
  bool eof = false;
  bool body_done = false;
  ipc::DataPipeProducerHandle producer;
  ipc::HandleWatcher producer_watcher;
  std::unique_ptr<asio::steady_timer> delay_timer;
  RedirectInfo pending_redirect;
  int64_t encoded_body = 0;
  int64_t decoded_body = 0;
  int64_t header_bytes = 0;
  bool sent_validators = false;
  bool from_cache = false;
  std::unique_ptr<CacheWriter> cache_writer;
  std::unique_ptr<asio::steady_timer> budget_timer;
  // Why a cross-origin check refused the load.
  std::string cors_reason;
  // Authentication: the challenges met so far, the keys whose kept
  // credentials were tried, a challenge answered without credentials (its
  // response is then the answer), and the proxy's credentials header.
  int auth_rounds = 0;
  std::set<std::string> auth_cache_tried;
  bool auth_declined = false;
  std::string proxy_authorization;
  // The browser's view of the heads (a factory it made with a header
  // client, a load that asked for it): the head to send waits for its
  // answer, and so does a received head before anything acts on it.
  ipc::Remote<TrustedHeaderClient> header_client;
  std::shared_ptr<ipc::Remote<TrustedURLLoaderHeaderClient>> factory_header_client;
  // The received head's answer: given for the head being read, with the
  // head to act on instead.
  bool head_answered = false;
  std::optional<std::string> answered_head;
  // The Proxy-Authorization of a tunnel's CONNECT (https through a proxy).
  std::string tunnel_authorization;

  // ---- Start ------------------------------------------------------------------------

  void Start() {
    net_log = NetLog::Get()->NewSource(NetLogSourceType::kUrlRequest);
    NetLog::Get()->AddEntry(NetLogEventType::kRequestAlive, net_log, NetLogPhase::kBegin);
    NetLog::Get()->AddEntry(
        NetLogEventType::kUrlRequestStartJob, net_log, NetLogPhase::kBegin,
        [this](NetLogCaptureMode mode) {
          base::Value::Dict params;
          params.Set("url", NetLogUrl(request.url.spec(), mode));
          params.Set("method", request.method);
          params.Set("load_flags", static_cast<int>(request.load_flags));
          return params;
        });
    request_start = base::TimeTicks::Now();
    request_time = base::Time::Now();
    if (!request.url.is_valid()) return Complete(ERR_INVALID_URL);
    if (!request.url.SchemeIs("http") && !request.url.SchemeIs("https"))
      return Complete(ERR_DISALLOWED_URL_SCHEME);
    if (request.url.host().empty()) return Complete(ERR_INVALID_URL);
    if (!params.is_trusted && params.request_initiator_origin_lock) {
      // A renderer speaks for its frame's origin only.
      const std::string& lock = *params.request_initiator_origin_lock;
      if (!request.request_initiator) {
        request.request_initiator = base::Url(lock);
      } else if (SerializeOrigin(*request.request_initiator) != lock) {
        return Complete(ERR_FAILED);
      }
    }
    // A frame's site for cookies is the browser's, from its frame tree.
    if (!params.is_trusted && params.site_for_cookies) {
      request.site_for_cookies = params.site_for_cookies->url;
      request.site_for_cookies_is_null = params.site_for_cookies->is_null;
    }
    // A renderer names no files: a body element naming a path would let it
    // upload whatever the browser may read.
    if (!params.is_trusted && request.request_body) {
      for (const DataElement& element : request.request_body->elements()) {
        if (element.type() == DataElement::Type::kFile) return Complete(ERR_ACCESS_DENIED);
      }
    }
    std::optional<ResourceRequest> preflight;
    if (CorsStageWithPreflight* cors = host->full_cors()) {
      if (int error = cors->Begin(request, params, &preflight, &cors_reason); error != OK)
        return Complete(error);
    } else if (int error = host->cors()->CheckRequest(request, params); error != OK) {
      return Complete(error);
    }
    if (EmulationStage* emulation = host->emulation()) {
      if (int error = emulation->CheckStart(); error != OK) return Complete(error);
    }
    if (preflight) return SendPreflightThen(std::move(*preflight), &State::StartAfterChecks);
    StartAfterChecks();
  }

  // The request itself waits for its preflight's answer, then goes on
  // with `next`.
  void SendPreflightThen(ResourceRequest preflight, void (State::*next)()) {
    PendingRemote<TrustedHeaderClient> preflight_client;
    if (header_client.is_bound() && factory_header_client && factory_header_client->is_bound()) {
      auto [remote, receiver] = ipc::CreateInterfacePipe<TrustedHeaderClient>();
      if (remote) {
        (*factory_header_client)->OnLoaderForCorsPreflightCreated(preflight, std::move(receiver));
        preflight_client = std::move(remote);
      }
    }
    host->SendPreflight(
        std::move(preflight), std::move(preflight_client),
        [weak = std::weak_ptr<bool>(alive), this, next](int error,
                                                        std::shared_ptr<HttpResponseHeaders> head) {
          if (weak.expired() || completed) return;
          if (error != OK) return Complete(ERR_FAILED);
          if (int refused = host->full_cors()->CheckPreflight(request, *head, &cors_reason);
              refused != OK) {
            return Complete(refused);
          }
          (this->*next)();
        });
  }

  void StartAfterChecks() {
    if (ServeFromCache()) return;
    if (int error = PrepareBody(); error != OK) return Complete(error);
    if (pending_sizes == 0) ResolveProxy();
  }

  // A stored answer instead of the network, when the cache has a fresh one.
  bool ServeFromCache() {
    HttpCacheStage* cache = host->http_cache();
    if (!cache || request.method != "GET") return false;
    HttpRequestHeaders validators;
    std::optional<CachedResponse> stored = cache->Lookup(request, &validators);
    if (!stored) {
      for (const auto& line : validators.GetHeaderVector()) {
        request.headers.SetHeader(line.key, line.value);
        sent_validators = true;
      }
      return false;
    }
    DeliverStored(std::move(*stored));
    return true;
  }

  void DeliverStored(CachedResponse stored) {
    URLResponseHead head;
    head.request_start = request_start;
    head.response_start = base::TimeTicks::Now();
    head.request_time = request_time;
    head.response_time = base::Time::Now();
    head.headers = stored.headers;
    head.was_fetched_via_cache = true;
    if (stored.headers) stored.headers->GetMimeTypeAndCharset(&head.mime_type, &head.charset);
    head.content_length = static_cast<int64_t>(stored.body.size());
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
    if (!pipe) return Complete(ERR_INSUFFICIENT_RESOURCES);
    producer = std::move(pipe->producer);
    from_cache = true;
    // The body goes through the same paced writing as a network one.
    raw = std::move(stored.body);
    raw_offset = 0;
    decoder.reset();
    body_done = true;
    response_started = true;
    if (client.is_bound()) client->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    Pump();
  }

  void ResolveProxy() {
    host->proxy_decider()->Resolve(
        request.url, [weak = std::weak_ptr<bool>(alive), this](int error,
                                                               std::vector<ProxyChoice> choices) {
          if (weak.expired() || completed) return;
          if (error != OK) return Complete(error);
          proxy_choices = choices.empty() ? std::vector<ProxyChoice>{ProxyChoice{}} : choices;
          proxy_index = 0;
          proxy = proxy_choices.front();
          tunnel_authorization.clear();
          Connect(false);
        });
  }

  // ---- Request body -----------------------------------------------------------------

  int PrepareBody() {
    if (!request.request_body) return OK;
    for (const DataElement& element : request.request_body->elements()) {
      UploadPart part;
      part.type = element.type();
      part.element = &element;
      switch (element.type()) {
        case DataElement::Type::kBytes:
          part.remaining = element.bytes().size();
          upload_length += part.remaining;
          break;
        case DataElement::Type::kFile: {
          const int fd = open(element.path().value().c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) return ERR_FILE_NOT_FOUND;
          part.file = ipc::ScopedFd(fd);
          struct stat info;
          if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return ERR_FILE_NOT_FOUND;
          if (!element.expected_modification_time().is_null() &&
              base::Time::FromUnixMicros(static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000 +
                                         info.st_mtim.tv_nsec / 1000) !=
                  element.expected_modification_time()) {
            return ERR_UPLOAD_FILE_CHANGED;
          }
          const uint64_t size = static_cast<uint64_t>(info.st_size);
          const uint64_t offset = std::min<uint64_t>(element.offset(), size);
          part.position = offset;
          part.remaining = element.length() == DataElement::kUnknownLength
                               ? size - offset
                               : std::min<uint64_t>(element.length(), size - offset);
          upload_length += part.remaining;
          break;
        }
        case DataElement::Type::kDataPipe: {
          std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
          if (!pipe || !element.data_pipe_getter()) return ERR_INSUFFICIENT_RESOURCES;
          part.pipe = std::move(pipe->consumer);
          ++pending_sizes;
          const size_t index = parts.size();
          element.data_pipe_getter()->Read(
              std::move(pipe->producer),
              base::BindOnce(
                  [](std::weak_ptr<bool> weak, State* s, size_t index, int32_t status,
                     uint64_t size) {
                    if (weak.expired() || s->completed) return;
                    if (status != OK) return s->Complete(status);
                    s->parts[index].remaining = size;
                    s->upload_length += size;
                    if (--s->pending_sizes == 0) s->ResolveProxy();
                  },
                  std::weak_ptr<bool>(alive), this, index));
          break;
        }
        case DataElement::Type::kChunkedDataPipe: {
          std::shared_ptr<ChunkedDataPipeGetter> getter = element.chunked_data_pipe_getter();
          if (!getter) return ERR_FAILED;
          std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
          if (!pipe) return ERR_INSUFFICIENT_RESOURCES;
          part.pipe = std::move(pipe->consumer);
          chunked_upload = true;
          body_resendable = false;
          getter->GetSize(base::BindOnce(
              [](std::weak_ptr<bool> weak, State* s, int32_t status, uint64_t) {
                if (weak.expired() || s->completed) return;
                if (status != OK) s->Complete(status);
              },
              std::weak_ptr<bool>(alive), this));
          getter->StartReading(std::move(pipe->producer));
          break;
        }
      }
      if (part.type == DataElement::Type::kDataPipe) body_resendable = false;
      parts.push_back(std::move(part));
    }
    return OK;
  }

  // ---- Connection -------------------------------------------------------------------

  void Connect(bool fresh) {
    PoolKey key{base::ToLowerASCII(request.url.scheme()), base::ToLowerASCII(request.url.host()),
                PortOf(request.url), proxy.PoolName()};
    // An IPv6 literal is looked up without its brackets.
    if (key.host.size() > 2 && key.host.front() == '[') key.host = key.host.substr(1, key.host.size() - 2);
    pool_request = host->pool()->RequestConnection(
        key, fresh,
        [weak = std::weak_ptr<bool>(alive), this, key](int error, std::unique_ptr<Connection> c) {
          if (weak.expired() || completed) {
            // Nobody wants it any more: it may serve someone else.
            if (c && !weak.expired()) host->pool()->ReleaseConnection(std::move(c), true);
            return;
          }
          pool_request = 0;
          // A proxy that cannot be reached gives way to the next choice.
          if ((error == ERR_PROXY_CONNECTION_FAILED || error == ERR_TUNNEL_CONNECTION_FAILED) &&
              proxy_index + 1 < proxy_choices.size()) {
            proxy = proxy_choices[++proxy_index];
            tunnel_authorization.clear();
            return Connect(false);
          }
          if (IsCertificateError(error)) {
            rejected_chain = host->pool()->RejectedChain(key);
            if (AskAboutCertificate(key, error)) return;
          }
          if (error == ERR_PROXY_AUTH_REQUESTED) return HandleTunnelAuthChallenge(key);
          if (error != OK) return Complete(error);
          connection = std::move(c);
          SendHead();
        },
        tunnel_authorization, params.page_id, request.priority,
        (request.load_flags & kLoadIgnoreLimits) != 0);
  }

  // A page's sub-resource met a certificate the checks refused: the
  // application may take it for the host (then the load connects again and
  // passes), else the load fails with the error. A navigation asks for
  // itself from its failed load; a load of no page is never asked.
  bool AskAboutCertificate(const PoolKey& key, int error) {
    if (asked_about_certificate || params.page_id == 0 || request.is_navigation ||
        rejected_chain.empty() || rejected_chain.size() > 16)
      return false;
    asked_about_certificate = true;
    std::string leaf = rejected_chain.front();
    host->AskAboutCertificateError(
        params.page_id, request.url, error, rejected_chain,
        [weak = std::weak_ptr<bool>(alive), this, key, error, leaf = std::move(leaf)](bool allow) {
          if (weak.expired() || completed) return;
          if (!allow) return Complete(error);
          host->pool()->AllowCertificate(key.host, leaf, error);
          Connect(false);
        });
    return true;
  }

  // ---- Cookies ----------------------------------------------------------------------

  // Whether this request carries the context's cookies and keeps those of
  // its responses: not when the caller said none, nor in credentials mode
  // omit, nor in same-origin mode for another origin.
  bool UsesCookies() const {
    if (!host->cookie_store() || (options & kURLLoadOptionBlockAllCookies)) return false;
    switch (request.credentials_mode) {
      case CredentialsMode::kOmit: return false;
      case CredentialsMode::kSameOrigin:
        return !request.request_initiator ||
               SerializeOrigin(*request.request_initiator) == SerializeOrigin(request.url);
      case CredentialsMode::kInclude: return true;
    }
    return false;
  }

  // Where the request stands to the site its cookies are for: the site for
  // cookies when the request names one, else its initiator; a request
  // with neither is the browser's or the application's own (same-site).
  CookieOptions CookieOptionsForRequest() const {
    using Context = CookieOptions::SameSiteContext;
    CookieOptions o;
    o.include_httponly = true;
    // A frame under an ancestor of another site: no site is first-party.
    if (request.site_for_cookies_is_null) {
      o.same_site_context = Context::kCrossSite;
      return o;
    }
    const base::Url site = request.site_for_cookies.is_valid() ? request.site_for_cookies
                           : request.request_initiator         ? *request.request_initiator
                                                                 : base::Url();
    if (!site.is_valid() || cookie_util::IsSameSite(site, request.url)) {
      o.same_site_context = Context::kSameSiteStrict;
    } else if ((request.is_navigation || request.mode == RequestMode::kNavigate) &&
               request.resource_type == ResourceType::kMainFrame &&
               (request.method == "GET" || request.method == "HEAD")) {
      // A cross-site top-level navigation by a safe method takes Lax ones.
      o.same_site_context = Context::kSameSiteLax;
    } else {
      o.same_site_context = Context::kCrossSite;
    }
    return o;
  }

  std::string CookieHeader() {
    if (!UsesCookies()) return {};
    return host->cookie_store()->GetCookieHeader(request.url, CookieOptionsForRequest());
  }

  // Keeps the Set-Cookie lines of a response (a redirect's too); a
  // renderer's copy of the head never holds them.
  void KeepCookies(HttpResponseHeaders* headers) {
    if (UsesCookies()) {
      const CookieOptions options = CookieOptionsForRequest();
      size_t iter = 0;
      std::string line;
      while (headers->EnumerateHeader(&iter, cookie_names::kSetCookieHeader, &line))
        host->cookie_store()->SetCookieLine(request.url, line, options);
    }
    if (!params.is_trusted) {
      headers->RemoveHeader(cookie_names::kSetCookieHeader);
      headers->RemoveHeader("Set-Cookie2");
    }
  }

  std::string BuildHead() {
    std::ostringstream text;
    text << BuildHeadMessage().base();
    return text.str();
  }

  http::request<http::empty_body> BuildHeadMessage() {
    http::request<http::empty_body> head;
    head.method_string(request.method);
    // Through a proxy a plain request names its whole URL.
    if (proxy.kind != ProxyChoice::Kind::kDirect && request.url.SchemeIs("http")) {
      std::string target = request.url.spec();
      if (const size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
      head.target(target);
    } else {
      head.target(TargetOf(request.url));
    }
    head.version(11);
    head.set(http::field::host, HostHeaderOf(request.url));
    head.set(http::field::connection, "keep-alive");
    for (const auto& line : request.headers.GetHeaderVector()) {
      if (IsServiceOwnedHeader(line.key)) continue;
      head.insert(line.key, line.value);
    }
    for (const auto& line : request.cors_exempt_headers.GetHeaderVector()) {
      if (IsServiceOwnedHeader(line.key) || head.count(line.key)) continue;
      head.insert(line.key, line.value);
    }
    // A renderer's own Cookie header is never sent (the Fetch standard
    // forbids it anyway); the browser's or the application's goes first,
    // then the store's cookies.
    std::string cookies;
    if (params.is_trusted && head.count(http::field::cookie))
      cookies = std::string(head[http::field::cookie]);
    head.erase(http::field::cookie);
    if (std::string stored = CookieHeader(); !stored.empty())
      cookies = cookies.empty() ? std::move(stored) : cookies + "; " + stored;
    if (!cookies.empty()) head.set(http::field::cookie, cookies);
    if (!head.count(http::field::user_agent) && !host->user_agent().empty())
      head.set(http::field::user_agent, host->user_agent());
    if (!head.count(http::field::accept)) head.set(http::field::accept, "*/*");
    head.set(http::field::accept_encoding,
             host->enable_brotli() ? "gzip, deflate, br" : "gzip, deflate");
    if (!head.count(http::field::accept_language) && !host->accept_language().empty())
      head.set(http::field::accept_language, host->accept_language());
    if (host->enable_referrers() && request.referrer.is_valid() && !head.count(http::field::referer)) {
      std::string referrer = request.referrer.spec();
      // A referrer never carries its fragment.
      if (const size_t hash = referrer.find('#'); hash != std::string::npos) referrer.resize(hash);
      head.set(http::field::referer, referrer);
    }
    const bool cross_origin = request.request_initiator &&
                              SerializeOrigin(*request.request_initiator) !=
                                  SerializeOrigin(request.url);
    // A no-cors GET (an image, a style sheet) names no origin, as in a
    // browser; a cross-origin read that the server must allow does.
    const bool safe_method = request.method == "GET" || request.method == "HEAD";
    if (!head.count(http::field::origin) && request.request_initiator &&
        ((cross_origin && request.mode != RequestMode::kNoCors) || !safe_method) &&
        request.mode != RequestMode::kNavigate) {
      head.set(http::field::origin, SerializeOrigin(*request.request_initiator));
    }
    if (!proxy_authorization.empty() && proxy.kind != ProxyChoice::Kind::kDirect &&
        request.url.SchemeIs("http"))
      head.set(http::field::proxy_authorization, proxy_authorization);
    if (chunked_upload) {
      head.set(http::field::transfer_encoding, "chunked");
    } else if (request.request_body || (request.method != "GET" && request.method != "HEAD")) {
      head.set(http::field::content_length, std::to_string(upload_length));
    }
    return head;
  }

  // The head after the header client's answer: the request line as it
  // was, then the lines the answer leaves (ApplyHeaderClientAnswer).
  std::string HeadWithAnswer(const http::request<http::empty_body>& built,
                             const HttpRequestHeaders& sent,
                             const std::optional<HttpRequestHeaders>& answer) {
    http::request<http::empty_body> head;
    head.method_string(built.method_string());
    head.target(built.target());
    head.version(11);
    const HttpRequestHeaders lines = answer ? ApplyHeaderClientAnswer(sent, *answer) : sent;
    for (const auto& line : lines.GetHeaderVector()) head.insert(line.key, line.value);
    std::ostringstream text;
    text << head.base();
    return text.str();
  }

  static HttpRequestHeaders LinesOf(const http::request<http::empty_body>& head) {
    HttpRequestHeaders lines;
    for (const auto& field : head.base()) {
      lines.SetHeader(std::string(field.name_string()), std::string(field.value()));
    }
    return lines;
  }

  void SendHead() {
    response_started = false;
    part_index = 0;
    upload_position = 0;
    upload_chunk->clear();
    upload_chunk_sent = 0;
    if (header_client.is_bound()) {
      // The browser sees the exact lines before they go, and may change
      // all but the service's own.
      auto built = std::make_shared<http::request<http::empty_body>>(BuildHeadMessage());
      HttpRequestHeaders sent = LinesOf(*built);
      header_client->OnBeforeSendHeaders(
          sent, base::BindOnce(
                    [](std::weak_ptr<bool> weak, State* s,
                       std::shared_ptr<http::request<http::empty_body>> built,
                       HttpRequestHeaders sent, int32_t error,
                       std::optional<HttpRequestHeaders> answer) {
                      if (weak.expired() || s->completed) return;
                      if (error != OK) return s->Complete(error);
                      if (!s->connection) return s->Complete(ERR_CONNECTION_CLOSED);
                      s->WriteHead(
                          std::make_shared<std::string>(s->HeadWithAnswer(*built, sent, answer)));
                    },
                    std::weak_ptr<bool>(alive), this, built, sent));
      return;
    }
    WriteHead(std::make_shared<std::string>(BuildHead()));
  }

  void WriteHead(std::shared_ptr<std::string> text) {
    NetLog::Get()->AddEntry(NetLogEventType::kHttpTransactionSendRequestHeaders, net_log,
                            NetLogPhase::kNone, [&](NetLogCaptureMode mode) {
                              base::Value::List lines = NetLogHeaderLines(*text, mode);
                              base::Value::Dict params;
                              if (!lines.empty()) {
                                params.Set("line", lines[0].GetString());
                                lines.erase(lines.begin());
                              }
                              params.Set("headers", std::move(lines));
                              return params;
                            });
    connection->transport->Write(
        asio::buffer(*text),
        [weak = std::weak_ptr<bool>(alive), this, text](const boost::system::error_code& error,
                                                         size_t) {
          if (weak.expired() || completed) return;
          if (error) return RetryOrFail(ReadError(error));
          SendBody();
        });
  }

  // Writes the next piece of the body; reads the response once all went.
  void SendBody() {
    // The rest of a piece the emulated rate held back goes first.
    if (upload_chunk_sent < upload_chunk->size()) return WriteUploadChunk();
    for (;;) {
      if (part_index >= parts.size()) {
        if (chunked_upload) {
          chunked_upload_done_sent_ = true;
          auto last = std::make_shared<std::string>("0\r\n\r\n");
          chunked_upload = false;  // written
          connection->transport->Write(
              asio::buffer(*last),
              [weak = std::weak_ptr<bool>(alive), this, last](const boost::system::error_code& e,
                                                               size_t) {
                if (weak.expired() || completed) return;
                if (e) return RetryOrFail(ReadError(e));
                ReadResponse();
              });
          return;
        }
        return ReadResponse();
      }
      UploadPart& part = parts[part_index];
      std::string& chunk = *upload_chunk;
      chunk.clear();
      bool part_done = false;
      switch (part.type) {
        case DataElement::Type::kBytes: {
          const size_t count = static_cast<size_t>(std::min<uint64_t>(part.remaining, kBufferSize));
          chunk.assign(part.element->AsStringView().substr(part.position, count));
          part.position += count;
          part.remaining -= count;
          part_done = part.remaining == 0;
          break;
        }
        case DataElement::Type::kFile: {
          const size_t count = static_cast<size_t>(std::min<uint64_t>(part.remaining, kBufferSize));
          chunk.resize(count);
          const ssize_t n = count ? pread(part.file.get(), chunk.data(), count,
                                          static_cast<off_t>(part.position))
                                  : 0;
          if (n < 0 || (n == 0 && count > 0)) return Complete(ERR_UPLOAD_FILE_CHANGED);
          chunk.resize(static_cast<size_t>(n));
          part.position += static_cast<uint64_t>(n);
          part.remaining -= static_cast<uint64_t>(n);
          part_done = part.remaining == 0;
          break;
        }
        case DataElement::Type::kDataPipe:
        case DataElement::Type::kChunkedDataPipe: {
          const bool sized = part.type == DataElement::Type::kDataPipe;
          if (sized && part.remaining == 0) {
            part_done = true;
            break;
          }
          size_t want = kBufferSize;
          if (sized) want = static_cast<size_t>(std::min<uint64_t>(part.remaining, kBufferSize));
          chunk.resize(want);
          size_t got = 0;
          ipc::DataPipeResult result = part.pipe.ReadData(
              std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), want), &got);
          if (result == ipc::DataPipeResult::kShouldWait) {
            chunk.clear();
            upload_watcher.Watch(part.pipe, ipc::kSignalReadable,
                                 base::BindRepeating(
                                     [](State* s, ipc::DataPipeResult, ipc::HandleSignalsState) {
                                       if (!s->completed) s->SendBody();
                                     },
                                     base::Unretained(this)));
            upload_watcher.Arm();
            return;
          }
          if (result != ipc::DataPipeResult::kOk) {
            chunk.clear();
            // A sized element that ends early has lied about its size.
            if (sized) return Complete(ERR_FAILED);
            part_done = true;
            break;
          }
          chunk.resize(got);
          if (sized) {
            part.remaining -= got;
            part_done = part.remaining == 0;
          }
          break;
        }
      }
      if (part_done) ++part_index;
      if (chunk.empty()) continue;
      upload_chunk_payload = chunk.size();
      if (chunked_upload) {
        std::ostringstream size;
        size << std::hex << chunk.size() << "\r\n";
        chunk = size.str() + chunk + "\r\n";
      }
      upload_chunk_sent = 0;
      return WriteUploadChunk();
    }
  }

  // Writes what is left of upload_chunk, as fast as the emulated upload
  // rate lets it; the next piece once it all went.
  void WriteUploadChunk() {
    size_t count = upload_chunk->size() - upload_chunk_sent;
    if (EmulationStage* emulation = host->emulation()) {
      base::TimeDelta retry;
      count = emulation->TakeWriteBudget(count, &retry);
      if (count == 0) {
        if (!upload_budget_timer)
          upload_budget_timer = std::make_unique<asio::steady_timer>(AsioLoop::Current()->context());
        upload_budget_timer->expires_after(
            std::chrono::microseconds(std::max<int64_t>(retry.InMicroseconds(), 1000)));
        upload_budget_timer->async_wait(
            [weak = std::weak_ptr<bool>(alive), this](const boost::system::error_code& e) {
              if (weak.expired() || completed || e) return;
              WriteUploadChunk();
            });
        return;
      }
    }
    connection->transport->Write(
        asio::buffer(upload_chunk->data() + upload_chunk_sent, count),
        [weak = std::weak_ptr<bool>(alive), this, keep = upload_chunk](
            const boost::system::error_code& error, size_t written) {
          if (weak.expired() || completed) return;
          if (error) return RetryOrFail(ReadError(error));
          upload_chunk_sent += written;
          if (upload_chunk_sent >= upload_chunk->size()) {
            upload_position += upload_chunk_payload;
            upload_chunk->clear();
            upload_chunk_sent = 0;
            ReportUploadProgress();
          }
          SendBody();
        });
  }

  // Tells a client that asked for it how far the body is: one report at a
  // time, each after the client acknowledged the one before, the newest
  // position then; the last one names the whole body (its size: 0 for a
  // chunked body, whose size nobody knows).
  void ReportUploadProgress() {
    // A body sent again (a retry, a 307) is not told again until it is
    // further than before: the client sees the position rise only.
    if (!request.enable_upload_progress || !client.is_bound() ||
        static_cast<int64_t>(upload_position) <= upload_reported) {
      return;
    }
    if (upload_progress_pending) {
      upload_progress_again = true;
      return;
    }
    upload_progress_pending = true;
    upload_reported = static_cast<int64_t>(upload_position);
    ++upload_acks_pending;
    client->OnUploadProgress(
        static_cast<int64_t>(upload_position), static_cast<int64_t>(upload_length),
        base::BindOnce(
            [](std::weak_ptr<bool> weak, State* s) {
              if (weak.expired()) return;
              s->UploadAckArrived();
              if (s->completed) return;
              s->upload_progress_pending = false;
              if (!s->upload_progress_again) return;
              s->upload_progress_again = false;
              s->ReportUploadProgress();
            },
            std::weak_ptr<bool>(alive), this));
  }
  bool chunked_upload_done_sent_ = false;

  // Before the answer's head: the client hears where the body got (the
  // whole of it, normally) even if it has not acknowledged the last
  // report, so the head never comes before the body's end.
  void FlushUploadProgress() {
    if (!request.enable_upload_progress || !client.is_bound() ||
        static_cast<int64_t>(upload_position) <= upload_reported) {
      return;
    }
    upload_reported = static_cast<int64_t>(upload_position);
    upload_progress_again = false;
    ++upload_acks_pending;
    client->OnUploadProgress(
        static_cast<int64_t>(upload_position), static_cast<int64_t>(upload_length),
        base::BindOnce(
            [](std::weak_ptr<bool> weak, State* s) {
              if (!weak.expired()) s->UploadAckArrived();
            },
            std::weak_ptr<bool>(alive), this));
  }

  // A reused socket that fails before the first byte of its answer was
  // most likely closed by the server meanwhile: an idempotent request is
  // sent once more on a new one.
  void RetryOrFail(int error) {
    const bool before_any_byte = !reader || reader->received() == 0;
    if (connection && connection->reused && before_any_byte && !retried &&
        IsIdempotent(request.method) && body_resendable) {
      retried = true;
      host->pool()->ReleaseConnection(std::move(connection), false);
      for (UploadPart& part : parts) RewindPart(part);
      reader.reset();
      return Connect(true);
    }
    Complete(error);
  }

  void RewindPart(UploadPart& part) {
    if (part.type == DataElement::Type::kBytes) {
      part.remaining = part.element->bytes().size();
      part.position = 0;
    } else if (part.type == DataElement::Type::kFile) {
      // Rewound from the element's own range.
      struct stat info;
      fstat(part.file.get(), &info);
      const uint64_t file_size = static_cast<uint64_t>(info.st_size);
      const uint64_t offset = std::min<uint64_t>(part.element->offset(), file_size);
      part.position = offset;
      part.remaining = part.element->length() == DataElement::kUnknownLength
                           ? file_size - offset
                           : std::min<uint64_t>(part.element->length(), file_size - offset);
    }
  }

  // ---- Response ---------------------------------------------------------------------

  void ReadResponse() {
    head_answered = false;
    answered_head.reset();
    reader = std::make_unique<ResponseReader>(request.method == "HEAD");
    eof = false;
    body_done = false;
    StartRead();
  }

  void StartRead() {
    if (reading || eof || !connection) return;
    reading = true;
    connection->transport->ReadSome(
        asio::buffer(*read_buffer),
        [weak = std::weak_ptr<bool>(alive), this, buffer = read_buffer](
            const boost::system::error_code& error, size_t n) {
          if (weak.expired() || completed) return;
          reading = false;
          if (n > 0) reader->Append(std::string_view(buffer->data(), n));
          if (error) {
            if (!IsEof(error) && reader->received() == 0) return RetryOrFail(ReadError(error));
            if (!IsEof(error) && !reader->head_done()) return Complete(ReadError(error));
            if (reader->received() == 0) return RetryOrFail(ERR_EMPTY_RESPONSE);
            eof = true;
          }
          Process();
        });
  }

  void Process() {
    if (completed || waiting_for_redirect) return;
    if (!reader->head_done()) {
      ResponseReader::Step step = reader->Next(body_buffer.data(), body_buffer.size());
      if (step.kind == ResponseReader::Step::kNeedMore) {
        if (eof) step = reader->Eof();
        if (step.kind == ResponseReader::Step::kNeedMore) return StartRead();
      }
      if (step.kind == ResponseReader::Step::kError) return Complete(step.error);
      // Headers (possibly already with the end of a body-less answer).
      return OnHeaders();
    }
    Pump();
  }

  void OnHeaders() {
    FlushUploadProgress();
    NetLog::Get()->AddEntry(NetLogEventType::kHttpTransactionReadResponseHeaders, net_log,
                            NetLogPhase::kNone, [&](NetLogCaptureMode mode) {
                              base::Value::Dict params;
                              params.Set("headers", NetLogHeaderLines(reader->raw_headers(), mode));
                              return params;
                            });
    if (header_client.is_bound() && !head_answered) {
      // Nothing acts on the head (cookies, logins, redirects) before the
      // browser has seen it as it came and given its answer.
      header_client->OnHeadersReceived(
          std::string(reader->raw_headers()), connection ? connection->remote : IPEndPoint(),
          base::BindOnce(
              [](std::weak_ptr<bool> weak, State* s, int32_t error,
                 std::optional<std::string> head, std::optional<base::Url> redirect) {
                if (weak.expired() || s->completed) return;
                if (error != OK) return s->Complete(error);
                s->head_answered = true;
                if (redirect) {
                  if (!redirect->is_valid()) return s->Complete(ERR_INVALID_REDIRECT);
                  // Built from the parsed URL only: nothing else of the
                  // answer's text reaches the head.
                  s->answered_head = "HTTP/1.1 307 Internal Redirect\r\nLocation: " +
                                     redirect->spec() +
                                     "\r\nNon-Authoritative-Reason: Delegate\r\n\r\n";
                } else if (head) {
                  s->answered_head = std::move(*head);
                }
                s->OnHeaders();
              },
              std::weak_ptr<bool>(alive), this));
      return;
    }
    auto headers = std::make_shared<HttpResponseHeaders>(
        answered_head ? std::string_view(*answered_head) : std::string_view(reader->raw_headers()));
    header_bytes = static_cast<int64_t>(reader->raw_headers().size()) + 2;
    KeepCookies(headers.get());
    URLResponseHead head;
    head.request_start = request_start;
    head.response_start = base::TimeTicks::Now();
    head.request_time = request_time;
    head.response_time = base::Time::Now();
    head.headers = headers;
    headers->GetMimeTypeAndCharset(&head.mime_type, &head.charset);
    head.remote_endpoint = connection ? connection->remote : IPEndPoint();
    head.encoded_data_length = header_bytes;
    std::string location;
    // Every head of a checked request, redirects too, before the page
    // hears of it.
    if (CorsStageWithPreflight* cors = host->full_cors()) {
      if (int error = cors->CheckHead(request, params, *headers, &cors_reason); error != OK)
        return Complete(error);
    }
    if (!auth_declined && HandleAuthChallenge(*headers)) return;
    if (headers->IsRedirect(&location) && request.redirect_mode != RedirectMode::kManual)
      return OnRedirect(std::move(head), location);
    if (!host->full_cors()) {
      if (int error = host->cors()->CheckResponse(request, params, *headers); error != OK)
        return Complete(error);
    }
    if (HttpCacheStage* cache = host->http_cache()) {
      if (headers->response_code() == 304 && sent_validators) {
        if (std::optional<CachedResponse> merged = cache->OnNotModified(request, *headers)) {
          DrainRedirectBodyAndRelease();
          return DeliverStored(std::move(*merged));
        }
      }
    }
    if (std::optional<std::string> coding = headers->GetNormalizedHeader("Content-Encoding")) {
      decoder = ContentDecoder::Create(*coding);
      // A HEAD answer or a 204 has nothing to decode.
      if (request.method == "HEAD") decoder.reset();
    }
    if (HttpCacheStage* cache = host->http_cache(); cache && request.method == "GET") {
      // The cache keeps the body as the client gets it: decoded, so the
      // head it keeps says nothing of a coding or the coded length.
      HttpResponseHeaders stored = *headers;
      if (decoder) {
        stored.RemoveHeader("Content-Encoding");
        stored.RemoveHeader(names::kContentLength);
      }
      cache_writer = cache->BeginStore(request, stored);
    }
    head.content_length = decoder ? -1 : headers->GetContentLength();
    if (request.method == "HEAD") head.content_length = 0;
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe(kBodyPipeCapacity);
    if (!pipe) return Complete(ERR_INSUFFICIENT_RESOURCES);
    producer = std::move(pipe->producer);
    base::TimeDelta latency;
    if (EmulationStage* emulation = host->emulation()) latency = emulation->LatencyBeforeHead();
    auto deliver = [this, head = std::move(head),
                    consumer = std::make_shared<ipc::DataPipeConsumerHandle>(
                        std::move(pipe->consumer))]() mutable {
      response_started = true;
      if (client.is_bound()) client->OnReceiveResponse(std::move(head), std::move(*consumer));
      Pump();
    };
    if (latency.is_positive()) {
      delay_timer = std::make_unique<asio::steady_timer>(AsioLoop::Current()->context());
      delay_timer->expires_after(std::chrono::microseconds(latency.InMicroseconds()));
      delay_timer->async_wait([weak = std::weak_ptr<bool>(alive), this,
                               deliver = std::move(deliver)](const boost::system::error_code& e) mutable {
        if (weak.expired() || completed || e) return;
        deliver();
      });
      return;
    }
    deliver();
  }

  // ---- Authentication ---------------------------------------------------------------

  static constexpr int kAuthRoundLimit = 10;

  // A 401 from the server, or a 407 from the proxy a plain request went
  // through, with a challenge the service can answer: the kept credentials
  // once, else the embedder's; the load goes again with them. False when
  // the answer is to be delivered as it is.
  bool HandleAuthChallenge(const HttpResponseHeaders& headers) {
    const int code = headers.response_code();
    const bool is_proxy = code == 407;
    if (code != 401 && !(is_proxy && proxy.kind != ProxyChoice::Kind::kDirect &&
                         request.url.SchemeIs("http")))
      return false;
    if (auth_rounds >= kAuthRoundLimit) return false;
    // A request that carries no credentials sends no login either.
    if (!is_proxy && request.credentials_mode == CredentialsMode::kOmit) return false;
    std::vector<std::string> values;
    std::string value;
    for (size_t iter = 0;
         headers.EnumerateHeader(&iter, is_proxy ? "Proxy-Authenticate" : "WWW-Authenticate", &value);)
      values.push_back(value);
    std::optional<HttpAuthChallenge> challenge = ChooseAuthChallenge(values);
    if (!challenge) return false;
    MeetChallenge(
        *challenge, is_proxy, headers.ToRawString(),
        [this, challenge = *challenge, is_proxy](const AuthCredentials& credentials) {
          return SendWithCredentials(challenge, is_proxy, credentials);
        },
        [this] {
          // Declined: the challenge's own answer is the response.
          auth_declined = true;
          OnHeaders();
        });
    return true;
  }

  // A 407 to the CONNECT of the tunnel to the origin (https through an
  // HTTP proxy): the same login as a plain request's 407, and the tunnel
  // is made again with the credentials. Declined, or nothing to answer:
  // the load fails, since what the proxy said is no answer of the origin's.
  void HandleTunnelAuthChallenge(const PoolKey& key) {
    std::optional<HttpAuthChallenge> challenge =
        auth_rounds < kAuthRoundLimit
            ? ChooseAuthChallenge(host->pool()->TunnelAuthChallenges(key))
            : std::nullopt;
    if (!challenge) return Complete(ERR_PROXY_AUTH_REQUESTED);
    std::string authority = key.host.find(':') != std::string::npos ? "[" + key.host + "]" : key.host;
    authority += ":" + std::to_string(key.port);
    MeetChallenge(
        *challenge, /*is_proxy=*/true, std::string(),
        [this, challenge = *challenge, authority](const AuthCredentials& credentials) {
          std::optional<std::string> value =
              BuildAuthorization(challenge, credentials, "CONNECT", authority, NewCnonce());
          if (!value) return false;
          tunnel_authorization = std::move(*value);
          Connect(true);
          return true;
        },
        [this] { Complete(ERR_PROXY_AUTH_REQUESTED); });
  }

  // One round of a challenge: the credentials the context keeps for it
  // (once per load), else the embedder's answer; `retry` sends them (false:
  // they cannot be sent), `declined` runs when there are none to send.
  void MeetChallenge(const HttpAuthChallenge& challenge, bool is_proxy,
                     std::string response_headers,
                     std::function<bool(const AuthCredentials&)> retry,
                     std::function<void()> declined) {
    // No round before this one sent credentials.
    const bool first_attempt = auth_rounds == 0;
    ++auth_rounds;
    AuthChallengeInfo info;
    info.is_proxy = is_proxy;
    info.url = request.url.possibly_invalid_spec();
    info.response_headers = std::move(response_headers);
    info.first_auth_attempt = first_attempt;
    // Only the browser's own factories name a page's main frame: a
    // renderer's sub-resource could claim to be one.
    info.page_id = params.page_id;
    info.is_main_frame = params.page_id != 0 && params.is_trusted && request.is_navigation &&
                         request.resource_type == ResourceType::kMainFrame;
    if (is_proxy) {
      info.challenger_scheme = proxy.kind == ProxyChoice::Kind::kHttps ? "https" : "http";
      info.challenger_host = proxy.host;
      info.challenger_port = proxy.port;
    } else {
      info.challenger_scheme = request.url.scheme();
      info.challenger_host = request.url.host();
      info.challenger_port = static_cast<uint16_t>(PortOf(request.url));
    }
    info.scheme = challenge.scheme;
    info.realm = challenge.realm();
    info.challenge = challenge.text;
    info.path = request.url.path();
    // What a child process's loads were answered with serves its loads
    // only: no process is answered with another's credentials.
    const std::string owner =
        params.is_trusted && params.process_id != 0
            ? "child " + std::to_string(params.process_id) + " "
            : std::string();
    const std::string key = owner + (is_proxy ? "proxy " : "server ") + info.challenger_scheme +
                            "://" + info.challenger_host + ":" +
                            std::to_string(info.challenger_port) + " " + info.scheme + " " +
                            info.realm;
    if (auth_cache_tried.insert(key).second) {
      if (std::optional<AuthCredentials> kept = host->LookUpAuth(key)) {
        if (retry(*kept)) return;
      }
    }
    // Only the browser's own factories name their requests: an id that a
    // renderer wrote could pass its challenge off as another request's.
    host->AskForAuth(params.process_id, params.is_trusted ? request.request_id : 0, info,
                     [weak = std::weak_ptr<bool>(alive), this, key, retry = std::move(retry),
                      declined = std::move(declined)](std::optional<AuthCredentials> credentials) {
                       if (weak.expired() || completed) return;
                       if (credentials) {
                         host->StoreAuth(key, *credentials);
                         if (retry(*credentials)) return;
                       }
                       declined();
                     });
  }

  static std::string NewCnonce() {
    unsigned char random[12];
    RAND_bytes(random, sizeof(random));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string cnonce;
    for (unsigned char c : random) {
      cnonce += kHex[c >> 4];
      cnonce += kHex[c & 15];
    }
    return cnonce;
  }

  // False (nothing done) when the credentials cannot go in a header or
  // the body cannot be sent again.
  bool SendWithCredentials(const HttpAuthChallenge& challenge, bool is_proxy,
                           const AuthCredentials& credentials) {
    if (!body_resendable) return false;
    std::optional<std::string> value = BuildAuthorization(challenge, credentials, request.method,
                                                          TargetOf(request.url), NewCnonce());
    if (!value) return false;
    if (is_proxy)
      proxy_authorization = std::move(*value);
    else
      request.headers.SetHeader("Authorization", *value);
    DrainRedirectBodyAndRelease();
    for (UploadPart& part : parts) RewindPart(part);
    retried = false;
    reader.reset();
    decoder.reset();
    Connect(false);
    return true;
  }

  void OnRedirect(URLResponseHead head, const std::string& location) {
    if (++redirects > kRedirectLimit) return Complete(ERR_TOO_MANY_REDIRECTS);
    base::Url target = request.url.Resolve(location);
    if (!target.is_valid()) return Complete(ERR_INVALID_REDIRECT);
    // The browser's own requests hear of a redirect to another scheme (an
    // application's scheme, say) and may start the new URL elsewhere; the
    // network never follows it.
    const bool network_target = target.SchemeIs("http") || target.SchemeIs("https");
    if (!network_target && !params.is_trusted) return Complete(ERR_UNSAFE_REDIRECT);
    if (request.redirect_mode == RedirectMode::kError) return Complete(ERR_FAILED);
    std::optional<std::string> policy = head.headers->GetNormalizedHeader(names::kReferrerPolicy);
    pending_redirect = RedirectInfo::Compute(
        request.method, request.url, request.site_for_cookies,
        request.resource_type == ResourceType::kMainFrame
            ? RedirectInfo::FirstPartyUrlPolicy::kUpdateUrlOnRedirect
            : RedirectInfo::FirstPartyUrlPolicy::kNeverChangeUrl,
        request.referrer_policy, request.referrer, head.headers->response_code(), target,
        policy ? std::optional<std::string_view>(*policy) : std::nullopt, false, true);
    // The socket goes back only if the redirect's own body is over.
    DrainRedirectBodyAndRelease();
    waiting_for_redirect = true;
    if (client.is_bound()) client->OnReceiveRedirect(pending_redirect, std::move(head));
  }

  void DrainRedirectBodyAndRelease() {
    if (!connection) return;
    bool reusable = false;
    for (int i = 0; i < 64; ++i) {
      ResponseReader::Step step = reader->Next(body_buffer.data(), body_buffer.size());
      if (step.kind == ResponseReader::Step::kBody) continue;
      reusable = step.kind == ResponseReader::Step::kDone && reader->keep_alive() && !eof;
      break;
    }
    host->pool()->ReleaseConnection(std::move(connection), reusable);
  }

  void FollowRedirect(std::vector<std::string> removed, HttpRequestHeaders modified,
                      HttpRequestHeaders modified_cors_exempt) {
    if (!waiting_for_redirect || completed) return;
    waiting_for_redirect = false;
    if (!pending_redirect.new_url.SchemeIs("http") && !pending_redirect.new_url.SchemeIs("https"))
      return Complete(ERR_UNSAFE_REDIRECT);
    const bool method_changed = pending_redirect.new_method != request.method;
    UpdateRequestForRedirect(pending_redirect, removed, modified, modified_cors_exempt, &request);
    if (method_changed || !request.request_body) {
      parts.clear();
      upload_length = 0;
      chunked_upload = false;
    } else {
      // 307 and 308 send the same body again.
      if (!body_resendable) return Complete(ERR_FAILED);
      for (UploadPart& part : parts) RewindPart(part);
    }
    retried = false;
    reader.reset();
    decoder.reset();
    unsent = {};
    if (CorsStageWithPreflight* cors = host->full_cors()) {
      // The new URL is a new request: one that needs a preflight asks
      // the new server first, as the first one asked the old.
      std::optional<ResourceRequest> preflight;
      if (int error = cors->Begin(request, params, &preflight, &cors_reason); error != OK)
        return Complete(error);
      if (preflight) return SendPreflightThen(std::move(*preflight), &State::ResolveProxy);
    } else if (int error = host->cors()->CheckRequest(request, params); error != OK) {
      return Complete(error);
    }
    ResolveProxy();
  }

  // Moves body bytes from the socket through the decoder into the pipe,
  // as far as the pipe takes them.
  void Pump() {
    while (!completed) {
      // Bytes decoded but not yet taken by the pipe go first.
      if (!unsent.empty()) {
        size_t allowed = unsent.size();
        if (EmulationStage* emulation = from_cache ? nullptr : host->emulation()) {
          base::TimeDelta retry;
          allowed = emulation->TakeReadBudget(allowed, &retry);
          if (allowed == 0) return WaitForBudget(retry);
        }
        size_t written = 0;
        ipc::DataPipeResult result = producer.WriteData(unsent.substr(0, allowed), &written);
        if (result == ipc::DataPipeResult::kOk) {
          NetLog::Get()->AddEntry(
              NetLogEventType::kUrlRequestJobFilteredBytesRead, net_log, NetLogPhase::kNone,
              [&](NetLogCaptureMode mode) {
                base::Value::Dict params;
                params.Set("byte_count", static_cast<int>(written));
                if (mode == NetLogCaptureMode::kEverything)
                  params.Set("bytes", base::Base64Encode(unsent.substr(0, written)));
                return params;
              });
          unsent.remove_prefix(written);
          continue;
        }
        if (result == ipc::DataPipeResult::kShouldWait) {
          producer_watcher.Watch(producer, ipc::kSignalWritable,
                                 base::BindRepeating(
                                     [](State* s, ipc::DataPipeResult r, ipc::HandleSignalsState) {
                                       if (s->completed) return;
                                       if (r != ipc::DataPipeResult::kOk)
                                         return s->Complete(ERR_ABORTED);
                                       s->Pump();
                                     },
                                     base::Unretained(this)));
          producer_watcher.Arm();
          return;
        }
        // The reader closed the body: nothing more is wanted.
        return Complete(ERR_ABORTED);
      }
      out.clear();
      if (raw_offset < raw.size()) {
        if (!decoder) {
          unsent = std::string_view(raw).substr(raw_offset);
          raw_offset = raw.size();
        } else {
          size_t consumed = 0, produced = 0;
          const int error = decoder->Decode(
              reinterpret_cast<const uint8_t*>(raw.data()) + raw_offset, raw.size() - raw_offset,
              &consumed, decode_buffer.data(), decode_buffer.size(), &produced);
          if (error != OK) return Complete(error);
          raw_offset += consumed;
          out.assign(reinterpret_cast<const char*>(decode_buffer.data()), produced);
          if (consumed == 0 && produced == 0) raw_offset = raw.size();
          unsent = out;
        }
        decoded_body += static_cast<int64_t>(unsent.size());
        if (cache_writer) cache_writer->Append(unsent);
        continue;
      }
      raw.clear();
      raw_offset = 0;
      if (body_done) return Finish();
      ResponseReader::Step step = reader->Next(body_buffer.data(), body_buffer.size());
      switch (step.kind) {
        case ResponseReader::Step::kBody:
          encoded_body += static_cast<int64_t>(step.body_bytes);
          if (!decoder) {
            // Without a coding the bytes go on from where the reader put them.
            unsent = std::string_view(body_buffer.data(), step.body_bytes);
            decoded_body += static_cast<int64_t>(step.body_bytes);
            if (cache_writer) cache_writer->Append(unsent);
            continue;
          }
          raw.assign(body_buffer.data(), step.body_bytes);
          continue;
        case ResponseReader::Step::kDone:
          body_done = true;
          continue;
        case ResponseReader::Step::kError:
          return Complete(step.error);
        case ResponseReader::Step::kHeaders:
        case ResponseReader::Step::kNeedMore:
          if (eof) {
            step = reader->Eof();
            if (step.kind == ResponseReader::Step::kError) return Complete(step.error);
            body_done = true;
            continue;
          }
          return StartRead();
      }
    }
  }

  // Emulated throughput: the rest of the bytes wait their turn.
  void WaitForBudget(base::TimeDelta retry) {
    if (!budget_timer) budget_timer = std::make_unique<asio::steady_timer>(AsioLoop::Current()->context());
    budget_timer->expires_after(std::chrono::microseconds(std::max<int64_t>(retry.InMicroseconds(), 1000)));
    budget_timer->async_wait([weak = std::weak_ptr<bool>(alive), this](const boost::system::error_code& e) {
      if (weak.expired() || completed || e) return;
      Pump();
    });
  }

  void Finish() {
    if (cache_writer) {
      cache_writer->Finish(true);
      cache_writer.reset();
    }
    const bool reusable = reader && reader->keep_alive() && !eof;
    if (connection) host->pool()->ReleaseConnection(std::move(connection), reusable);
    Complete(OK);
  }

  void Complete(int error) {
    if (completed) return;
    completed = true;
    auto net_error = [error](NetLogCaptureMode) {
      base::Value::Dict params;
      if (error != OK) params.Set("net_error", error);
      return params;
    };
    NetLog::Get()->AddEntry(NetLogEventType::kUrlRequestStartJob, net_log, NetLogPhase::kEnd,
                            net_error);
    NetLog::Get()->AddEntry(NetLogEventType::kRequestAlive, net_log, NetLogPhase::kEnd, net_error);
    waiting_for_redirect = false;
    upload_watcher.Cancel();
    producer_watcher.Cancel();
    delay_timer.reset();
    budget_timer.reset();
    upload_budget_timer.reset();
    if (cache_writer) {
      cache_writer->Finish(false);
      cache_writer.reset();
    }
    if (pool_request) host->pool()->CancelRequest(pool_request);
    pool_request = 0;
    // A socket in the middle of an exchange cannot carry another.
    if (connection) host->pool()->ReleaseConnection(std::move(connection), false);
    producer.reset();
    URLLoaderCompletionStatus status(error);
    if (error != OK) status.cors_error_reason = cors_reason.substr(0, 1024);
    // Only the browser's own loads (navigations) are shown the refused
    // chain: a renderer has no use for it.
    if (params.is_trusted && IsCertificateError(error) && rejected_chain.size() <= 16)
      status.ssl_certificate_chain = std::move(rejected_chain);
    status.completion_time = base::TimeTicks::Now();
    status.encoded_data_length = header_bytes + encoded_body;
    status.encoded_body_length = encoded_body;
    status.decoded_body_length = decoded_body;
    if (client.is_bound()) client->OnComplete(status);
    // A pipe closed with a reply of the client's unread makes the client's
    // end fail before it reads what came last (the completion): it closes
    // once the acknowledgements owed have arrived.
    if (upload_acks_pending == 0) client.reset();
    MaybeDone();
  }

  void UploadAckArrived() {
    --upload_acks_pending;
    if (upload_acks_pending == 0 && completed && client.is_bound()) {
      client.reset();
      MaybeDone();
    }
  }

  void MaybeDone() {
    // The page may keep its end of a completed load's pipe a while.
    if (completed && !client.is_bound() && !receiver.is_bound()) host->LoaderDone(self);
  }
};

HttpLoader::HttpLoader(LoaderHost* host, URLLoaderFactoryParams params, ResourceRequest request,
                       PendingReceiver<URLLoader> loader, PendingRemote<URLLoaderClient> client,
                       uint32_t options)
    : s_(std::make_unique<State>(this, host, std::move(params), std::move(request))) {
  s_->options = options;
  if (loader.is_valid() && s_->receiver.Bind(std::move(loader))) {
    s_->receiver.set_disconnect_handler(base::BindOnce(
        [](State* s) {
          s->receiver.reset();
          // Dropping the loader cancels the load.
          if (!s->completed) return s->Complete(ERR_ABORTED);
          s->MaybeDone();
        },
        base::Unretained(s_.get())));
  }
  s_->client.Bind(std::move(client));
  s_->client.set_disconnect_handler(base::BindOnce(
      [](State* s) {
        s->client.reset();
        if (!s->completed) return s->Complete(ERR_ABORTED);
        s->MaybeDone();
      },
      base::Unretained(s_.get())));
}

HttpLoader::~HttpLoader() {
  *s_->alive = false;
  s_->upload_watcher.Cancel();
  s_->producer_watcher.Cancel();
  if (s_->pool_request) s_->host->pool()->CancelRequest(s_->pool_request);
  if (s_->connection) s_->host->pool()->ReleaseConnection(std::move(s_->connection), false);
}

void HttpLoader::SetHeaderClient(PendingRemote<TrustedHeaderClient> header_client,
                                 FactoryHeaderClient factory_header_client) {
  s_->factory_header_client = std::move(factory_header_client);
  if (!header_client.is_valid()) return;
  s_->header_client.Bind(std::move(header_client));
}

void HttpLoader::Start() { s_->Start(); }

void HttpLoader::Abort(int error) {
  s_->Complete(error);
}

void HttpLoader::FollowRedirect(std::vector<std::string> removed_headers,
                                HttpRequestHeaders modified_headers,
                                HttpRequestHeaders modified_cors_exempt_headers,
                                std::optional<base::Url>) {
  // A new URL of the client's choice is not taken: the redirect decides.
  s_->FollowRedirect(std::move(removed_headers), std::move(modified_headers),
                     std::move(modified_cors_exempt_headers));
}

}  // namespace platform::net::service
