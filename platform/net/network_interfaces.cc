/*
 * Turns calls on the network interfaces into messages and back. A Proxy method writes its
 * arguments into a Writer and sends the message; the matching Stub::Accept reads the fields in the
 * same order, checks them and then calls the implementation. Accept returns false, before the
 * implementation has been called, for a message that does not read, breaks a rule or has an
 * unknown name. Calls with an answer go through SendRequest, and their callback also runs, with a
 * fallback value, when the reply is dropped. Writer and reader of a message must change together,
 * since field order, widths and the order of pipe ends are the whole agreement between them.
 */
#include "platform/net/network_interfaces.h"

#include <cmath>
#include <utility>

#include "platform/base/strings.h"
#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"

namespace platform::net {
namespace {

using ipc::Message;
using Writer = ipc::MessageWriter;
using Reader = ipc::MessageReader;

// Lists longer than this are refused whatever the payload holds: no
// sender has a reason for more, and a count is checked before anything
// is reserved for it.
constexpr uint32_t kMaxListEntries = 4096;

// For messages without an answer. The writer is taken by value because its message, with the
// descriptors collected in it, is moved into the endpoint; calls that expect an answer use
// SendRequest instead.
void Send(ipc::Endpoint* endpoint, Writer writer) { endpoint->Send(std::move(writer.message)); }

// An invalid URL is written as its raw text too, so it arrives as an invalid URL rather than
// making the message unreadable.
void PutUrl(Writer* w, const base::Url& url) { w->Text(url.possibly_invalid_spec()); }
bool GetUrl(Reader* r, base::Url* url) {
  std::string text;
  if (!r->Text(&text)) return false;
  base::Url parsed(text);
  // A text that parses as valid must equal the parsed URL's own spec, so that both sides hold the
  // same string and no second spelling of a URL gets through. A text that does not parse is let
  // through as an invalid URL; messages that need a valid one test is_valid themselves, as
  // Preconnect, OnCertificateError and CreateWebSocket do.
  if (parsed.is_valid() && parsed.spec() != text) return false;
  *url = std::move(parsed);
  return true;
}

// Reads the length of a list and bounds it twice: by kMaxListEntries and by the bytes still
// unread, since an entry takes at least one byte. A count of 100 with 40 bytes left is refused
// before the loop starts. The writers do not apply the limit, so a sender has to keep its lists to
// 4096 entries.
bool GetCount(Reader* r, uint32_t* count) {
  return r->Value(count) && *count <= kMaxListEntries && *count <= r->in.size();
}

void PutPath(Writer* w, const base::FilePath& path) { w->Text(path.value()); }
bool GetPath(Reader* r, base::FilePath* path) {
  std::string text;
  // System calls end a path at the first NUL, so a path with one inside would name a different
  // file when opened than the one the string shows.
  if (!r->Text(&text) || text.find('\0') != std::string::npos) return false;
  *path = base::FilePath(text);
  return true;
}

// Texts that end up in request lines or headers: no CR, LF or NUL.
bool IsHeaderSafe(const std::string& text) {
  // The length 3 is given explicitly because a view made from the literal alone would end at its
  // NUL and search just for CR and LF.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// The suites follow their count, each as a 16-bit number. The versions come first and are checked
// by the reader, not here.
void PutSslConfig(Writer* w, const SslConfig& config) {
  w->Value<uint16_t>(config.version_min);
  w->Value<uint16_t>(config.version_max);
  w->Value<uint32_t>(static_cast<uint32_t>(config.disabled_cipher_suites.size()));
  for (uint16_t suite : config.disabled_cipher_suites) w->Value<uint16_t>(suite);
}
bool GetSslConfig(Reader* r, SslConfig* config) {
  uint32_t count = 0;
  if (!r->Value(&config->version_min) || !r->Value(&config->version_max) || !GetCount(r, &count))
    return false;
  // Suites are appended below, so a config that already held some must be emptied first.
  config->disabled_cipher_suites.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t suite = 0;
    if (!r->Value(&suite)) return false;
    config->disabled_cipher_suites.push_back(suite);
  }
  // Only TLS 1.2 and 1.3 exist for the service, in order.
  auto known = [](uint16_t v) { return v == kTlsVersion12 || v == kTlsVersion13; };
  // Three pairs pass: 1.2 to 1.2, 1.2 to 1.3 and 1.3 to 1.3. A minimum of 0x0304 with a maximum of
  // 0x0303 fails the comparison, and 0x0302 at either end fails `known`. The initial settings and
  // later updates both come through here, so the rule holds for each way a TLS config reaches a
  // receiver.
  return known(config->version_min) && known(config->version_max) &&
         config->version_min <= config->version_max;
}

// All fields are written whatever the mode is, so the layout does not depend on it: a direct
// config still carries its PAC address and rule texts, empty or not.
void PutProxyConfig(Writer* w, const ProxyConfig& config) {
  w->Value<int32_t>(static_cast<int32_t>(config.mode));
  w->Text(config.pac_url);
  w->Bool(config.pac_mandatory);
  w->Text(config.proxy_rules);
  w->Text(config.bypass_rules);
}
bool GetProxyConfig(Reader* r, ProxyConfig* config) {
  // The mode must lie between 0 and kSystem, the last enumerator; a mode added after it needs this
  // bound raised or its messages are refused. The rule texts are passed on as they are, without
  // being parsed here.
  return r->Enum(&config->mode, 0, static_cast<int>(ProxyConfig::Mode::kSystem)) &&
         r->Text(&config->pac_url) && r->Bool(&config->pac_mandatory) &&
         r->Text(&config->proxy_rules) && r->Text(&config->bypass_rules);
}

void PutPattern(Writer* w, const CorsOriginPattern& p) {
  w->Text(p.protocol);
  w->Text(p.domain);
  w->Value<uint16_t>(p.port);
  w->Bool(p.allow_subdomains);
}
bool GetPattern(Reader* r, CorsOriginPattern* p) {
  // The port is read as written, and 0 is legal: it stands for any port.
  return r->Text(&p->protocol) && r->Text(&p->domain) && r->Value(&p->port) &&
         r->Bool(&p->allow_subdomains);
}
void PutPatterns(Writer* w, const std::vector<CorsOriginPattern>& list) {
  w->Value<uint32_t>(static_cast<uint32_t>(list.size()));
  for (const CorsOriginPattern& p : list) PutPattern(w, p);
}
// Appends to `list`, so the caller passes an empty one. When an entry fails, those read before it
// stay in the list; GetParams drops the whole entry in that case.
bool GetPatterns(Reader* r, std::vector<CorsOriginPattern>* list) {
  uint32_t count = 0;
  if (!GetCount(r, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    CorsOriginPattern p;
    if (!GetPattern(r, &p)) return false;
    list->push_back(std::move(p));
  }
  return true;
}

// One session's conditions: its id, then the values; a negative latency
// or a rate that is negative, NaN or infinite does not read.
void PutConditions(Writer* w, const base::UnguessableToken& id,
                   const NetworkConditionsParams& conditions) {
  // The token travels as two 64-bit halves, high half first, and GetConditions puts them together
  // again in that order.
  w->Value<uint64_t>(id.GetHighForSerialization());
  w->Value<uint64_t>(id.GetLowForSerialization());
  w->Bool(conditions.offline);
  w->Value<int64_t>(conditions.latency_microseconds);
  w->Value<double>(conditions.download_throughput);
  w->Value<double>(conditions.upload_throughput);
}
bool GetConditions(Reader* r, base::UnguessableToken* id, NetworkConditionsParams* conditions) {
  // The comparison alone already refuses NaN, since NaN >= 0 is false, but it would let infinity
  // through; isfinite closes that gap. Zero passes and means no limit.
  auto is_rate = [](double value) { return std::isfinite(value) && value >= 0; };
  uint64_t high = 0, low = 0;
  if (!r->Value(&high) || !r->Value(&low) || !r->Bool(&conditions->offline) ||
      !r->Value(&conditions->latency_microseconds) ||
      !r->Value(&conditions->download_throughput) || !r->Value(&conditions->upload_throughput)) {
    return false;
  }
  // Two numbers need not form a token: Deserialize gives nothing for a pair it does not accept,
  // and the message is refused then. `id` is assigned last, once the values have passed too.
  std::optional<base::UnguessableToken> token = base::UnguessableToken::Deserialize(high, low);
  if (!token || conditions->latency_microseconds < 0 ||
      !is_rate(conditions->download_throughput) || !is_rate(conditions->upload_throughput)) {
    return false;
  }
  *id = *token;
  return true;
}

// Writes the parameters in the order in which GetParams reads them. The reference is not const
// because the four pipe ends at the end are moved out: after the call `p` no longer owns them and
// cannot be sent a second time.
void PutParams(Writer* w, NetworkContextParams& p) {
  PutPath(w, p.file_path);
  w->Bool(p.in_memory);
  w->Text(p.user_agent);
  w->Text(p.accept_language);
  w->Bool(p.enable_brotli);
  w->Bool(p.enable_zstd);
  w->Bool(p.enable_referrers);
  w->Bool(p.http_cache_enabled);
  w->Value<int64_t>(p.http_cache_max_size);
  w->Bool(p.enable_encrypted_cookies);
  w->Bool(p.restore_old_session_cookies);
  w->Bool(p.persist_session_cookies);
  // An optional group is a flag followed by its fields when the flag is true. That keeps an absent
  // config, which means the service's defaults, apart from one whose fields happen to have default
  // values.
  w->Bool(p.initial_ssl_config.has_value());
  if (p.initial_ssl_config) PutSslConfig(w, *p.initial_ssl_config);
  w->Bool(p.initial_proxy_config.has_value());
  if (p.initial_proxy_config) PutProxyConfig(w, *p.initial_proxy_config);
  w->Bool(p.file_paths.has_value());
  if (p.file_paths) {
    const NetworkContextFilePaths& f = *p.file_paths;
    PutPath(w, f.data_directory);
    PutPath(w, f.unsandboxed_data_path);
    w->Bool(f.trigger_migration);
    PutPath(w, f.http_cache_directory);
    w->Text(f.cookie_database_name);
    w->Text(f.trust_token_database_name);
    w->Text(f.reporting_and_nel_store_database_name);
    w->Text(f.transport_security_persister_file_name);
  }
  w->Value<uint32_t>(static_cast<uint32_t>(p.cors_origin_access_list.size()));
  for (const CorsOriginAccessPatterns& entry : p.cors_origin_access_list) {
    w->Text(entry.source_origin);
    PutPatterns(w, entry.allow_patterns);
    PutPatterns(w, entry.block_patterns);
  }
  // The conditions keep the order of the vector, which the receiver rebuilds entry by entry.
  w->Value<uint32_t>(static_cast<uint32_t>(p.initial_network_conditions.size()));
  for (const auto& [id, conditions] : p.initial_network_conditions) PutConditions(w, id, conditions);
  // The pipe ends go last, each behind a presence flag.
  auto put_end = [w](auto end) {
    // Validity is asked before the end is moved into the message. An unbound end writes just the
    // false flag and adds no descriptor, which is what GetOptionalEnd expects.
    w->Bool(end.is_valid());
    if (end.is_valid()) ipc::WriteInterfaceEnd(std::move(end), &w->message.payload, &w->message.fds);
  };
  // These four must stay in the order of the GetOptionalEnd calls in GetParams. Descriptors are
  // taken from the message by position, so a swap would hand an end to the wrong interface.
  put_end(std::move(p.ssl_config_client_receiver));
  put_end(std::move(p.proxy_config_client_receiver));
  put_end(std::move(p.cert_verifier_client));
  put_end(std::move(p.client_certificate_observer));
}

// Reads what put_end wrote, or an end behind the same kind of flag. An absent end is a success and
// leaves `end` as it was, which is unbound for a fresh object; false means a flag or an end that
// does not read. The position in the descriptor list lives in the reader, so successive calls
// continue where the last one stopped.
template <typename End>
bool GetOptionalEnd(Reader* r, End* end) {
  bool present = false;
  if (!r->Bool(&present)) return false;
  if (!present) return true;
  std::optional<End> read = ipc::ReadInterfaceEnd<End>(&r->in, r->fds, &r->next_fd);
  if (!read) return false;
  *end = std::move(*read);
  return true;
}

// Mirrors PutParams field by field and checks as it goes. On false `p` may be half filled, so the
// caller has to drop it. It does not ask for the end of the message, because the receiver of the
// new context still follows.
bool GetParams(Reader* r, NetworkContextParams* p) {
  bool has_ssl = false, has_proxy = false, has_paths = false;
  if (!GetPath(r, &p->file_path) || !r->Bool(&p->in_memory) || !r->Text(&p->user_agent) ||
      !r->Text(&p->accept_language) || !r->Bool(&p->enable_brotli) || !r->Bool(&p->enable_zstd) ||
      !r->Bool(&p->enable_referrers) || !r->Bool(&p->http_cache_enabled) ||
      !r->Value(&p->http_cache_max_size) || !r->Bool(&p->enable_encrypted_cookies) ||
      !r->Bool(&p->restore_old_session_cookies) || !r->Bool(&p->persist_session_cookies) ||
      !r->Bool(&has_ssl)) {
    return false;
  }
  // Both texts are sent as request headers, where a line break would start a header of its own. A
  // cache size of 0 stays legal, as it asks for the service's default; a negative one has no
  // meaning.
  if (!IsHeaderSafe(p->user_agent) || !IsHeaderSafe(p->accept_language) ||
      p->http_cache_max_size < 0) {
    return false;
  }
  if (has_ssl) {
    // The optional is filled before its fields are read, so that they decode in place. After a
    // failure it would look present though incomplete, one more reason not to use the parameters
    // when false is returned.
    p->initial_ssl_config.emplace();
    if (!GetSslConfig(r, &*p->initial_ssl_config)) return false;
  }
  if (!r->Bool(&has_proxy)) return false;
  if (has_proxy) {
    p->initial_proxy_config.emplace();
    if (!GetProxyConfig(r, &*p->initial_proxy_config)) return false;
  }
  if (!r->Bool(&has_paths)) return false;
  if (has_paths) {
    NetworkContextFilePaths& f = p->file_paths.emplace();
    if (!GetPath(r, &f.data_directory) || !GetPath(r, &f.unsandboxed_data_path) ||
        !r->Bool(&f.trigger_migration) || !GetPath(r, &f.http_cache_directory) ||
        !r->Text(&f.cookie_database_name) || !r->Text(&f.trust_token_database_name) ||
        !r->Text(&f.reporting_and_nel_store_database_name) ||
        !r->Text(&f.transport_security_persister_file_name)) {
      return false;
    }
  }
  // The same counter serves both lists below, one after the other; each loop must be finished
  // before the next GetCount overwrites it.
  uint32_t count = 0;
  if (!GetCount(r, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    CorsOriginAccessPatterns entry;
    if (!r->Text(&entry.source_origin) || !GetPatterns(r, &entry.allow_patterns) ||
        !GetPatterns(r, &entry.block_patterns)) {
      return false;
    }
    p->cors_origin_access_list.push_back(std::move(entry));
  }
  if (!GetCount(r, &count)) return false;
  // One id may occur twice; the entries are kept in the order sent and not merged here.
  for (uint32_t i = 0; i < count; ++i) {
    base::UnguessableToken id;
    NetworkConditionsParams conditions;
    if (!GetConditions(r, &id, &conditions)) return false;
    p->initial_network_conditions.emplace_back(id, conditions);
  }
  // The && operators evaluate from left to right, which makes this the order in which descriptors
  // are taken, and stop at the first end that does not read.
  return GetOptionalEnd(r, &p->ssl_config_client_receiver) &&
         GetOptionalEnd(r, &p->proxy_config_client_receiver) &&
         GetOptionalEnd(r, &p->cert_verifier_client) &&
         GetOptionalEnd(r, &p->client_certificate_observer);
}

// The origin lock is written behind a flag, so that no lock and a lock with an empty text remain
// two different things for the receiver.
void PutFactoryParams(Writer* w, const URLLoaderFactoryParams& p) {
  w->Bool(p.request_initiator_origin_lock.has_value());
  if (p.request_initiator_origin_lock) w->Text(*p.request_initiator_origin_lock);
  w->Bool(p.is_trusted);
  w->Bool(p.disable_web_security);
  w->Value<int32_t>(p.process_id);
  w->Value<uint64_t>(p.page_id);
  w->Bool(p.site_for_cookies.has_value());
  if (p.site_for_cookies) {
    PutUrl(w, p.site_for_cookies->url);
    w->Bool(p.site_for_cookies->is_null);
  }
}
// Reads into `p`, which keeps its own defaults for the optional parts that are absent. The lock
// and the site are read into locals first and set only once they have been read whole.
bool GetFactoryParams(Reader* r, URLLoaderFactoryParams* p) {
  bool has_lock = false;
  if (!r->Bool(&has_lock)) return false;
  if (has_lock) {
    std::string lock;
    if (!r->Text(&lock)) return false;
    p->request_initiator_origin_lock = std::move(lock);
  }
  bool has_site = false;
  if (!r->Bool(&p->is_trusted) || !r->Bool(&p->disable_web_security) ||
      !r->Value(&p->process_id) || !r->Value(&p->page_id) || !r->Bool(&has_site))
    return false;
  // The site comes last, so its absence ends the parameters here. That is not yet the end of the
  // message: each caller goes on to read at least one pipe end.
  if (!has_site) return true;
  SiteForCookies site;
  if (!GetUrl(r, &site.url) || !r->Bool(&site.is_null)) return false;
  p->site_for_cookies = std::move(site);
  return true;
}

// The address is written as its raw bytes; their number alone tells the reader which family it is.
void PutEndpoint(Writer* w, const IPEndPoint& endpoint) {
  ipc::PutBytes(&w->message.payload, endpoint.address().bytes());
  w->Value<uint16_t>(endpoint.port());
}
bool GetEndpoint(Reader* r, IPEndPoint* endpoint) {
  std::vector<uint8_t> bytes;
  uint16_t port = 0;
  if (!ipc::GetBytes(&r->in, &bytes) || !r->Value(&port)) return false;
  // 4 bytes are an IPv4 address and 16 an IPv6 one. Other lengths are refused before an IPAddress
  // is made of them.
  if (bytes.size() != 4 && bytes.size() != 16) return false;
  *endpoint = IPEndPoint(IPAddress(std::move(bytes)), port);
  return true;
}

// A reply with neither payload nor descriptors, for calls whose answer is just that they are done.
// It carries the name of the message it answers.
Message EmptyReply(uint32_t name) { return Message{name, {}, {}}; }

}  // namespace

// ResolveHostClient ------------------------------------------------------

void ResolveHostClient::Proxy::OnComplete(int32_t result, int32_t resolve_error,
                                          std::optional<std::vector<IPEndPoint>> addresses) {
  // The flag keeps "no addresses" apart from an empty list, so the client sees the same optional
  // that was passed in.
  Writer w(kOnComplete);
  w.Value<int32_t>(result);
  w.Value<int32_t>(resolve_error);
  w.Bool(addresses.has_value());
  if (addresses) {
    w.Value<uint32_t>(static_cast<uint32_t>(addresses->size()));
    for (const IPEndPoint& e : *addresses) PutEndpoint(&w, e);
  }
  Send(endpoint_, std::move(w));
}

bool ResolveHostClient::Stub::Accept(ResolveHostClient* impl, Message message,
                                     ipc::Responder responder) {
  // A valid responder means that the sender waits for an answer. This message has none, so one
  // that asks for it is refused, as is another name. The other one-way stubs here begin with the
  // same test.
  if (responder.is_valid() || message.name != kOnComplete) return false;
  // The descriptors are moved into a vector of their own, which the reader points to and takes
  // pipe ends from. It is declared before the reader and so outlives it.
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  int32_t result = 0, error = 0;
  bool present = false;
  // Net results are 0 for success or negative for failure, so a positive number is not a result at
  // all and the message is refused.
  if (!r.Value(&result) || !r.Value(&error) || !r.Bool(&present) || result > 0 || error > 0)
    return false;
  std::optional<std::vector<IPEndPoint>> addresses;
  if (present) {
    uint32_t count = 0;
    if (!GetCount(&r, &count)) return false;
    addresses.emplace();
    for (uint32_t i = 0; i < count; ++i) {
      IPEndPoint e;
      if (!GetEndpoint(&r, &e)) return false;
      addresses->push_back(std::move(e));
    }
  }
  // Asked after the last field and before the call: a message with something left over is refused
  // as a whole, so the implementation does not act on a part of it. The other stubs keep the same
  // order.
  if (!r.Done()) return false;
  impl->OnComplete(result, error, std::move(addresses));
  return true;
}

// ProxyLookupClient ------------------------------------------------------

void ProxyLookupClient::Proxy::OnProxyLookupComplete(int32_t net_error,
                                                     std::optional<std::string> proxy_list) {
  // The list is optional behind a flag, so a lookup that failed without a list differs from one
  // that returned an empty text.
  Writer w(kOnProxyLookupComplete);
  w.Value<int32_t>(net_error);
  w.Bool(proxy_list.has_value());
  if (proxy_list) w.Text(*proxy_list);
  Send(endpoint_, std::move(w));
}

bool ProxyLookupClient::Stub::Accept(ProxyLookupClient* impl, Message message,
                                     ipc::Responder responder) {
  if (responder.is_valid() || message.name != kOnProxyLookupComplete) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  int32_t error = 0;
  bool present = false;
  // The error must be 0 or negative, as for host resolution. The code and the list are not
  // compared with each other: an error that comes with a list is passed on as sent.
  if (!r.Value(&error) || error > 0 || !r.Bool(&present)) return false;
  std::optional<std::string> list;
  if (present) {
    list.emplace();
    if (!r.Text(&*list)) return false;
  }
  if (!r.Done()) return false;
  impl->OnProxyLookupComplete(error, std::move(list));
  return true;
}

// SslConfigClient / ProxyConfigClient -------------------------------------

void SslConfigClient::Proxy::OnSslConfigUpdated(SslConfig config) {
  // Uses the encoding of the context's initial TLS settings, so an update is bound by the same
  // version rule when it is read.
  Writer w(kOnSslConfigUpdated);
  PutSslConfig(&w, config);
  Send(endpoint_, std::move(w));
}

bool SslConfigClient::Stub::Accept(SslConfigClient* impl, Message message,
                                   ipc::Responder responder) {
  if (responder.is_valid() || message.name != kOnSslConfigUpdated) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  SslConfig config;
  // A range that is out of order or names another version fails in GetSslConfig, and the
  // implementation is not told of the update.
  if (!GetSslConfig(&r, &config) || !r.Done()) return false;
  impl->OnSslConfigUpdated(std::move(config));
  return true;
}

void ProxyConfigClient::Proxy::OnProxyConfigUpdated(ProxyConfig config) {
  // The whole config is sent, not a difference, in the layout PutProxyConfig also gives the
  // context's first config.
  Writer w(kOnProxyConfigUpdated);
  PutProxyConfig(&w, config);
  Send(endpoint_, std::move(w));
}

bool ProxyConfigClient::Stub::Accept(ProxyConfigClient* impl, Message message,
                                     ipc::Responder responder) {
  if (responder.is_valid() || message.name != kOnProxyConfigUpdated) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  ProxyConfig config;
  // Decoding checks the mode's range and that the fields are there; whether the rules make sense
  // is left to the implementation.
  if (!GetProxyConfig(&r, &config) || !r.Done()) return false;
  impl->OnProxyConfigUpdated(std::move(config));
  return true;
}

// CertVerifierClient -----------------------------------------------------

void CertVerifierClient::Proxy::Verify(CertVerifyRequest request, VerifyCallback callback) {
  // Two certificate lists travel here, each with its own count: the chain in the request and the
  // validated one, with the service's own result between them. The order matters, since both lists
  // have the same form and would decode just as well if swapped.
  Writer w(kVerify);
  w.Text(request.hostname);
  w.Value<uint16_t>(request.port);
  w.Value<uint32_t>(static_cast<uint32_t>(request.der_chain.size()));
  for (const std::string& der : request.der_chain) w.Text(der);
  w.Value<int32_t>(request.default_result);
  w.Value<uint32_t>(static_cast<uint32_t>(request.validated_chain.size()));
  for (const std::string& der : request.validated_chain) w.Text(der);
  w.Bool(request.is_issued_by_known_root);
  // The result to use when no readable answer comes. If the service's own check failed with -202,
  // that stays the result; if it passed with 0, the fallback is ERR_FAILED (-2), so silence does
  // not turn into acceptance.
  const int32_t fallback = request.default_result != 0 ? request.default_result : ERR_FAILED;
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](VerifyCallback callback, int32_t fallback, std::optional<Message> reply) {
            // A dropped reply (the verifier went away) never accepts.
            int32_t result = fallback;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              int32_t answer = 0;
              // The answer replaces the fallback only if the reply holds one number and nothing
              // more.
              if (r.Value(&answer) && r.Done()) result = answer;
            }
            std::move(callback).Run(result);
          },
          std::move(callback), fallback));
}

bool CertVerifierClient::Stub::Accept(CertVerifierClient* impl, Message message,
                                      ipc::Responder responder) {
  // The reverse of the one-way stubs: the sender waits for a verdict, so a message without a
  // responder is refused.
  if (!responder.is_valid() || message.name != kVerify) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  CertVerifyRequest request;
  uint32_t count = 0;
  if (!r.Text(&request.hostname) || !r.Value(&request.port) || !GetCount(&r, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string der;
    if (!r.Text(&der)) return false;
    request.der_chain.push_back(std::move(der));
  }
  // The service's own result must be 0 or a negative code. `count` is then read anew for the
  // second list.
  if (!r.Value(&request.default_result) || request.default_result > 0 || !GetCount(&r, &count))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string der;
    if (!r.Text(&der)) return false;
    request.validated_chain.push_back(std::move(der));
  }
  if (!r.Bool(&request.is_issued_by_known_root) || !r.Done()) return false;
  // The responder moves into the callback, so the implementation may answer later, after Accept
  // has returned. The reply is one 32-bit number, which the proxy's reply handler reads back.
  impl->Verify(std::move(request),
               base::BindOnce(
                   [](ipc::Responder responder, int32_t result) {
                     Writer w(kVerify);
                     w.Value<int32_t>(result);
                     std::move(responder).Reply(std::move(w.message));
                   },
                   std::move(responder)));
  return true;
}

// ClientCertificateObserver ----------------------------------------------

void ClientCertificateObserver::Proxy::OnClientCertificateRequested(
    uint64_t page_id, std::string host, uint16_t port, std::vector<std::string> certificates,
    SelectCallback callback) {
  // The certificates go out in the caller's order, and the answer is an index rather than a
  // certificate, so the caller must keep its list in that order until the callback has run.
  Writer w(kOnClientCertificateRequested);
  w.Value<uint64_t>(page_id);
  w.Text(host);
  w.Value<uint16_t>(port);
  w.Value<uint32_t>(static_cast<uint32_t>(certificates.size()));
  for (const std::string& der : certificates) w.Text(der);
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](SelectCallback callback, std::optional<Message> reply) {
            // No answer: no certificate.
            int32_t index = -1;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              int32_t answer = -1;
              // The default of -1 is replaced only by a reply that reads exactly. `answer` is
              // separate from `index`, so a number followed by surplus data does not count.
              if (r.Value(&answer) && r.Done()) index = answer;
            }
            std::move(callback).Run(index);
          },
          std::move(callback)));
}

void ClientCertificateObserver::Proxy::OnCertificateError(uint64_t page_id, base::Url url,
                                                          int32_t error,
                                                          std::vector<std::string> der_chain,
                                                          AllowCallback callback) {
  // The chain is sent with the error because the stub refuses a message with an empty one, as it
  // does for page id 0 or a code that is not a certificate error.
  Writer w(kOnCertificateError);
  w.Value<uint64_t>(page_id);
  PutUrl(&w, url);
  w.Value<int32_t>(error);
  w.Value<uint32_t>(static_cast<uint32_t>(der_chain.size()));
  for (const std::string& der : der_chain) w.Text(der);
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](AllowCallback callback, std::optional<Message> reply) {
            // No answer, or one that does not read: refused.
            bool allow = false;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              bool answer = false;
              // The value read is used only when the whole reply reads, so a true followed by
              // surplus data still ends as a refusal.
              if (r.Bool(&answer) && r.Done()) allow = answer;
            }
            std::move(callback).Run(allow);
          },
          std::move(callback)));
}

bool ClientCertificateObserver::Stub::Accept(ClientCertificateObserver* impl, Message message,
                                             ipc::Responder responder) {
  // Both messages of this interface have an answer, so the responder is tested once, ahead of the
  // switch.
  if (!responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  // Reads a counted list of certificates for either message. The bytes are not parsed here; an
  // empty list is a success, and the case that needs a certificate tests for it.
  auto read_chain = [&r](std::vector<std::string>* chain) {
    uint32_t count = 0;
    if (!GetCount(&r, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      std::string der;
      if (!r.Text(&der)) return false;
      chain->push_back(std::move(der));
    }
    return true;
  };
  uint64_t page_id = 0;
  switch (message.name) {
    case kOnClientCertificateRequested: {
      std::string host;
      uint16_t port = 0;
      std::vector<std::string> certificates;
      if (!r.Value(&page_id) || !r.Text(&host) || !r.Value(&port) || !read_chain(&certificates) ||
          !r.Done())
        return false;
      // The reply carries the index as a signed number, so that -1 can say that no certificate was
      // chosen.
      impl->OnClientCertificateRequested(
          page_id, std::move(host), port, std::move(certificates),
          base::BindOnce(
              [](ipc::Responder responder, int32_t index) {
                Writer w(kOnClientCertificateRequested);
                w.Value<int32_t>(index);
                std::move(responder).Reply(std::move(w.message));
              },
              std::move(responder)));
      return true;
    }
    case kOnCertificateError: {
      base::Url url;
      int32_t error = 0;
      std::vector<std::string> chain;
      // Only a page's load asks, only about a certificate error, and only
      // with the chain that was refused.
      if (!r.Value(&page_id) || !GetUrl(&r, &url) || !r.Value(&error) || !read_chain(&chain) ||
          !r.Done() || page_id == 0 || !url.is_valid() || !IsCertificateError(error) ||
          chain.empty())
        return false;
      // By now the code lies between -299 and -200: -201 gets here, while -2 and -300 have been
      // refused. The answer goes back as a single flag.
      impl->OnCertificateError(
          page_id, std::move(url), error, std::move(chain),
          base::BindOnce(
              [](ipc::Responder responder, bool allow) {
                Writer w(kOnCertificateError);
                w.Bool(allow);
                std::move(responder).Reply(std::move(w.message));
              },
              std::move(responder)));
      return true;
    }
    default:
      return false;
  }
}

// NetworkHintsHandler ----------------------------------------------------

void NetworkHintsHandler::Proxy::Preconnect(base::Url url, bool allow_credentials) {
  // A hint has no answer, so the sender does not learn whether a connection was made.
  Writer w(kPreconnect);
  PutUrl(&w, url);
  w.Bool(allow_credentials);
  Send(endpoint_, std::move(w));
}

bool NetworkHintsHandler::Stub::Accept(NetworkHintsHandler* impl, Message message,
                                       ipc::Responder responder) {
  if (responder.is_valid() || message.name != kPreconnect) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  base::Url url;
  bool credentials = false;
  // GetUrl lets an invalid URL through, which is why is_valid is tested separately below, before
  // the schemes.
  if (!GetUrl(&r, &url) || !r.Bool(&credentials) || !r.Done()) return false;
  // A renderer hints only at web origins.
  if (!url.is_valid() || (!url.SchemeIs("http") && !url.SchemeIs("https"))) return false;
  impl->Preconnect(std::move(url), credentials);
  return true;
}

namespace {

// A resolution's arguments, as NetworkContext and NetworkHostResolver
// send them.
void PutResolveHost(Writer* w, const std::string& host, uint16_t port,
                    const std::optional<ResolveHostParameters>& parameters,
                    PendingRemote<ResolveHostClient> client) {
  // The parameters are optional behind a flag, so the resolver can tell "none given" from
  // parameters with default values. The client's end has no flag: it is required, as the result is
  // delivered through it.
  w->Text(host);
  w->Value<uint16_t>(port);
  w->Bool(parameters.has_value());
  if (parameters) {
    w->Value<uint8_t>(static_cast<uint8_t>(parameters->dns_query_type));
    w->Value<int32_t>(static_cast<int32_t>(parameters->source));
    w->Value<int32_t>(static_cast<int32_t>(parameters->cache_usage));
    w->Value<int32_t>(static_cast<int32_t>(parameters->secure_dns_policy));
    w->Bool(parameters->include_canonical_name);
    w->Bool(parameters->loopback_only);
  }
  ipc::WriteInterfaceEnd(std::move(client), &w->message.payload, &w->message.fds);
}

// The host is checked by the resolver, which answers bad names with an
// error: a name is data, not a reason to close the pipe.
bool GetResolveHost(Reader* r, std::vector<ipc::ScopedFd>* fds, std::string* host, uint16_t* port,
                    std::optional<ResolveHostParameters>* parameters,
                    PendingRemote<ResolveHostClient>* client) {
  bool present = false;
  if (!r->Text(host) || !r->Value(port) || !r->Bool(&present)) return false;
  if (present) {
    ResolveHostParameters p;
    uint8_t query = 0;
    // The query type travels as a byte and is bounded by hand to 0 to 2; the other three fields
    // are bounded by their last enumerators. A value added to one of these enums needs its limit
    // here raised as well, or messages that use it are refused.
    if (!r->Value(&query) || query > 2 ||
        !r->Enum(&p.source, 0, static_cast<int>(HostResolverSource::kLocalOnly)) ||
        !r->Enum(&p.cache_usage, 0, static_cast<int>(ResolveCacheUsage::kDisallowed)) ||
        !r->Enum(&p.secure_dns_policy, 0, static_cast<int>(SecureDnsPolicy::kBootstrap)) ||
        !r->Bool(&p.include_canonical_name) || !r->Bool(&p.loopback_only)) {
      return false;
    }
    // The parameters are gathered in a local object and handed over complete, so `parameters`
    // stays unset when one of the fields fails.
    p.dns_query_type = static_cast<DnsQueryType>(query);
    *parameters = p;
  }
  auto end = ipc::ReadInterfaceEnd<PendingRemote<ResolveHostClient>>(&r->in, fds, &r->next_fd);
  // The client is the last field of both messages that use this helper, so the end of the message
  // is tested here and the callers do not repeat it. A field added after the client would have to
  // move this test.
  if (!end || !r->Done()) return false;
  *client = std::move(*end);
  return true;
}

}  // namespace

// NetworkContext ---------------------------------------------------------

void NetworkContext::Proxy::CreateURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                                                   URLLoaderFactoryParams params) {
  // The parameters come first and the pipe end after them; the stub reads in that order and calls
  // the implementation with the two swapped back.
  Writer w(kCreateURLLoaderFactory);
  PutFactoryParams(&w, params);
  ipc::WriteInterfaceEnd(std::move(factory), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::CreateURLLoaderFactoryWithHeaderClient(
    PendingReceiver<URLLoaderFactory> factory, URLLoaderFactoryParams params,
    PendingRemote<TrustedURLLoaderHeaderClient> header_client) {
  Writer w(kCreateURLLoaderFactoryWithHeaderClient);
  PutFactoryParams(&w, params);
  // Two ends in one message: the factory's goes first, then the header client's. The stub takes
  // them in the same order and needs both.
  ipc::WriteInterfaceEnd(std::move(factory), &w.message.payload, &w.message.fds);
  ipc::WriteInterfaceEnd(std::move(header_client), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::ResolveHost(std::string host, uint16_t port,
                                        std::optional<ResolveHostParameters> parameters,
                                        PendingRemote<ResolveHostClient> client) {
  // Shares its encoding with NetworkHostResolver's method of the same name. The two differ in the
  // endpoint and in the message name, as each interface has its own kResolveHost.
  Writer w(kResolveHost);
  PutResolveHost(&w, host, port, parameters, std::move(client));
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::CreateHostResolver(PendingReceiver<NetworkHostResolver> resolver) {
  Writer w(kCreateHostResolver);
  // The receiving end goes to the service, while the caller keeps the remote end and can then
  // resolve hosts over that pipe without going through the context.
  ipc::WriteInterfaceEnd(std::move(resolver), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkHostResolver::Proxy::ResolveHost(std::string host, uint16_t port,
                                             std::optional<ResolveHostParameters> parameters,
                                             PendingRemote<ResolveHostClient> client) {
  Writer w(kResolveHost);
  PutResolveHost(&w, host, port, parameters, std::move(client));
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::SetNetworkObserver(PendingRemote<NetworkObserver> observer) {
  Writer w(kSetNetworkObserver);
  ipc::WriteInterfaceEnd(std::move(observer), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkObserver::Proxy::OnAuthRequired(int32_t process_id, uint64_t request_id,
                                            AuthChallengeInfo info, AuthCallback callback) {
  // The fields of the challenge are written one by one, so a member added to AuthChallengeInfo
  // does not cross until it is written here and read in the stub at the same place.
  Writer w(kOnAuthRequired);
  w.Value<int32_t>(process_id);
  w.Value<uint64_t>(request_id);
  w.Bool(info.is_proxy);
  w.Text(info.challenger_scheme);
  w.Text(info.challenger_host);
  w.Value<uint16_t>(info.challenger_port);
  w.Text(info.scheme);
  w.Text(info.realm);
  w.Text(info.challenge);
  w.Text(info.path);
  w.Text(info.url);
  w.Text(info.response_headers);
  w.Bool(info.first_auth_attempt);
  w.Value<uint64_t>(info.page_id);
  w.Bool(info.is_main_frame);
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](AuthCallback callback, std::optional<Message> reply) {
            // Stays empty when the reply is dropped, does not read, or says that there are no
            // credentials; the callback sees the same empty value in the three cases.
            std::optional<AuthCredentials> credentials;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              bool present = false;
              std::string username, password;
              // Both texts are read even when the flag is false, because the stub writes them in
              // either case; skipping them would leave data behind and fail Done. The flag is
              // looked at last, to decide whether they count.
              if (r.Bool(&present) && r.Text(&username) && r.Text(&password) && r.Done() &&
                  present) {
                credentials = AuthCredentials{base::UTF8ToUTF16(username),
                                              base::UTF8ToUTF16(password)};
              }
            }
            std::move(callback).Run(std::move(credentials));
          },
          std::move(callback)));
}

bool NetworkObserver::Stub::Accept(NetworkObserver* impl, Message message,
                                   ipc::Responder responder) {
  if (!responder.is_valid() || message.name != kOnAuthRequired) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  int32_t process_id = 0;
  uint64_t request_id = 0;
  AuthChallengeInfo info;
  // This chain must follow the order in which the proxy writes. Several neighbours are plain
  // texts, so a swap between two of them would still decode and put, say, the realm where the
  // scheme belongs.
  if (!r.Value(&process_id) || !r.Value(&request_id) || !r.Bool(&info.is_proxy) || !r.Text(&info.challenger_scheme) ||
      !r.Text(&info.challenger_host) || !r.Value(&info.challenger_port) || !r.Text(&info.scheme) ||
      !r.Text(&info.realm) || !r.Text(&info.challenge) || !r.Text(&info.path) ||
      !r.Text(&info.url) || !r.Text(&info.response_headers) || !r.Bool(&info.first_auth_attempt) ||
      !r.Value(&info.page_id) || !r.Bool(&info.is_main_frame) || !r.Done())
    return false;
  impl->OnAuthRequired(
      process_id, request_id, std::move(info),
      base::BindOnce(
          [](ipc::Responder responder, std::optional<AuthCredentials> credentials) {
            Writer w(kOnAuthRequired);
            w.Bool(credentials.has_value());
            // Without credentials two empty texts are sent, which gives the reply one fixed
            // layout. The flag, not the emptiness of the texts, says whether there are
            // credentials, so an empty user name or password can be sent. The texts cross as UTF-8
            // and are UTF-16 on both sides.
            w.Text(credentials ? base::UTF16ToUTF8(credentials->username) : std::string());
            w.Text(credentials ? base::UTF16ToUTF8(credentials->password) : std::string());
            std::move(responder).Reply(std::move(w.message));
          },
          std::move(responder)));
  return true;
}

bool NetworkHostResolver::Stub::Accept(NetworkHostResolver* impl, Message message,
                                       ipc::Responder responder) {
  if (responder.is_valid() || message.name != kResolveHost) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  std::string host;
  uint16_t port = 0;
  std::optional<ResolveHostParameters> parameters;
  PendingRemote<ResolveHostClient> client;
  // The helper has already tested for the end of the message, so the call can follow at once.
  if (!GetResolveHost(&r, &fds, &host, &port, &parameters, &client)) return false;
  impl->ResolveHost(std::move(host), port, parameters, std::move(client));
  return true;
}

void NetworkContext::Proxy::LookUpProxyForURL(base::Url url,
                                              PendingRemote<ProxyLookupClient> client) {
  // The result does not come back as a reply to this message but through the client's pipe, as
  // OnProxyLookupComplete.
  Writer w(kLookUpProxyForURL);
  PutUrl(&w, url);
  ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::PreconnectSockets(uint32_t num_streams, base::Url url,
                                              bool allow_credentials) {
  Writer w(kPreconnectSockets);
  // The count leads, then the URL and the flag for credentials. The stub reads them in that order
  // and, unlike Preconnect's, does not look at the scheme.
  w.Value<uint32_t>(num_streams);
  PutUrl(&w, url);
  w.Bool(allow_credentials);
  Send(endpoint_, std::move(w));
}

namespace {
// Serves the calls that have no arguments and whose answer carries no value: the message is a bare
// name and the reply's content is ignored. The callback therefore means "nothing more to wait for"
// and does not prove that the work was done.
void SendWithDoneReply(ipc::Endpoint* endpoint, uint32_t name, base::OnceClosure callback) {
  // Run whether the reply came or was dropped (the context went away):
  // either way there is nothing left to wait for.
  endpoint->SendRequest(Writer(name).message,
                        base::BindOnce([](base::OnceClosure callback,
                                          std::optional<Message>) { std::move(callback).Run(); },
                                       std::move(callback)));
}
}  // namespace

void NetworkContext::Proxy::CloseAllConnections(DoneCallback callback) {
  SendWithDoneReply(endpoint_, kCloseAllConnections, std::move(callback));
}

void NetworkContext::Proxy::ForceReloadProxyConfig(DoneCallback callback) {
  SendWithDoneReply(endpoint_, kForceReloadProxyConfig, std::move(callback));
}

void NetworkContext::Proxy::ClearHostCache(DoneCallback callback) {
  SendWithDoneReply(endpoint_, kClearHostCache, std::move(callback));
}

void NetworkContext::Proxy::SetUserAgent(std::string user_agent) {
  // The stub refuses a text with CR, LF or NUL instead of cleaning it, so the caller has to pass
  // one that can stand in a header. The accepted languages are held to the same rule.
  Writer w(kSetUserAgent);
  w.Text(user_agent);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::SetAcceptLanguage(std::string accept_language) {
  Writer w(kSetAcceptLanguage);
  w.Text(accept_language);
  Send(endpoint_, std::move(w));
}

// The callback gets 0 when the reply is dropped or does not read, so a caller cannot tell that
// from a context without connections.
void NetworkContext::Proxy::GetConnectionCount(CountCallback callback) {
  endpoint_->SendRequest(
      Writer(kGetConnectionCount).message,
      base::BindOnce(
          [](CountCallback callback, std::optional<Message> reply) {
            uint32_t count = 0;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              // Value may have stored a number before Done found surplus data, so the count is set
              // back to 0 and not used from a reply that failed.
              if (!r.Value(&count) || !r.Done()) count = 0;
            }
            std::move(callback).Run(count);
          },
          std::move(callback)));
}

void NetworkContext::Proxy::SetNetworkConditions(base::UnguessableToken id,
                                                 NetworkConditionsParams conditions) {
  Writer w(kSetNetworkConditions);
  // Uses the encoding of the context's initial conditions, so the limits on latency and rates are
  // the same for both ways in.
  PutConditions(&w, id, conditions);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::ComputeHttpCacheSize(SizeCallback callback) {
  endpoint_->SendRequest(
      Writer(kComputeHttpCacheSize).message,
      base::BindOnce(
          [](SizeCallback callback, std::optional<Message> reply) {
            // A closed pipe or a reply that does not read exactly: the
            // caller learns the pipe closed (-3), never a made-up size.
            int64_t size = -3;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              int64_t value = 0;
              // A negative value in the reply is not passed on: an answer of -2 leaves `size` at
              // -3, the same as a closed pipe. A cache of 0 bytes is a real size and passes.
              if (r.Value(&value) && r.Done() && value >= 0) size = value;
            }
            std::move(callback).Run(size);
          },
          std::move(callback)));
}

void NetworkContext::Proxy::SetProxyConfig(ProxyConfig config, DoneCallback callback) {
  // The callback runs once the reply is there or dropped; it carries no result, so the caller does
  // not learn from it whether the config took effect. The request is built by hand because
  // SendWithDoneReply sends no fields.
  Writer w(kSetProxyConfig);
  PutProxyConfig(&w, config);
  endpoint_->SendRequest(std::move(w.message),
                         base::BindOnce([](DoneCallback callback,
                                           std::optional<Message>) { std::move(callback).Run(); },
                                        std::move(callback)));
}

void NetworkContext::Proxy::SetCertVerifierClient(PendingRemote<CertVerifierClient> client) {
  Writer w(kSetCertVerifierClient);
  // An unbound client is legal and sent as a false flag, so the same call can both set a verifier
  // and take it away again. The stub reads it with GetOptionalEnd.
  w.Bool(client.is_valid());
  if (client.is_valid()) ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::AllowCertificateError(std::string host, std::string der, int32_t error,
                                                  DoneCallback callback) {
  // The stub refuses the message if the host or the certificate is empty or the error is not
  // between -299 and -200, so the caller has to hold real values for the three. The callback runs
  // in either case, as a dropped request also ends it.
  Writer w(kAllowCertificateError);
  w.Text(host);
  w.Text(der);
  w.Value<int32_t>(error);
  endpoint_->SendRequest(std::move(w.message),
                         base::BindOnce([](DoneCallback callback,
                                           std::optional<Message>) { std::move(callback).Run(); },
                                        std::move(callback)));
}

void NetworkContext::Proxy::SetSslConfig(SslConfig config, DoneCallback callback) {
  // Versions outside TLS 1.2 and 1.3, or in the wrong order, are refused by the reader; the
  // callback still runs then, through the dropped reply, and does not tell the two outcomes apart.
  Writer w(kSetSslConfig);
  PutSslConfig(&w, config);
  endpoint_->SendRequest(std::move(w.message),
                         base::BindOnce([](DoneCallback callback,
                                           std::optional<Message>) { std::move(callback).Run(); },
                                        std::move(callback)));
}

void NetworkContext::Proxy::ClearHttpCache(DoneCallback callback) {
  SendWithDoneReply(endpoint_, kClearHttpCache, std::move(callback));
}

void NetworkContext::Proxy::ClearHttpAuthCache(DoneCallback callback) {
  SendWithDoneReply(endpoint_, kClearHttpAuthCache, std::move(callback));
}

void NetworkContext::Proxy::GetCookieManager(PendingReceiver<CookieManager> receiver) {
  // The context gets the receiving end and the caller talks to the cookie manager over its own
  // pipe from then on. Messages on two pipes have no order between them that this code provides.
  Writer w(kGetCookieManager);
  ipc::WriteInterfaceEnd(std::move(receiver), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::CreateNetLogExporter(PendingReceiver<NetLogExporter> exporter) {
  Writer w(kCreateNetLogExporter);
  ipc::WriteInterfaceEnd(std::move(exporter), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::CreateDirectURLLoaderFactory(
    PendingReceiver<URLLoaderFactory> factory, URLLoaderFactoryParams params,
    PendingRemote<URLLoaderFactory> through_browser) {
  Writer w(kCreateDirectURLLoaderFactory);
  PutFactoryParams(&w, params);
  // The factory's receiving end goes first, then the remote for loads that go through the browser.
  // They are ends of the same interface in opposite directions, so the order here is what the stub
  // relies on to tell them apart.
  ipc::WriteInterfaceEnd(std::move(factory), &w.message.payload, &w.message.fds);
  ipc::WriteInterfaceEnd(std::move(through_browser), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkContext::Proxy::RouteDirectLoadsThroughBrowser() {
  // The name is the whole message; the stub refuses one that carries anything else.
  Send(endpoint_, Writer(kRouteDirectLoadsThroughBrowser));
}

namespace {
// Builds the part that both WebSocket messages have in common and returns the writer unsent, so
// that CreateWebSocketWithHandlers can append its own ends. The name is a parameter since it is
// the one difference up to there.
Writer WebSocketRequest(uint32_t name, const base::Url& url,
                        const std::vector<std::string>& requested_protocols,
                        const std::string& origin,
                        const std::vector<std::pair<std::string, std::string>>& additional_headers,
                        PendingRemote<WebSocketHandshakeClient> client) {
  Writer w(name);
  PutUrl(&w, url);
  w.Value<uint32_t>(static_cast<uint32_t>(requested_protocols.size()));
  for (const std::string& protocol : requested_protocols) w.Text(protocol);
  w.Text(origin);
  w.Value<uint32_t>(static_cast<uint32_t>(additional_headers.size()));
  // The headers are written as pairs of name and value under one count, which counts pairs: two
  // headers give a count of 2 and four texts. The order and repeated names are kept.
  for (const auto& [name, value] : additional_headers) {
    w.Text(name);
    w.Text(value);
  }
  ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  return w;
}
}  // namespace

void NetworkContext::Proxy::CreateWebSocket(
    base::Url url, std::vector<std::string> requested_protocols, std::string origin,
    std::vector<std::pair<std::string, std::string>> additional_headers,
    PendingRemote<WebSocketHandshakeClient> client) {
  Send(endpoint_, WebSocketRequest(kCreateWebSocket, url, requested_protocols, origin,
                                   additional_headers, std::move(client)));
}

void NetworkContext::Proxy::CreateWebSocketWithHandlers(
    base::Url url, std::vector<std::string> requested_protocols, std::string origin,
    std::vector<std::pair<std::string, std::string>> additional_headers,
    PendingRemote<WebSocketHandshakeClient> client,
    PendingRemote<WebSocketAuthHandler> auth_handler,
    PendingRemote<WebSocketHeaderClient> header_client) {
  Writer w = WebSocketRequest(kCreateWebSocketWithHandlers, url, requested_protocols, origin,
                              additional_headers, std::move(client));
  ipc::WriteInterfaceEnd(std::move(auth_handler), &w.message.payload, &w.message.fds);
  // The auth handler is required and has no flag, but the header client may be unbound. Its flag
  // is written as a byte, 0 or 1, and the stub reads a byte and refuses larger values.
  w.Value<uint8_t>(header_client.is_valid() ? 1 : 0);
  if (header_client.is_valid())
    ipc::WriteInterfaceEnd(std::move(header_client), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

bool NetworkContext::Stub::Accept(NetworkContext* impl, Message message,
                                  ipc::Responder responder) {
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  // Lists the messages whose sender waits for an answer. A new message with a reply must be added
  // here as well as to the switch; left out, it would be refused for having a responder.
  const bool wants_reply = message.name == kCloseAllConnections ||
                           message.name == kClearHostCache || message.name == kGetConnectionCount ||
                          message.name == kForceReloadProxyConfig ||
                          message.name == kComputeHttpCacheSize ||
                          message.name == kClearHttpCache || message.name == kSetProxyConfig ||
                          message.name == kClearHttpAuthCache ||
                          message.name == kAllowCertificateError || message.name == kSetSslConfig;
  // Checked both ways and before the fields are read: a listed message without a responder would
  // leave nowhere to send the answer, and another one with a responder would leave its sender
  // waiting.
  if (responder.is_valid() != wants_reply) return false;
  switch (message.name) {
    case kCreateURLLoaderFactory: {
      URLLoaderFactoryParams params;
      if (!GetFactoryParams(&r, &params)) return false;
      auto factory = ipc::ReadInterfaceEnd<PendingReceiver<URLLoaderFactory>>(&r.in, &fds,
                                                                              &r.next_fd);
      // An end that does not read leaves an empty optional, so it must be tested before it is
      // dereferenced in the call.
      if (!factory || !r.Done()) return false;
      impl->CreateURLLoaderFactory(std::move(*factory), std::move(params));
      return true;
    }
    case kCreateDirectURLLoaderFactory: {
      URLLoaderFactoryParams params;
      if (!GetFactoryParams(&r, &params)) return false;
      auto factory = ipc::ReadInterfaceEnd<PendingReceiver<URLLoaderFactory>>(&r.in, &fds,
                                                                              &r.next_fd);
      // The first end is tested before the second is read, so that reading does not go on from a
      // position that a failed end has left unclear.
      if (!factory) return false;
      auto through = ipc::ReadInterfaceEnd<PendingRemote<URLLoaderFactory>>(&r.in, &fds,
                                                                            &r.next_fd);
      if (!through || !r.Done()) return false;
      impl->CreateDirectURLLoaderFactory(std::move(*factory), std::move(params),
                                         std::move(*through));
      return true;
    }
    case kRouteDirectLoadsThroughBrowser:
      if (!r.Done()) return false;
      impl->RouteDirectLoadsThroughBrowser();
      return true;
    case kCreateURLLoaderFactoryWithHeaderClient: {
      URLLoaderFactoryParams params;
      if (!GetFactoryParams(&r, &params)) return false;
      auto factory = ipc::ReadInterfaceEnd<PendingReceiver<URLLoaderFactory>>(&r.in, &fds,
                                                                              &r.next_fd);
      if (!factory) return false;
      auto header_client = ipc::ReadInterfaceEnd<PendingRemote<TrustedURLLoaderHeaderClient>>(
          &r.in, &fds, &r.next_fd);
      if (!header_client || !r.Done()) return false;
      impl->CreateURLLoaderFactoryWithHeaderClient(std::move(*factory), std::move(params),
                                                   std::move(*header_client));
      return true;
    }
    case kResolveHost: {
      std::string host;
      uint16_t port = 0;
      std::optional<ResolveHostParameters> parameters;
      PendingRemote<ResolveHostClient> client;
      // The same helper as in NetworkHostResolver, with the end of the message already tested.
      if (!GetResolveHost(&r, &fds, &host, &port, &parameters, &client)) return false;
      impl->ResolveHost(std::move(host), port, parameters, std::move(client));
      return true;
    }
    case kSetNetworkObserver: {
      auto observer = ipc::ReadInterfaceEnd<PendingRemote<NetworkObserver>>(&r.in, &fds,
                                                                            &r.next_fd);
      if (!observer || !r.Done()) return false;
      impl->SetNetworkObserver(std::move(*observer));
      return true;
    }
    case kCreateHostResolver: {
      auto resolver = ipc::ReadInterfaceEnd<PendingReceiver<NetworkHostResolver>>(&r.in, &fds,
                                                                                  &r.next_fd);
      if (!resolver || !r.Done()) return false;
      impl->CreateHostResolver(std::move(*resolver));
      return true;
    }
    case kLookUpProxyForURL: {
      base::Url url;
      if (!GetUrl(&r, &url)) return false;
      auto client = ipc::ReadInterfaceEnd<PendingRemote<ProxyLookupClient>>(&r.in, &fds,
                                                                             &r.next_fd);
      // The URL may be invalid here: GetUrl passes such a text on, and this case leaves it to the
      // implementation.
      if (!client || !r.Done()) return false;
      impl->LookUpProxyForURL(std::move(url), std::move(*client));
      return true;
    }
    case kPreconnectSockets: {
      uint32_t streams = 0;
      base::Url url;
      bool credentials = false;
      if (!r.Value(&streams) || !GetUrl(&r, &url) || !r.Bool(&credentials) || !r.Done())
        return false;
      impl->PreconnectSockets(streams, std::move(url), credentials);
      return true;
    }
    case kCloseAllConnections:
    case kForceReloadProxyConfig:
    case kClearHostCache:
    case kClearHttpCache:
    case kClearHttpAuthCache: {
      if (!r.Done()) return false;
      // The name is kept in a local and bound into the callback, so that one lambda can answer for
      // the five messages, each reply bearing the name of its request.
      const uint32_t name = message.name;
      base::OnceClosure done = base::BindOnce(
          [](ipc::Responder responder, uint32_t name) {
            std::move(responder).Reply(EmptyReply(name));
          },
          std::move(responder), name);
      // The last branch has no test of its own and stands for kClearHostCache. A label added to
      // this group without a branch would clear the host cache.
      if (name == kCloseAllConnections)
        impl->CloseAllConnections(std::move(done));
      else if (name == kForceReloadProxyConfig)
        impl->ForceReloadProxyConfig(std::move(done));
      else if (name == kClearHttpCache)
        impl->ClearHttpCache(std::move(done));
      else if (name == kClearHttpAuthCache)
        impl->ClearHttpAuthCache(std::move(done));
      else
        impl->ClearHostCache(std::move(done));
      return true;
    }
    case kSetUserAgent:
    case kSetAcceptLanguage: {
      std::string text;
      // Applies to later changes the rule that GetParams applies to the context's first values: a
      // text that would break out of its header line refuses the message. An empty text passes.
      if (!r.Text(&text) || !r.Done() || !IsHeaderSafe(text)) return false;
      if (message.name == kSetUserAgent)
        impl->SetUserAgent(std::move(text));
      else
        impl->SetAcceptLanguage(std::move(text));
      return true;
    }
    case kSetNetworkConditions: {
      base::UnguessableToken id;
      NetworkConditionsParams conditions;
      // The id and the values are checked together, so conditions with a negative latency or an
      // infinite rate do not reach the implementation.
      if (!GetConditions(&r, &id, &conditions) || !r.Done()) return false;
      impl->SetNetworkConditions(id, conditions);
      return true;
    }
    case kGetConnectionCount: {
      if (!r.Done()) return false;
      // The reply is sent when the implementation runs the callback, which may be later; the
      // responder lives in the callback until then.
      impl->GetConnectionCount(base::BindOnce(
          [](ipc::Responder responder, uint32_t count) {
            Writer w(kGetConnectionCount);
            w.Value<uint32_t>(count);
            std::move(responder).Reply(std::move(w.message));
          },
          std::move(responder)));
      return true;
    }
    case kSetProxyConfig: {
      ProxyConfig config;
      // The config is decoded whole before the call, so an unreadable one does not replace the
      // config in use.
      if (!GetProxyConfig(&r, &config) || !r.Done()) return false;
      impl->SetProxyConfig(std::move(config),
                           base::BindOnce(
                               [](ipc::Responder responder) {
                                 std::move(responder).Reply(EmptyReply(kSetProxyConfig));
                               },
                               std::move(responder)));
      return true;
    }
    case kSetSslConfig: {
      SslConfig config;
      if (!GetSslConfig(&r, &config) || !r.Done()) return false;
      // The version range has been checked by now. The answer is empty and says no more than that
      // the implementation ran its callback.
      impl->SetSslConfig(std::move(config),
                         base::BindOnce(
                             [](ipc::Responder responder) {
                               std::move(responder).Reply(EmptyReply(kSetSslConfig));
                             },
                             std::move(responder)));
      return true;
    }
    case kCreateWebSocket:
    case kCreateWebSocketWithHandlers: {
      // Only what a handshake may carry: a ws or wss URL, token
      // subprotocols named once, and header lines that cannot forge
      // another line.
      base::Url url;
      // Used for the subprotocols first and for the headers after them.
      uint32_t count = 0;
      if (!GetUrl(&r, &url) || !url.is_valid() || !(url.SchemeIs("ws") || url.SchemeIs("wss")) ||
          !GetCount(&r, &count)) {
        return false;
      }
      std::vector<std::string> protocols;
      for (uint32_t i = 0; i < count; ++i) {
        std::string protocol;
        if (!r.Text(&protocol) || !IsValidWebSocketProtocol(protocol)) return false;
        // Compares with the names accepted so far, exactly and with regard to case: "chat, chat"
        // is refused, "chat, Chat" is not. The scan is quadratic, but GetCount keeps the list to
        // 4096 names.
        for (const std::string& seen : protocols)
          if (seen == protocol) return false;
        protocols.push_back(std::move(protocol));
      }
      std::string origin;
      // The origin becomes part of the handshake, so it may hold no line break or NUL; beyond that
      // its form is not checked here, and an empty one passes.
      if (!r.Text(&origin) || !IsHeaderSafe(origin) || !GetCount(&r, &count)) return false;
      std::vector<std::pair<std::string, std::string>> headers;
      for (uint32_t i = 0; i < count; ++i) {
        std::string name, value;
        if (!r.Text(&name) || !r.Text(&value) || !IsValidHeaderName(name) ||
            !IsValidHeaderValue(value)) {
          return false;
        }
        // Headers are kept in the order sent, and a repeated name is not refused, unlike a
        // repeated subprotocol.
        headers.emplace_back(std::move(name), std::move(value));
      }
      auto client = ipc::ReadInterfaceEnd<PendingRemote<WebSocketHandshakeClient>>(&r.in, &fds,
                                                                                    &r.next_fd);
      if (!client) return false;
      // Up to here both messages are the same, as WebSocketRequest wrote them. The plain one must
      // end now; the other goes on with its handlers.
      if (message.name == kCreateWebSocket) {
        if (!r.Done()) return false;
        impl->CreateWebSocket(std::move(url), std::move(protocols), std::move(origin),
                              std::move(headers), std::move(*client));
        return true;
      }
      auto handler =
          ipc::ReadInterfaceEnd<PendingRemote<WebSocketAuthHandler>>(&r.in, &fds, &r.next_fd);
      uint8_t has_header_client = 0;
      if (!handler || !r.Value(&has_header_client) || has_header_client > 1) return false;
      // Stays unbound when the flag is 0, and the implementation is called with it that way; the
      // auth handler, by contrast, must be there.
      PendingRemote<WebSocketHeaderClient> header_client;
      if (has_header_client) {
        auto end = ipc::ReadInterfaceEnd<PendingRemote<WebSocketHeaderClient>>(&r.in, &fds, &r.next_fd);
        if (!end) return false;
        header_client = std::move(*end);
      }
      // Tested again on this path, because the test for the plain message lies inside its own
      // branch.
      if (!r.Done()) return false;
      impl->CreateWebSocketWithHandlers(std::move(url), std::move(protocols), std::move(origin),
                                        std::move(headers), std::move(*client), std::move(*handler),
                                        std::move(header_client));
      return true;
    }
    case kGetCookieManager: {
      auto receiver =
          ipc::ReadInterfaceEnd<PendingReceiver<CookieManager>>(&r.in, &fds, &r.next_fd);
      if (!receiver || !r.Done()) return false;
      impl->GetCookieManager(std::move(*receiver));
      return true;
    }
    case kCreateNetLogExporter: {
      auto exporter =
          ipc::ReadInterfaceEnd<PendingReceiver<NetLogExporter>>(&r.in, &fds, &r.next_fd);
      if (!exporter || !r.Done()) return false;
      impl->CreateNetLogExporter(std::move(*exporter));
      return true;
    }
    case kComputeHttpCacheSize: {
      if (!r.Done()) return false;
      impl->ComputeHttpCacheSize(base::BindOnce(
          [](ipc::Responder responder, int64_t size) {
            // The size goes back as the implementation gave it, even when it is negative; it is
            // the proxy that turns a negative value into -3.
            Writer w(kComputeHttpCacheSize);
            w.Value<int64_t>(size);
            std::move(responder).Reply(std::move(w.message));
          },
          std::move(responder)));
      return true;
    }
    case kSetCertVerifierClient: {
      PendingRemote<CertVerifierClient> client;
      // A false flag is a success and leaves the client unbound, which the implementation receives
      // as its sign that no verifier is to be asked.
      if (!GetOptionalEnd(&r, &client) || !r.Done()) return false;
      impl->SetCertVerifierClient(std::move(client));
      return true;
    }
    case kAllowCertificateError: {
      std::string host, der;
      int32_t error = 0;
      if (!r.Text(&host) || !r.Text(&der) || !r.Value(&error) || !r.Done() || host.empty() ||
          der.empty() || !IsCertificateError(error))
        return false;
      // Host, certificate and error go on together, as one exception for that combination; a host
      // without a certificate or without a certificate error has been refused above.
      impl->AllowCertificateError(std::move(host), std::move(der), error,
                                  base::BindOnce(
                                      [](ipc::Responder responder) {
                                        std::move(responder).Reply(EmptyReply(kAllowCertificateError));
                                      },
                                      std::move(responder)));
      return true;
    }
    default:
      return false;
  }
}

// NetworkService ---------------------------------------------------------

void NetworkService::Proxy::CreateNetworkContext(PendingReceiver<NetworkContext> context,
                                                 NetworkContextParams params) {
  // The parameters may bring up to four pipe ends of their own, and these come before the
  // context's receiver. The stub has to read the parameters completely before it takes that last
  // end.
  Writer w(kCreateNetworkContext);
  PutParams(&w, params);
  ipc::WriteInterfaceEnd(std::move(context), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void NetworkService::Proxy::AddTrustedRoot(std::string pem) {
  Writer w(kAddTrustedRoot);
  // The text is sent as it is; neither this side nor the stub parses it, so a malformed
  // certificate does not make the message unreadable.
  w.Text(pem);
  Send(endpoint_, std::move(w));
}

void NetworkService::Proxy::AddClientIdentity(std::string certificate_pem, std::string key_pem) {
  Writer w(kAddClientIdentity);
  // Certificate first, key second. Both are plain texts, so swapping them on one side alone would
  // still decode.
  w.Text(certificate_pem);
  w.Text(key_pem);
  Send(endpoint_, std::move(w));
}

void NetworkService::Proxy::SetHostRules(std::string rules) {
  // Shares the stub's case with AddTrustedRoot, as both messages consist of a single text.
  Writer w(kSetHostRules);
  w.Text(rules);
  Send(endpoint_, std::move(w));
}

namespace {
// Used for the request that sets the config and for the reply that reports it, so the two have one
// layout. Of each server just its template text is written; the reader gets the rest by parsing
// it.
void PutStubResolverConfig(Writer* w, const StubResolverConfig& config) {
  w->Bool(config.insecure_dns_client_enabled);
  w->Value<uint8_t>(static_cast<uint8_t>(config.secure_dns_mode));
  w->Value<uint32_t>(static_cast<uint32_t>(config.dns_over_https_servers.size()));
  for (const DnsOverHttpsServerConfig& server : config.dns_over_https_servers)
    w->Text(server.server_template);
  w->Bool(config.additional_dns_types_enabled);
}
// Each template is parsed again: what the service keeps is only ever a
// template it could use.
bool GetStubResolverConfig(Reader* r, StubResolverConfig* config) {
  uint8_t mode = 0;
  uint32_t count = 0;
  if (!r->Bool(&config->insecure_dns_client_enabled) || !r->Value(&mode) ||
      mode > static_cast<uint8_t>(SecureDnsMode::kSecure) || !GetCount(r, &count))
    return false;
  config->secure_dns_mode = static_cast<SecureDnsMode>(mode);
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    if (!r->Text(&text)) return false;
    std::optional<DnsOverHttpsServerConfig> server = ParseDnsOverHttpsServerTemplate(text);
    // One template that does not parse refuses the whole config; dropping it silently would leave
    // a shorter list than the sender asked for. The order of the servers is kept.
    if (!server) return false;
    config->dns_over_https_servers.push_back(std::move(*server));
  }
  return r->Bool(&config->additional_dns_types_enabled);
}
}  // namespace

void NetworkService::Proxy::ConfigureStubHostResolver(StubResolverConfig config) {
  Writer w(kConfigureStubHostResolver);
  PutStubResolverConfig(&w, config);
  Send(endpoint_, std::move(w));
}

void NetworkService::Proxy::GetStubHostResolverConfig(StubResolverConfigCallback callback) {
  endpoint_->SendRequest(
      Writer(kGetStubHostResolverConfig).message,
      base::BindOnce(
          [](StubResolverConfigCallback callback, std::optional<Message> reply) {
            // A closed pipe or a reply that does not read: the defaults.
            StubResolverConfig config;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              // Decoding goes into a separate object, because GetStubResolverConfig may fail with
              // part of the fields set; `config` keeps its defaults unless the whole reply reads.
              StubResolverConfig read;
              if (GetStubResolverConfig(&r, &read) && r.Done()) config = std::move(read);
            }
            std::move(callback).Run(std::move(config));
          },
          std::move(callback)));
}

bool NetworkService::Stub::Accept(NetworkService* impl, Message message,
                                  ipc::Responder responder) {
  // One message of this interface has an answer, so the comparison with its name covers both
  // cases: it must come with a responder, and the others must not.
  if (responder.is_valid() != (message.name == kGetStubHostResolverConfig)) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kCreateNetworkContext: {
      NetworkContextParams params;
      // GetParams stops before the context's receiver, which is read next; after that the end of
      // the message is tested for both parts together.
      if (!GetParams(&r, &params)) return false;
      auto context = ipc::ReadInterfaceEnd<PendingReceiver<NetworkContext>>(&r.in, &fds,
                                                                            &r.next_fd);
      if (!context || !r.Done()) return false;
      impl->CreateNetworkContext(std::move(*context), std::move(params));
      return true;
    }
    case kAddTrustedRoot:
    case kSetHostRules: {
      std::string text;
      if (!r.Text(&text) || !r.Done()) return false;
      if (message.name == kAddTrustedRoot)
        impl->AddTrustedRoot(std::move(text));
      else
        impl->SetHostRules(std::move(text));
      return true;
    }
    case kConfigureStubHostResolver: {
      StubResolverConfig config;
      // The templates have been parsed by this point, so the implementation gets server entries
      // and not raw texts.
      if (!GetStubResolverConfig(&r, &config) || !r.Done()) return false;
      impl->ConfigureStubHostResolver(std::move(config));
      return true;
    }
    case kGetStubHostResolverConfig: {
      if (!r.Done()) return false;
      // The reply repeats the layout of kConfigureStubHostResolver, and the proxy reads it with
      // the function used for that request. A change to the config's fields therefore has to be
      // made in the pair of helpers alone.
      impl->GetStubHostResolverConfig(base::BindOnce(
          [](ipc::Responder responder, StubResolverConfig config) {
            Writer w(kGetStubHostResolverConfig);
            PutStubResolverConfig(&w, config);
            std::move(responder).Reply(std::move(w.message));
          },
          std::move(responder)));
      return true;
    }
    case kAddClientIdentity: {
      std::string certificate, key;
      // Both texts must be there, though either may be empty; whether the key belongs to the
      // certificate is not looked at here.
      if (!r.Text(&certificate) || !r.Text(&key) || !r.Done()) return false;
      impl->AddClientIdentity(std::move(certificate), std::move(key));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform::net
