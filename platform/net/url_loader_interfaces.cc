#include "platform/net/url_loader_interfaces.h"

#include <memory>
#include <utility>

#include "platform/base/strings.h"
#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"
#include "platform/ipc/self_owned_receiver.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"

namespace platform::net {
namespace {

using ipc::GetBytes;
using ipc::GetValue;
using ipc::Message;
using ipc::PutBytes;
using ipc::PutValue;

// Where a message's fields go.
using Writer = ipc::MessageWriter;

// Reads a message's fields back. Every Get checks; Done() checks that all
// bytes and descriptors were used.
using Reader = ipc::MessageReader;

// An enum crosses as 32 bits whatever its own width. The range is checked by the reader, which is
// given the lowest and highest value it accepts.
template <typename E>
void PutEnum(Writer* w, E value) {
  w->Value<int32_t>(static_cast<int32_t>(value));
}

void PutUrl(Writer* w, const base::Url& url) { w->Text(url.possibly_invalid_spec()); }
// A valid URL must arrive in its canonical form; an invalid one is a value
// too (a loader refuses it), kept as the text it was.
bool GetUrl(Reader* r, base::Url* url) {
  std::string text;
  if (!r->Text(&text)) return false;
  base::Url parsed(text);
  if (parsed.is_valid() && parsed.spec() != text) return false;
  *url = std::move(parsed);
  return true;
}

// Microseconds from the clock's origin; the number means the same instant at the far end only if
// both ends count from the same origin.
void PutTicks(Writer* w, base::TimeTicks ticks) {
  w->Value<int64_t>(ticks.since_origin().InMicroseconds());
}
// A value of 0 comes back as a default TimeTicks.
bool GetTicks(Reader* r, base::TimeTicks* ticks) {
  int64_t us = 0;
  if (!r->Value(&us)) return false;
  *ticks = base::TimeTicks() + base::TimeDelta::FromMicroseconds(us);
  return true;
}
void PutTime(Writer* w, base::Time time) { w->Value<int64_t>(time.ToUnixMicros()); }
bool GetTime(Reader* r, base::Time* time) {
  int64_t us = 0;
  if (!r->Value(&us)) return false;
  *time = base::Time::FromUnixMicros(us);
  return true;
}

void PutRequestHeaders(Writer* w, const HttpRequestHeaders& headers) {
  w->Value<uint32_t>(static_cast<uint32_t>(headers.size()));
  for (const auto& pair : headers.GetHeaderVector()) {
    w->Text(pair.key);
    w->Text(pair.value);
  }
}
// Each line must be one a sender could have set: a token name, a value
// without CR, LF or NUL, and no name twice.
bool GetRequestHeaders(Reader* r, HttpRequestHeaders* headers) {
  uint32_t count = 0;
  // A line is two texts, counted at 4 bytes or more each, so 80 bytes left allow at most 10 lines.
  // A larger count is refused before the loop starts.
  if (!r->Value(&count) || count > r->in.size() / 8) return false;
  // Filled aside, so that a refused message leaves the caller's headers as they were.
  HttpRequestHeaders result;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!r->Text(&name) || !r->Text(&value)) return false;
    // The test for a duplicate has to come before SetHeader, because afterwards the name is
    // present in either case.
    if (result.HasHeader(name) || !result.SetHeader(name, value)) return false;
  }
  *headers = std::move(result);
  return true;
}

// No header object and an object with an empty block are different values, so a flag for its
// presence goes first.
void PutResponseHeaders(Writer* w, const std::shared_ptr<HttpResponseHeaders>& headers) {
  w->Bool(headers != nullptr);
  if (headers) w->Text(headers->ToRawString());
}
bool GetResponseHeaders(Reader* r, std::shared_ptr<HttpResponseHeaders>* headers) {
  bool present = false;
  if (!r->Bool(&present)) return false;
  if (!present) {
    headers->reset();
    return true;
  }
  std::string raw;
  if (!r->Text(&raw)) return false;
  // The block as ToRawString writes it: what parses back must be the same
  // block, or a line was forged or dropped on the way.
  auto parsed = std::make_shared<HttpResponseHeaders>(raw);
  if (parsed->ToRawString() != raw) return false;
  *headers = std::move(parsed);
  return true;
}

void PutHead(Writer* w, const URLResponseHead& head) {
  PutTicks(w, head.request_start);
  PutTicks(w, head.response_start);
  PutTime(w, head.request_time);
  PutTime(w, head.response_time);
  PutResponseHeaders(w, head.headers);
  w->Text(head.mime_type);
  w->Text(head.charset);
  w->Bool(head.did_mime_sniff);
  w->Value<int64_t>(head.content_length);
  w->Value<int64_t>(head.encoded_data_length);
  w->Value<int64_t>(head.encoded_body_length);
  w->Bool(head.was_fetched_via_cache);
  // The address goes as its raw bytes, with a length that GetHead checks; an address without bytes
  // is allowed.
  const std::vector<uint8_t>& address = head.remote_endpoint.address().bytes();
  PutBytes(&w->message.payload, address);
  w->Value<uint16_t>(head.remote_endpoint.port());
}
// Fills the head field by field, so after a false return it can be half filled and must be
// dropped, as the callers do.
bool GetHead(Reader* r, URLResponseHead* head) {
  std::vector<uint8_t> address;
  uint16_t port = 0;
  if (!GetTicks(r, &head->request_start) || !GetTicks(r, &head->response_start) ||
      !GetTime(r, &head->request_time) || !GetTime(r, &head->response_time) ||
      !GetResponseHeaders(r, &head->headers) || !r->Text(&head->mime_type) ||
      !r->Text(&head->charset) || !r->Bool(&head->did_mime_sniff) ||
      !r->Value(&head->content_length) || !r->Value(&head->encoded_data_length) ||
      !r->Value(&head->encoded_body_length) || !r->Bool(&head->was_fetched_via_cache) ||
      !GetBytes(&r->in, &address) || !r->Value(&port)) {
    return false;
  }
  // Here -1 is a legal length and -2 is not, whereas GetStatus accepts no negative length.
  if (head->content_length < -1 || head->encoded_data_length < -1 ||
      head->encoded_body_length < -1) {
    return false;
  }
  // No bytes, an IPv4 address of 4 or an IPv6 address of 16; other sizes are refused before an
  // IPAddress is made from them.
  if (!address.empty() && address.size() != 4 && address.size() != 16) return false;
  head->remote_endpoint = IPEndPoint(IPAddress(std::move(address)), port);
  return true;
}

void PutRedirect(Writer* w, const RedirectInfo& info) {
  w->Value<int32_t>(info.status_code);
  w->Text(info.new_method);
  PutUrl(w, info.new_url);
  PutUrl(w, info.new_site_for_cookies);
  w->Text(info.new_referrer);
  PutEnum(w, info.new_referrer_policy);
  w->Bool(info.insecure_scheme_was_upgraded);
  w->Bool(info.is_signed_exchange_fallback_redirect);
}
bool GetRedirect(Reader* r, RedirectInfo* info) {
  if (!r->Value(&info->status_code) || !r->Text(&info->new_method) ||
      !GetUrl(r, &info->new_url) || !GetUrl(r, &info->new_site_for_cookies) ||
      !r->Text(&info->new_referrer) ||
      !r->Enum(&info->new_referrer_policy, 0, static_cast<int>(ReferrerPolicy::kNoReferrer)) ||
      !r->Bool(&info->insecure_scheme_was_upgraded) ||
      !r->Bool(&info->is_signed_exchange_fallback_redirect)) {
    return false;
  }
  // A status of 302 passes and 200 does not. The new URL must be valid because the load would go
  // there, while the site for cookies may be an invalid URL, which GetUrl lets through.
  return info->status_code >= 300 && info->status_code <= 399 && IsToken(info->new_method) &&
         info->new_url.is_valid();
}

// GetStatus refuses the whole message for a positive error, a negative length, more than 16
// certificates, an empty certificate, a chain without a certificate error, or a reason without an
// error. A status that breaks one of these rules does not reach the client.
void PutStatus(Writer* w, const URLLoaderCompletionStatus& status) {
  w->Value<int32_t>(status.error_code);
  w->Value<int32_t>(status.extended_error_code);
  w->Bool(status.exists_in_cache);
  PutTicks(w, status.completion_time);
  w->Value<int64_t>(status.encoded_data_length);
  w->Value<int64_t>(status.encoded_body_length);
  w->Value<int64_t>(status.decoded_body_length);
  w->Text(status.cors_error_reason);
  w->Value<uint32_t>(static_cast<uint32_t>(status.ssl_certificate_chain.size()));
  for (const std::string& der : status.ssl_certificate_chain) w->Text(der);
}
bool GetStatus(Reader* r, URLLoaderCompletionStatus* status) {
  // Read into locals because the rules for the chain and the reason depend on the error code.
  int32_t error = 0, extended = 0;
  if (!r->Value(&error) || !r->Value(&extended) || !r->Bool(&status->exists_in_cache) ||
      !GetTicks(r, &status->completion_time) || !r->Value(&status->encoded_data_length) ||
      !r->Value(&status->encoded_body_length) || !r->Value(&status->decoded_body_length) ||
      !r->Text(&status->cors_error_reason)) {
    return false;
  }
  uint32_t certificates = 0;
  // A chain only with a certificate error, and of a sane length.
  if (!r->Value(&certificates) || certificates > 16 || (certificates > 0 && !IsCertificateError(error)))
    return false;
  for (uint32_t i = 0; i < certificates; ++i) {
    std::string der;
    if (!r->Text(&der) || der.empty()) return false;
    status->ssl_certificate_chain.push_back(std::move(der));
  }
  status->error_code = error;
  status->extended_error_code = extended;
  // Success is 0, failures negative; lengths never negative.
  // A reason only with a refusal, and short.
  if (!status->cors_error_reason.empty() && (error == 0 || status->cors_error_reason.size() > 1024))
    return false;
  return error <= 0 && status->encoded_data_length >= 0 && status->encoded_body_length >= 0 &&
         status->decoded_body_length >= 0;
}

// False for a body that cannot cross a pipe (an element with a getter).
bool PutBody(Writer* w, const std::shared_ptr<ResourceRequestBody>& body) {
  // A false return leaves the message half written, and it must then not be sent.
  w->Bool(body != nullptr);
  if (!body) return true;
  w->Value<int64_t>(body->identifier());
  w->Value<uint32_t>(static_cast<uint32_t>(body->elements().size()));
  for (const DataElement& element : body->elements()) {
    // The type goes before the element's fields, as GetBody chooses by it what to read next.
    PutEnum(w, element.type());
    switch (element.type()) {
      case DataElement::Type::kBytes:
        PutBytes(&w->message.payload, element.bytes());
        break;
      case DataElement::Type::kFile:
        // The path, the range and the expected time cross, not the contents or an open file.
        w->Text(element.path().value());
        w->Value<uint64_t>(element.offset());
        w->Value<uint64_t>(element.length());
        PutTime(w, element.expected_modification_time());
        break;
      case DataElement::Type::kDataPipe: {
        // Makes a new pipe whose near end keeps a share of the getter, so the getter outlives this
        // request object if the far end still reads. A null getter gives an empty remote, which
        // fails the body.
        PendingRemote<DataPipeGetter> getter = ServeDataPipeGetter(element.data_pipe_getter());
        if (!getter) return false;
        // The descriptor goes into the message's list; the reader takes them in the order they
        // were added, by its next_fd index.
        ipc::WriteInterfaceEnd(std::move(getter), &w->message.payload, &w->message.fds);
        break;
      }
      case DataElement::Type::kChunkedDataPipe: {
        // A getter already taken by a reader crosses as none.
        w->Bool(element.chunked_data_pipe_getter() != nullptr);
        if (!element.chunked_data_pipe_getter()) break;
        PendingRemote<ChunkedDataPipeGetter> getter =
            ServeChunkedDataPipeGetter(element.chunked_data_pipe_getter());
        if (!getter) return false;
        ipc::WriteInterfaceEnd(std::move(getter), &w->message.payload, &w->message.fds);
        break;
      }
    }
  }
  return true;
}
bool GetBody(Reader* r, std::shared_ptr<ResourceRequestBody>* out) {
  bool present = false;
  if (!r->Bool(&present)) return false;
  if (!present) {
    out->reset();
    return true;
  }
  // Built aside: if a later element is refused, this body goes with the getters already bound to
  // it, and *out stays as it was.
  auto body = ResourceRequestBody::Create();
  int64_t identifier = 0;
  uint32_t count = 0;
  // An element takes at least the 4 bytes of its type, so 40 bytes left allow at most 10 elements.
  if (!r->Value(&identifier) || !r->Value(&count) || count > r->in.size() / 4) return false;
  body->set_identifier(identifier);
  for (uint32_t i = 0; i < count; ++i) {
    DataElement::Type type;
    // kBytes and kFile serve as the lowest and highest type. A new type outside them is refused
    // here until the bounds are moved.
    if (!r->Enum(&type, static_cast<int>(DataElement::Type::kBytes),
                 static_cast<int>(DataElement::Type::kFile))) {
      return false;
    }
    if (type == DataElement::Type::kBytes) {
      std::vector<uint8_t> bytes;
      if (!GetBytes(&r->in, &bytes)) return false;
      body->AppendBytes(std::move(bytes));
    } else if (type == DataElement::Type::kFile) {
      std::string path;
      uint64_t offset = 0, length = 0;
      base::Time modified;
      if (!r->Text(&path) || !r->Value(&offset) || !r->Value(&length) || !GetTime(r, &modified)) {
        return false;
      }
      // A NUL inside the path would end it early for functions that take C strings, so the file
      // opened could be another than the one named.
      if (path.empty() || path.find('\0') != std::string::npos) return false;
      body->AppendFileRange(base::FilePath(path), offset, length, modified);
    } else if (type == DataElement::Type::kDataPipe) {
      auto remote = ipc::ReadInterfaceEnd<PendingRemote<DataPipeGetter>>(&r->in, r->fds,
                                                                         &r->next_fd);
      // The two tests differ: this one fails when the message has no readable pipe end, the next
      // when the end cannot be bound.
      if (!remote) return false;
      std::shared_ptr<DataPipeGetter> getter = BindDataPipeGetter(std::move(*remote));
      if (!getter) return false;
      body->AppendDataPipe(std::move(getter));
    } else {
      // A chunked element is a whole body.
      bool present = false;
      // This inner flag says whether a getter came along; the outer one was about the body. A
      // chunked element beside others is refused, so setting it below replaces nothing.
      if (count != 1 || !r->Bool(&present)) return false;
      std::shared_ptr<ChunkedDataPipeGetter> getter;
      if (present) {
        auto remote = ipc::ReadInterfaceEnd<PendingRemote<ChunkedDataPipeGetter>>(
            &r->in, r->fds, &r->next_fd);
        if (!remote) return false;
        getter = BindChunkedDataPipeGetter(std::move(*remote));
        if (!getter) return false;
      }
      body->SetToChunkedDataPipe(std::move(getter));
    }
  }
  *out = std::move(body);
  return true;
}

// The body goes last and is the one part that can fail, so the result is that of PutBody.
bool PutRequest(Writer* w, const ResourceRequest& request) {
  w->Text(request.method);
  PutUrl(w, request.url);
  PutUrl(w, request.site_for_cookies);
  w->Bool(request.site_for_cookies_is_null);
  // An absent initiator differs from an invalid one, so it has a flag and the URL follows only
  // when the flag is set.
  w->Bool(request.request_initiator.has_value());
  if (request.request_initiator) PutUrl(w, *request.request_initiator);
  PutUrl(w, request.referrer);
  PutEnum(w, request.referrer_policy);
  PutRequestHeaders(w, request.headers);
  PutRequestHeaders(w, request.cors_exempt_headers);
  w->Value<int32_t>(request.load_flags);
  w->Value<int32_t>(request.priority);
  PutEnum(w, request.resource_type);
  PutEnum(w, request.destination);
  PutEnum(w, request.mode);
  PutEnum(w, request.credentials_mode);
  PutEnum(w, request.redirect_mode);
  w->Bool(request.is_navigation);
  w->Bool(request.has_user_gesture);
  w->Bool(request.enable_upload_progress);
  w->Value<uint64_t>(request.request_id);
  w->Value<int32_t>(request.render_frame_id);
  return PutBody(w, request.request_body);
}
// The URL, the site for cookies and the referrer may be invalid, and the loader has to deal with
// that; the method must be a token. As in GetHead, a false return can leave the request half
// filled.
bool GetRequest(Reader* r, ResourceRequest* request) {
  bool has_initiator = false;
  if (!r->Text(&request->method) || !IsToken(request->method) || !GetUrl(r, &request->url) ||
      !GetUrl(r, &request->site_for_cookies) || !r->Bool(&request->site_for_cookies_is_null) ||
      !r->Bool(&has_initiator)) {
    return false;
  }
  if (has_initiator) {
    base::Url initiator;
    if (!GetUrl(r, &initiator)) return false;
    request->request_initiator = std::move(initiator);
  }
  // Read as a plain number because the accepted values are not one range: 0 to 20 without 18. So
  // 17 and 19 pass, while 18 and 21 are refused, and the cast to the enum waits until this is
  // known.
  int32_t resource_type = 0;
  if (!GetUrl(r, &request->referrer) ||
      !r->Enum(&request->referrer_policy, 0, static_cast<int>(ReferrerPolicy::kNoReferrer)) ||
      !GetRequestHeaders(r, &request->headers) ||
      !GetRequestHeaders(r, &request->cors_exempt_headers) || !r->Value(&request->load_flags) ||
      !r->Value(&request->priority) || request->priority < kLowestPriority ||
      request->priority > kHighestPriority || !r->Value(&resource_type) || resource_type < 0 || resource_type > 20 ||
      resource_type == 18 ||
      !r->Enum(&request->destination, 0, static_cast<int>(RequestDestination::kXslt)) ||
      !r->Enum(&request->mode, 0, static_cast<int>(RequestMode::kNavigate)) ||
      !r->Enum(&request->credentials_mode, 0, static_cast<int>(CredentialsMode::kInclude)) ||
      !r->Enum(&request->redirect_mode, 0, static_cast<int>(RedirectMode::kManual)) ||
      !r->Bool(&request->is_navigation) || !r->Bool(&request->has_user_gesture) ||
      !r->Bool(&request->enable_upload_progress) ||
      !r->Value(&request->request_id) || !r->Value(&request->render_frame_id) ||
      !GetBody(r, &request->request_body)) {
    return false;
  }
  request->resource_type = static_cast<ResourceType>(resource_type);
  return true;
}

// For messages without an answer. Those with one use SendRequest, and a Stub tells the two apart
// by whether its responder is valid.
void Send(ipc::Endpoint* endpoint, Writer writer) { endpoint->Send(std::move(writer.message)); }

}  // namespace

// URLLoaderClient -------------------------------------------------------

void URLLoaderClient::Proxy::OnReceiveResponse(URLResponseHead head,
                                               ipc::DataPipeConsumerHandle body) {
  Writer w(kOnReceiveResponse);
  PutHead(&w, head);
  // The pipe end moves into the message, so this side can no longer read the body.
  ipc::WriteDataPipeConsumer(std::move(body), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void URLLoaderClient::Proxy::OnReceiveRedirect(RedirectInfo redirect_info,
                                               URLResponseHead head) {
  Writer w(kOnReceiveRedirect);
  PutRedirect(&w, redirect_info);
  PutHead(&w, head);
  Send(endpoint_, std::move(w));
}

void URLLoaderClient::Proxy::OnUploadProgress(int64_t current_position, int64_t total_size,
                                              base::OnceClosure ack) {
  Writer w(kOnUploadProgress);
  w.Value<int64_t>(current_position);
  w.Value<int64_t>(total_size);
  // The acknowledgement is the reply; a dropped one (the client went away)
  // acknowledges nothing.
  endpoint_->SendRequest(std::move(w.message),
                         base::BindOnce(
                             [](base::OnceClosure ack, std::optional<Message> reply) {
                               if (reply) std::move(ack).Run();
                             },
                             std::move(ack)));
}

void URLLoaderClient::Proxy::OnComplete(URLLoaderCompletionStatus status) {
  Writer w(kOnComplete);
  PutStatus(&w, status);
  Send(endpoint_, std::move(w));
}

bool URLLoaderClient::Stub::Accept(URLLoaderClient* impl, Message message,
                                   ipc::Responder responder) {
  // Taken out of the message into a local list, so descriptors that no field has claimed close
  // when this function returns, on a refusal too.
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kOnReceiveResponse: {
      URLResponseHead head;
      // A valid responder means that the sender waits for an answer; this message has none to
      // give, so it is refused.
      if (responder.is_valid() || !GetHead(&r, &head)) return false;
      std::optional<ipc::DataPipeConsumerHandle> body =
          ipc::ReadDataPipeConsumer(&r.in, &fds, &r.next_fd);
      // Done() comes before the call, so a message with bytes or descriptors left over has no
      // effect at all.
      if (!body || !r.Done()) return false;
      impl->OnReceiveResponse(std::move(head), std::move(*body));
      return true;
    }
    case kOnReceiveRedirect: {
      RedirectInfo info;
      URLResponseHead head;
      if (responder.is_valid() || !GetRedirect(&r, &info) || !GetHead(&r, &head) || !r.Done()) {
        return false;
      }
      impl->OnReceiveRedirect(std::move(info), std::move(head));
      return true;
    }
    case kOnUploadProgress: {
      int64_t current = 0, total = 0;
      // The reverse of the other messages here: without a responder the acknowledgement would have
      // nowhere to go.
      if (!responder.is_valid() || !r.Value(&current) || !r.Value(&total) || !r.Done() ||
          current < 0 || total < 0) {
        return false;
      }
      // The closure owns the responder, so the client may keep it and acknowledge later, after
      // Accept has returned. The reply has no fields, as its arrival is the whole message.
      impl->OnUploadProgress(current, total,
                             base::BindOnce(
                                 [](ipc::Responder responder) {
                                   std::move(responder).Reply(Message{kOnUploadProgress, {}, {}});
                                 },
                                 std::move(responder)));
      return true;
    }
    case kOnComplete: {
      URLLoaderCompletionStatus status;
      if (responder.is_valid() || !GetStatus(&r, &status) || !r.Done()) return false;
      impl->OnComplete(status);
      return true;
    }
    default:
      return false;
  }
}

// URLLoader -------------------------------------------------------------

void URLLoader::Proxy::FollowRedirect(std::vector<std::string> removed_headers,
                                      HttpRequestHeaders modified_headers,
                                      HttpRequestHeaders modified_cors_exempt_headers,
                                      std::optional<base::Url> new_url) {
  Writer w(kFollowRedirect);
  // The names have no count of their own kind elsewhere in the message, so the number goes first
  // and the stub reads that many texts before the header sets.
  w.Value<uint32_t>(static_cast<uint32_t>(removed_headers.size()));
  for (const std::string& name : removed_headers) w.Text(name);
  PutRequestHeaders(&w, modified_headers);
  PutRequestHeaders(&w, modified_cors_exempt_headers);
  // The stub refuses an invalid URL here, unlike in a request, so a caller without a new URL must
  // pass none rather than an invalid one.
  w.Bool(new_url.has_value());
  if (new_url) PutUrl(&w, *new_url);
  Send(endpoint_, std::move(w));
}

void URLLoader::Proxy::SetPriority(int32_t priority, int32_t intra_priority_value) {
  Writer w(kSetPriority);
  w.Value<int32_t>(priority);
  w.Value<int32_t>(intra_priority_value);
  Send(endpoint_, std::move(w));
}

void URLLoader::Proxy::PauseReadingBodyFromNet() {
  Send(endpoint_, Writer(kPauseReadingBodyFromNet));
}

void URLLoader::Proxy::ResumeReadingBodyFromNet() {
  Send(endpoint_, Writer(kResumeReadingBodyFromNet));
}

bool URLLoader::Stub::Accept(URLLoader* impl, Message message, ipc::Responder responder) {
  // No method of this interface has an answer, so one test serves them all.
  if (responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kFollowRedirect: {
      uint32_t count = 0;
      // A name takes at least 4 bytes, so 400 bytes left allow at most 100 names. The test must
      // come before the vector below, which is made with the full count at once.
      if (!r.Value(&count) || count > r.in.size() / 4) return false;
      std::vector<std::string> removed(count);
      for (std::string& name : removed) {
        // One bad name refuses the whole message; the loader never sees part of the list.
        if (!r.Text(&name) || !IsValidHeaderName(name)) return false;
      }
      HttpRequestHeaders modified, modified_cors_exempt;
      bool has_url = false;
      if (!GetRequestHeaders(&r, &modified) || !GetRequestHeaders(&r, &modified_cors_exempt) ||
          !r.Bool(&has_url)) {
        return false;
      }
      std::optional<base::Url> new_url;
      if (has_url) {
        base::Url url;
        if (!GetUrl(&r, &url) || !url.is_valid()) return false;
        new_url = std::move(url);
      }
      if (!r.Done()) return false;
      impl->FollowRedirect(std::move(removed), std::move(modified),
                           std::move(modified_cors_exempt), std::move(new_url));
      return true;
    }
    case kSetPriority: {
      int32_t priority = 0, intra = 0;
      if (!r.Value(&priority) || !r.Value(&intra) || !r.Done()) return false;
      impl->SetPriority(priority, intra);
      return true;
    }
    case kPauseReadingBodyFromNet:
      // The message has no fields, so any content makes it malformed.
      if (!r.Done()) return false;
      impl->PauseReadingBodyFromNet();
      return true;
    case kResumeReadingBodyFromNet:
      if (!r.Done()) return false;
      impl->ResumeReadingBodyFromNet();
      return true;
    default:
      return false;
  }
}

// URLLoaderFactory ------------------------------------------------------

void URLLoaderFactory::Proxy::CreateLoaderAndStart(PendingReceiver<URLLoader> loader,
                                                   int32_t request_id, uint32_t options,
                                                   ResourceRequest request,
                                                   PendingRemote<URLLoaderClient> client) {
  Writer w(kCreateLoaderAndStart);
  w.Value<int32_t>(request_id);
  w.Value<uint32_t>(options);
  // The request is written before the client's end moves into the message, because a body that
  // cannot cross is reported to the client from here. The far end never hears of such a load, and
  // the loader's end closes with the parameter.
  if (!PutRequest(&w, request)) {
    CompleteWithError(std::move(client), kErrorBodyNotTransferable);
    return;
  }
  // The loader goes before the client, and the stub takes the two ends in that order.
  ipc::WriteInterfaceEnd(std::move(loader), &w.message.payload, &w.message.fds);
  ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void URLLoaderFactory::Proxy::Clone(PendingReceiver<URLLoaderFactory> receiver) {
  Writer w(kClone);
  ipc::WriteInterfaceEnd(std::move(receiver), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

bool URLLoaderFactory::Stub::Accept(URLLoaderFactory* impl, Message message,
                                    ipc::Responder responder) {
  if (responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kCreateLoaderAndStart: {
      int32_t request_id = 0;
      uint32_t options = 0;
      ResourceRequest request;
      // The request is read first and may itself take descriptors for its body; next_fd then
      // stands at the loader's.
      if (!r.Value(&request_id) || !r.Value(&options) || !GetRequest(&r, &request)) return false;
      auto loader = ipc::ReadInterfaceEnd<PendingReceiver<URLLoader>>(&r.in, &fds, &r.next_fd);
      if (!loader) return false;
      auto client =
          ipc::ReadInterfaceEnd<PendingRemote<URLLoaderClient>>(&r.in, &fds, &r.next_fd);
      if (!client || !r.Done()) return false;
      // Both ends now belong to the factory.
      impl->CreateLoaderAndStart(std::move(*loader), request_id, options, std::move(request),
                                 std::move(*client));
      return true;
    }
    case kClone: {
      auto receiver =
          ipc::ReadInterfaceEnd<PendingReceiver<URLLoaderFactory>>(&r.in, &fds, &r.next_fd);
      if (!receiver || !r.Done()) return false;
      // The new pipe leads to the same implementation as the one this message came through.
      impl->Clone(std::move(*receiver));
      return true;
    }
    default:
      return false;
  }
}

// Request-body getters ---------------------------------------------------

namespace {

// The reply of a read or a size: (status, size); a status that is no
// failure code or a dropped reply is a failed read.
Message SizeReply(uint32_t name, int32_t status, uint64_t size) {
  Writer w(name);
  w.Value<int32_t>(status);
  w.Value<uint64_t>(size);
  return std::move(w.message);
}
// Runs the callback once in each case. A reply of (0, 5120) is passed on as it is; (3, 5120), a
// malformed reply or none gives (ERR_FAILED, 0).
void RunSizeCallback(base::OnceCallback<void(int32_t, uint64_t)> callback,
                     std::optional<Message> reply) {
  int32_t status = ERR_FAILED;
  uint64_t size = 0;
  if (reply) {
    std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
    Reader r(*reply, &fds);
    if (!r.Value(&status) || !r.Value(&size) || !r.Done() || status > 0) {
      // Set again because the reads above may have stored values before a later check failed.
      status = ERR_FAILED;
      size = 0;
    }
  }
  std::move(callback).Run(status, size);
}
// Turns a responder into the callback a getter expects, so the getter can answer whenever it has
// the result. The name must be that of the request.
base::OnceCallback<void(int32_t, uint64_t)> ReplyWithSize(uint32_t name,
                                                          ipc::Responder responder) {
  return base::BindOnce(
      [](uint32_t name, ipc::Responder responder, int32_t status, uint64_t size) {
        std::move(responder).Reply(SizeReply(name, status, size));
      },
      name, std::move(responder));
}

// A self-owned pipe needs an object that it alone owns, while the getter is shared with the
// request body. This wrapper gives the pipe such an object, and its share of the getter ends with
// the pipe.
class ServedDataPipeGetter : public DataPipeGetter {
 public:
  explicit ServedDataPipeGetter(std::shared_ptr<DataPipeGetter> getter)
      : getter_(std::move(getter)) {}
  void Read(ipc::DataPipeProducerHandle pipe, ReadCallback callback) override {
    getter_->Read(std::move(pipe), std::move(callback));
  }

 private:
  std::shared_ptr<DataPipeGetter> getter_;
};

// The same bridge for a chunked getter.
class ServedChunkedDataPipeGetter : public ChunkedDataPipeGetter {
 public:
  explicit ServedChunkedDataPipeGetter(std::shared_ptr<ChunkedDataPipeGetter> getter)
      : getter_(std::move(getter)) {}
  void GetSize(GetSizeCallback callback) override { getter_->GetSize(std::move(callback)); }
  void StartReading(ipc::DataPipeProducerHandle pipe) override {
    getter_->StartReading(std::move(pipe));
  }

 private:
  std::shared_ptr<ChunkedDataPipeGetter> getter_;
};

// Lives until the far end lets the pipe go.
template <typename I, typename Served, typename Getter>
PendingRemote<I> Serve(std::shared_ptr<Getter> getter) {
  // Passed on as an empty remote, which PutBody takes as a failure.
  if (!getter) return {};
  return ipc::MakeSelfOwnedRemote<I>(std::make_unique<Served>(std::move(getter)));
}

// The receiving side's counterpart of ServedDataPipeGetter: a local getter that forwards to the
// far one, so code that reads a body need not know where the getter lives.
class RemoteDataPipeGetter : public DataPipeGetter {
 public:
  // Bound by BindDataPipeGetter after construction, since binding can fail and a constructor could
  // not return that.
  ipc::Remote<DataPipeGetter> remote_;
  void Read(ipc::DataPipeProducerHandle pipe, ReadCallback callback) override {
    // With the pipe gone the callback runs inside this call, so a caller must be ready for the
    // result before Read returns.
    if (!remote_.is_connected()) return std::move(callback).Run(ERR_FAILED, 0);
    remote_->Read(std::move(pipe), std::move(callback));
  }
};

// The same for a chunked getter, with the size asked for and the reading started by separate
// calls.
class RemoteChunkedDataPipeGetter : public ChunkedDataPipeGetter {
 public:
  ipc::Remote<ChunkedDataPipeGetter> remote_;
  void GetSize(GetSizeCallback callback) override {
    if (!remote_.is_connected()) return std::move(callback).Run(ERR_FAILED, 0);
    remote_->GetSize(std::move(callback));
  }
  void StartReading(ipc::DataPipeProducerHandle pipe) override {
    // With the pipe gone the producer end closes here, which ends the read.
    if (remote_.is_connected()) remote_->StartReading(std::move(pipe));
  }
};

}  // namespace

void DataPipeGetter::Proxy::Read(ipc::DataPipeProducerHandle pipe, ReadCallback callback) {
  // The body's bytes go through the producer end sent here; the reply brings just the status and
  // the size. RunSizeCallback also covers a far end that closes without an answer.
  Writer w(kRead);
  ipc::WriteDataPipeProducer(std::move(pipe), &w.message.payload, &w.message.fds);
  endpoint_->SendRequest(std::move(w.message), base::BindOnce(&RunSizeCallback, std::move(callback)));
}

bool DataPipeGetter::Stub::Accept(DataPipeGetter* impl, Message message,
                                  ipc::Responder responder) {
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  // The interface has one method, so one test refuses both an unknown name and a request that
  // expects no answer.
  if (message.name != kRead || !responder.is_valid()) return false;
  std::optional<ipc::DataPipeProducerHandle> pipe =
      ipc::ReadDataPipeProducer(&r.in, &fds, &r.next_fd);
  if (!pipe || !r.Done()) return false;
  // The answer goes out when the getter runs the callback, which can be after this function has
  // returned.
  impl->Read(std::move(*pipe), ReplyWithSize(kRead, std::move(responder)));
  return true;
}

void ChunkedDataPipeGetter::Proxy::GetSize(GetSizeCallback callback) {
  endpoint_->SendRequest(Writer(kGetSize).message,
                         base::BindOnce(&RunSizeCallback, std::move(callback)));
}

// No answer is awaited, so a failure to start shows to the reader just as the end of the data
// pipe.
void ChunkedDataPipeGetter::Proxy::StartReading(ipc::DataPipeProducerHandle pipe) {
  Writer w(kStartReading);
  ipc::WriteDataPipeProducer(std::move(pipe), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

bool ChunkedDataPipeGetter::Stub::Accept(ChunkedDataPipeGetter* impl, Message message,
                                         ipc::Responder responder) {
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kGetSize:
      // Whether a responder must be there is tested in each case, because GetSize has an answer
      // and StartReading has none.
      if (!responder.is_valid() || !r.Done()) return false;
      impl->GetSize(ReplyWithSize(kGetSize, std::move(responder)));
      return true;
    case kStartReading: {
      if (responder.is_valid()) return false;
      std::optional<ipc::DataPipeProducerHandle> pipe =
          ipc::ReadDataPipeProducer(&r.in, &fds, &r.next_fd);
      if (!pipe || !r.Done()) return false;
      impl->StartReading(std::move(*pipe));
      return true;
    }
    default:
      return false;
  }
}

PendingRemote<DataPipeGetter> ServeDataPipeGetter(std::shared_ptr<DataPipeGetter> getter) {
  return Serve<DataPipeGetter, ServedDataPipeGetter>(std::move(getter));
}

PendingRemote<ChunkedDataPipeGetter> ServeChunkedDataPipeGetter(
    std::shared_ptr<ChunkedDataPipeGetter> getter) {
  return Serve<ChunkedDataPipeGetter, ServedChunkedDataPipeGetter>(std::move(getter));
}

std::shared_ptr<DataPipeGetter> BindDataPipeGetter(PendingRemote<DataPipeGetter> remote) {
  // Made first and bound second. A remote that is no pipe gives null, which makes GetBody refuse
  // the message.
  auto getter = std::make_shared<RemoteDataPipeGetter>();
  if (!getter->remote_.Bind(std::move(remote))) return nullptr;
  return getter;
}

std::shared_ptr<ChunkedDataPipeGetter> BindChunkedDataPipeGetter(
    PendingRemote<ChunkedDataPipeGetter> remote) {
  // As in BindDataPipeGetter, null means that the remote could not be bound.
  auto getter = std::make_shared<RemoteChunkedDataPipeGetter>();
  if (!getter->remote_.Bind(std::move(remote))) return nullptr;
  return getter;
}

// TrustedHeaderClient, TrustedURLLoaderHeaderClient ----------------------

bool IsServiceOwnedRequestHeader(std::string_view name) {
  // Written in lower case and compared without regard to ASCII case, so Content-Length is found
  // too. Adding a name here makes ApplyHeaderClientAnswer keep the sent value and ignore the one
  // in the answer.
  static constexpr std::string_view kOwned[] = {
      "host",    "connection", "content-length", "transfer-encoding", "keep-alive",
      "upgrade", "te",         "trailer",        "proxy-connection",  "expect",
      // The service decodes what it asked for.
      "accept-encoding"};
  for (std::string_view owned : kOwned) {
    if (base::EqualsCaseInsensitiveASCII(name, owned)) return true;
  }
  return false;
}

// The answer is a full set and not a list of changes. Sent Host: a, Accept: x and Cookie: c with
// an answer of Host: b and Accept: y gives Host: a and Accept: y: the service keeps its own Host,
// and the Cookie is gone because the answer left it out.
HttpRequestHeaders ApplyHeaderClientAnswer(const HttpRequestHeaders& sent,
                                           const HttpRequestHeaders& answer) {
  HttpRequestHeaders out;
  for (const auto& line : sent.GetHeaderVector()) {
    if (IsServiceOwnedRequestHeader(line.key)) out.SetHeader(line.key, line.value);
  }
  for (const auto& line : answer.GetHeaderVector()) {
    if (!IsServiceOwnedRequestHeader(line.key)) out.SetHeader(line.key, line.value);
  }
  return out;
}

void TrustedHeaderClient::Proxy::OnBeforeSendHeaders(HttpRequestHeaders headers,
                                                     BeforeSendHeadersCallback callback) {
  // The callback runs in each outcome: ERR_ABORTED without a reply, ERR_FAILED for a malformed
  // one, else the client's own code with the headers it gave, if any.
  Writer w(kOnBeforeSendHeaders);
  PutRequestHeaders(&w, headers);
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](BeforeSendHeadersCallback callback, std::optional<Message> reply) {
            // No answer (the client went) stops the load.
            int32_t error = ERR_ABORTED;
            std::optional<HttpRequestHeaders> headers;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              int32_t code = 0;
              bool has = false;
              HttpRequestHeaders given;
              // The headers are read only if the flag says they are there, and the code must be 0
              // or negative. The results are taken over after Done(), so a malformed reply passes
              // on none of its parts.
              if (r.Value(&code) && code <= 0 && r.Bool(&has) &&
                  (!has || GetRequestHeaders(&r, &given)) && r.Done()) {
                error = code;
                if (has) headers = std::move(given);
              } else {
                error = ERR_FAILED;
              }
            }
            std::move(callback).Run(error, std::move(headers));
          },
          std::move(callback)));
}

void TrustedHeaderClient::Proxy::OnHeadersReceived(std::string raw_headers,
                                                   IPEndPoint remote_endpoint,
                                                   HeadersReceivedCallback callback) {
  Writer w(kOnHeadersReceived);
  w.Text(raw_headers);
  // Address bytes and port are written as in PutHead, and the stub accepts the same lengths.
  ipc::PutBytes(&w.message.payload, remote_endpoint.address().bytes());
  w.Value<uint16_t>(remote_endpoint.port());
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](HeadersReceivedCallback callback, std::optional<Message> reply) {
            // The same start value as for OnBeforeSendHeaders: it stands if no reply comes.
            int32_t error = ERR_ABORTED;
            std::optional<std::string> headers;
            std::optional<base::Url> redirect;
            if (reply) {
              std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
              Reader r(*reply, &fds);
              int32_t code = 0;
              bool has_headers = false, has_redirect = false;
              std::string text;
              base::Url url;
              // Headers and redirect each have a flag and may come alone, together or not at all.
              // A NUL in the header text fails the whole answer, the redirect included.
              if (r.Value(&code) && code <= 0 && r.Bool(&has_headers) &&
                  (!has_headers || (r.Text(&text) && text.find('\0') == std::string::npos)) &&
                  r.Bool(&has_redirect) && (!has_redirect || GetUrl(&r, &url)) && r.Done()) {
                error = code;
                if (has_headers) headers = std::move(text);
                if (has_redirect) redirect = std::move(url);
              } else {
                error = ERR_FAILED;
              }
            }
            std::move(callback).Run(error, std::move(headers), std::move(redirect));
          },
          std::move(callback)));
}

bool TrustedHeaderClient::Stub::Accept(TrustedHeaderClient* impl, Message message,
                                       ipc::Responder responder) {
  // Both methods wait for an answer, so a message without a responder is refused before its fields
  // are read.
  if (!responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  const uint32_t name = message.name;
  switch (name) {
    case kOnBeforeSendHeaders: {
      HttpRequestHeaders headers;
      if (!GetRequestHeaders(&r, &headers) || !r.Done()) return false;
      // The callback owns the responder, so the implementation may decide later; the sender's
      // callback waits until then.
      impl->OnBeforeSendHeaders(
          std::move(headers),
          base::BindOnce(
              [](ipc::Responder responder, int32_t error,
                 std::optional<HttpRequestHeaders> headers) {
                Writer w(kOnBeforeSendHeaders);
                w.Value<int32_t>(error);
                // Code, flag, then headers: the order in which the reply handler in the Proxy
                // reads them.
                w.Bool(headers.has_value());
                if (headers) PutRequestHeaders(&w, *headers);
                std::move(responder).Reply(std::move(w.message));
              },
              std::move(responder)));
      return true;
    }
    case kOnHeadersReceived: {
      std::string raw;
      std::vector<uint8_t> address;
      uint16_t port = 0;
      if (!r.Text(&raw) || !ipc::GetBytes(&r.in, &address) || !r.Value(&port) || !r.Done())
        return false;
      // Tested before the IPAddress is made, as in GetHead.
      if (address.size() != 0 && address.size() != 4 && address.size() != 16) return false;
      impl->OnHeadersReceived(
          std::move(raw), IPEndPoint(IPAddress(std::move(address)), port),
          base::BindOnce(
              [](ipc::Responder responder, int32_t error, std::optional<std::string> headers,
                 std::optional<base::Url> redirect) {
                Writer w(kOnHeadersReceived);
                w.Value<int32_t>(error);
                // A flag before each optional part lets the reply handler tell an absent text from
                // an empty one.
                w.Bool(headers.has_value());
                if (headers) w.Text(*headers);
                w.Bool(redirect.has_value());
                if (redirect) PutUrl(&w, *redirect);
                std::move(responder).Reply(std::move(w.message));
              },
              std::move(responder)));
      return true;
    }
    default:
      return false;
  }
}

// The receiving end travels, so the far side serves the header client and this side keeps the
// remote to ask it.
void TrustedURLLoaderHeaderClient::Proxy::OnLoaderCreated(
    int32_t request_id, PendingReceiver<TrustedHeaderClient> header_client) {
  Writer w(kOnLoaderCreated);
  w.Value<int32_t>(request_id);
  ipc::WriteInterfaceEnd(std::move(header_client), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

void TrustedURLLoaderHeaderClient::Proxy::OnLoaderForCorsPreflightCreated(
    ResourceRequest request, PendingReceiver<TrustedHeaderClient> header_client) {
  Writer w(kOnLoaderForCorsPreflightCreated);
  // A preflight has no body.
  request.request_body.reset();
  // The result needs no test: the body is the one part that can fail, and a null body succeeds.
  PutRequest(&w, request);
  ipc::WriteInterfaceEnd(std::move(header_client), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

bool TrustedURLLoaderHeaderClient::Stub::Accept(TrustedURLLoaderHeaderClient* impl,
                                                Message message, ipc::Responder responder) {
  // Both messages go one way; answers about headers come through the pipe handed over here.
  if (responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kOnLoaderCreated: {
      int32_t request_id = 0;
      if (!r.Value(&request_id)) return false;
      auto client =
          ipc::ReadInterfaceEnd<PendingReceiver<TrustedHeaderClient>>(&r.in, &fds, &r.next_fd);
      if (!client || !r.Done()) return false;
      impl->OnLoaderCreated(request_id, std::move(*client));
      return true;
    }
    case kOnLoaderForCorsPreflightCreated: {
      ResourceRequest request;
      // The request takes its descriptors first, so the header client's end is read after it, as
      // it was written.
      if (!GetRequest(&r, &request)) return false;
      auto client =
          ipc::ReadInterfaceEnd<PendingReceiver<TrustedHeaderClient>>(&r.in, &fds, &r.next_fd);
      if (!client || !r.Done()) return false;
      impl->OnLoaderForCorsPreflightCreated(std::move(request), std::move(*client));
      return true;
    }
    default:
      return false;
  }
}

// Ends a load that has no loader: one completion is sent, then the pipe closes as the local remote
// goes. An empty client is passed over without a message.
void CompleteWithError(PendingRemote<URLLoaderClient> client, int error) {
  ipc::Remote<URLLoaderClient> remote(std::move(client));
  if (remote.is_bound()) remote->OnComplete(URLLoaderCompletionStatus(error));
}

}  // namespace platform::net
