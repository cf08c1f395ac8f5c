// The messages of CookieManager and CookieChangeListener
// (network_interfaces.h).
#include <utility>

#include "platform/base/task_runner.h"
#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"
#include "platform/net/net_errors.h"
#include "platform/net/network_interfaces.h"

namespace platform::net {
namespace {

using ipc::Message;
using Writer = ipc::MessageWriter;
using Reader = ipc::MessageReader;

// No store answers more than its total limit; a count is checked before
// anything is reserved for it.
constexpr uint32_t kMaxCookieEntries = 100000;
// Applies to each of a filter's two domain lists by itself, not to their sum.
constexpr uint32_t kMaxDomainEntries = 100000;

// Besides the fixed limit, a count may not exceed the bytes in r->in, because every entry takes at
// least one. A count of 50000 in front of 200 bytes is refused here, before a caller sizes a
// vector by it.
bool GetCount(Reader* r, uint32_t* count, uint32_t max) {
  return r->Value(count) && *count <= max && *count <= r->in.size();
}

// The explicit length of 3 keeps the NUL in the set; without it the view would end after "\r\n".
// Empty text passes.
bool IsLineSafe(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

void PutUrl(Writer* w, const base::Url& url) { w->Text(url.possibly_invalid_spec()); }
// A valid URL has to arrive in the exact spelling its parse produces, so both processes hold the
// same text. An invalid one still decodes, as PutUrl writes those too, and it is the receiver that
// must check is_valid() where that matters.
bool GetUrl(Reader* r, base::Url* url) {
  std::string text;
  if (!r->Text(&text) || !IsLineSafe(text)) return false;
  base::Url parsed(text);
  if (parsed.is_valid() && parsed.spec() != text) return false;
  *url = std::move(parsed);
  return true;
}

// Times cross as a signed 64-bit count of microseconds since the Windows epoch, so anything finer
// than a microsecond is lost.
void PutTime(Writer* w, base::Time t) {
  w->Value<int64_t>(t.ToDeltaSinceWindowsEpoch().InMicroseconds());
}
bool GetTime(Reader* r, base::Time* t) {
  int64_t us = 0;
  if (!r->Value(&us)) return false;
  *t = base::Time::FromDeltaSinceWindowsEpoch(base::TimeDelta::FromMicroseconds(us));
  return true;
}

// The order and widths here are the wire format, and GetCookie must follow them field by field. It
// reads the port at the width of the field itself, so source_port has to stay 32 bits wide to
// match the int32_t written here.
void PutCookie(Writer* w, const CanonicalCookie& c) {
  w->Text(c.name);
  w->Text(c.value);
  w->Text(c.domain);
  w->Text(c.path);
  PutTime(w, c.creation);
  PutTime(w, c.expiry);
  PutTime(w, c.last_access);
  PutTime(w, c.last_update);
  w->Bool(c.secure);
  w->Bool(c.httponly);
  w->Value<int32_t>(static_cast<int32_t>(c.same_site));
  w->Value<int32_t>(static_cast<int32_t>(c.priority));
  w->Value<int32_t>(static_cast<int32_t>(c.source_scheme));
  w->Value<int32_t>(c.source_port);
}
// Only canonical records cross: the store and its listeners never see one
// whose fields disagree.
bool GetCookie(Reader* r, CanonicalCookie* c) {
  // The enum bounds are inclusive, and same_site starts at -1. A new enumerator needs its bound
  // widened here, or one cookie carrying it makes the whole list or batch around it fail. On
  // failure `c` may be partly filled, so callers drop it.
  if (!r->Text(&c->name) || !r->Text(&c->value) || !r->Text(&c->domain) || !r->Text(&c->path) ||
      !GetTime(r, &c->creation) || !GetTime(r, &c->expiry) || !GetTime(r, &c->last_access) ||
      !GetTime(r, &c->last_update) || !r->Bool(&c->secure) || !r->Bool(&c->httponly) ||
      !r->Enum(&c->same_site, -1, 2) || !r->Enum(&c->priority, 0, 2) ||
      !r->Enum(&c->source_scheme, 0, 2) || !r->Value(&c->source_port)) {
    return false;
  }
  return c->IsCanonical();
}

// Only the exclusion bits of the status cross. GetAccess rebuilds the status from them and refuses
// the message when SetExclusionReasonsFromBits does.
void PutAccess(Writer* w, const CookieAccessResult& a) {
  w->Value<uint32_t>(a.status.exclusion_reasons());
}
bool GetAccess(Reader* r, CookieAccessResult* a) {
  uint32_t bits = 0;
  return r->Value(&bits) && a->status.SetExclusionReasonsFromBits(bits);
}

void PutOptions(Writer* w, const CookieOptions& o) {
  w->Bool(o.include_httponly);
  w->Value<int32_t>(static_cast<int32_t>(o.same_site_context));
  w->Bool(o.update_access_time);
  w->Bool(o.return_excluded_cookies);
}
// Reads in the order PutOptions writes; a change to one needs the same change in the other.
bool GetOptions(Reader* r, CookieOptions* o) {
  return r->Bool(&o->include_httponly) && r->Enum(&o->same_site_context, 0, 2) &&
         r->Bool(&o->update_access_time) && r->Bool(&o->return_excluded_cookies);
}

void PutCookiesWithAccess(Writer* w, const std::vector<CookieWithAccessResult>& list) {
  w->Value<uint32_t>(static_cast<uint32_t>(list.size()));
  for (const CookieWithAccessResult& c : list) {
    PutCookie(w, c.cookie);
    PutAccess(w, c.access_result);
  }
}
// Appends to `list` as entries decode, so a failure part of the way leaves the earlier entries in
// it. Callers pass an empty list and discard it on false.
bool GetCookiesWithAccess(Reader* r, std::vector<CookieWithAccessResult>* list) {
  uint32_t count = 0;
  if (!GetCount(r, &count, kMaxCookieEntries)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    CookieWithAccessResult c;
    if (!GetCookie(r, &c.cookie) || !GetAccess(r, &c.access_result)) return false;
    list->push_back(std::move(c));
  }
  return true;
}

// A presence flag, then the value if there is one. That keeps an absent list apart from an empty
// one: the first is a false flag alone, the second a true flag followed by a count of 0.
template <typename T, typename Put>
void PutOptional(Writer* w, const std::optional<T>& value, Put put) {
  w->Bool(value.has_value());
  if (value) put(*value);
}
// An absent value is a success that leaves `*value` as it was, so callers start from an empty
// optional. A present one is read into a local first, and a failed read therefore never leaves a
// half-read value behind.
template <typename T, typename Get>
bool GetOptional(Reader* r, std::optional<T>* value, Get get) {
  bool present = false;
  if (!r->Bool(&present)) return false;
  if (!present) return true;
  T read{};
  if (!get(&read)) return false;
  *value = std::move(read);
  return true;
}

void PutDomains(Writer* w, const std::vector<std::string>& list) {
  w->Value<uint32_t>(static_cast<uint32_t>(list.size()));
  for (const std::string& d : list) w->Text(d);
}
// One unsafe name refuses the whole list, while a count of 0 is a valid, empty list.
bool GetDomains(Reader* r, std::vector<std::string>* list) {
  uint32_t count = 0;
  if (!GetCount(r, &count, kMaxDomainEntries)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string d;
    if (!r->Text(&d) || !IsLineSafe(d)) return false;
    list->push_back(std::move(d));
  }
  return true;
}

// Seven optional fields and then session_control, in the order GetFilter reads them. Nothing on
// the wire names a field, so swapping two of the same type would still decode, but with their
// meanings exchanged.
void PutFilter(Writer* w, const CookieDeletionFilter& f) {
  PutOptional(w, f.created_after, [w](base::Time t) { PutTime(w, t); });
  PutOptional(w, f.created_before, [w](base::Time t) { PutTime(w, t); });
  PutOptional(w, f.url, [w](const base::Url& u) { PutUrl(w, u); });
  PutOptional(w, f.cookie_name, [w](const std::string& s) { w->Text(s); });
  PutOptional(w, f.host_name, [w](const std::string& s) { w->Text(s); });
  PutOptional(w, f.including_domains, [w](const auto& l) { PutDomains(w, l); });
  PutOptional(w, f.excluding_domains, [w](const auto& l) { PutDomains(w, l); });
  w->Value<int32_t>(static_cast<int32_t>(f.session_control));
}
bool GetFilter(Reader* r, CookieDeletionFilter* f) {
  // Shared by the cookie name and the host name: both must be free of line breaks and NULs, as the
  // domains are.
  auto text = [r](std::string* s) { return r->Text(s) && IsLineSafe(*s); };
  return GetOptional(r, &f->created_after, [r](base::Time* t) { return GetTime(r, t); }) &&
         GetOptional(r, &f->created_before, [r](base::Time* t) { return GetTime(r, t); }) &&
         GetOptional(r, &f->url, [r](base::Url* u) { return GetUrl(r, u); }) &&
         GetOptional(r, &f->cookie_name, text) && GetOptional(r, &f->host_name, text) &&
         GetOptional(r, &f->including_domains,
                     [r](std::vector<std::string>* l) { return GetDomains(r, l); }) &&
         GetOptional(r, &f->excluding_domains,
                     [r](std::vector<std::string>* l) { return GetDomains(r, l); }) &&
         r->Enum(&f->session_control, 0, 2);
}

// A reply read exactly, or nothing: a caller of a store that went away
// (or answered nonsense) hears -2 with empty results.
template <typename Read>
bool ReadReply(std::optional<Message>& reply, Read read) {
  if (!reply) return false;
  // The reader works on this local vector, so descriptors that a reply brings along are closed on
  // return unless `read` takes them.
  std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
  Reader r(*reply, &fds);
  // `read` may have filled its outputs before it or Done() fails. Callers therefore pass on fresh
  // empty results after false, not what was collected.
  return read(&r) && r.Done();
}

}  // namespace

// CookieChangeListener ---------------------------------------------------

void CookieChangeListener::Proxy::OnCookieChange(CookieChangeInfo change) {
  // The body is the same as one entry of kOnCookieChanges, without a count, which lets the Stub
  // decode both messages with one loop.
  Writer w(kOnCookieChange);
  PutCookie(&w, change.cookie);
  PutAccess(&w, change.access_result);
  w.Value<int32_t>(static_cast<int32_t>(change.cause));
  endpoint_->Send(std::move(w.message));
}

// The default for implementations that handle one change at a time: a batch is told in its order.
// The Proxy overrides it to keep the batch in one message.
void CookieChangeListener::OnCookieChanges(std::vector<CookieChangeInfo> changes) {
  for (CookieChangeInfo& change : changes) OnCookieChange(std::move(change));
}

void CookieChangeListener::Proxy::OnCookieChanges(std::vector<CookieChangeInfo> changes) {
  // The Stub refuses a batch of zero, so an empty one must not be sent.
  if (changes.empty()) return;
  Writer w(kOnCookieChanges);
  w.Value<uint32_t>(static_cast<uint32_t>(changes.size()));
  for (const CookieChangeInfo& change : changes) {
    PutCookie(&w, change.cookie);
    PutAccess(&w, change.access_result);
    w.Value<int32_t>(static_cast<int32_t>(change.cause));
  }
  endpoint_->Send(std::move(w.message));
}

bool CookieChangeListener::Stub::Accept(CookieChangeListener* impl, Message message,
                                        ipc::Responder responder) {
  // Neither message has an answer, so one that asks for a reply is refused.
  if (responder.is_valid()) return false;
  if (message.name != kOnCookieChange && message.name != kOnCookieChanges) return false;
  const bool several = message.name == kOnCookieChanges;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  // A single change carries no count and keeps this 1; a batch overwrites it, and zero is refused.
  uint32_t count = 1;
  if (several && (!GetCount(&r, &count, kMaxCookieEntries) || count == 0)) return false;
  // Every change decodes before any is told: a bad message tells nothing.
  std::vector<CookieChangeInfo> changes(count);
  for (CookieChangeInfo& change : changes) {
    if (!GetCookie(&r, &change.cookie) || !GetAccess(&r, &change.access_result) ||
        !r.Enum(&change.cause, 0, kCookieChangeCauseCount - 1)) {
      return false;
    }
  }
  if (!r.Done()) return false;
  if (several)
    impl->OnCookieChanges(std::move(changes));
  else
    impl->OnCookieChange(std::move(changes.front()));
  return true;
}

// CookieManager ----------------------------------------------------------

void CookieManager::Proxy::GetCookieList(base::Url url, CookieOptions options,
                                         GetCookieListCallback callback) {
  // Sets still queued must go out ahead of this request, or the answer could miss a cookie the
  // caller has just set.
  SendQueuedSets();
  Writer w(kGetCookieList);
  PutUrl(&w, url);
  PutOptions(&w, options);
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](GetCookieListCallback callback, std::optional<Message> reply) {
            std::vector<CookieWithAccessResult> included, excluded;
            if (!ReadReply(reply, [&](Reader* r) {
                  return GetCookiesWithAccess(r, &included) && GetCookiesWithAccess(r, &excluded);
                })) {
              std::move(callback).Run(ERR_FAILED, {}, {});
              return;
            }
            // No error code crosses the pipe. OK means that a reply came and decoded in full, and
            // ERR_FAILED that it did not.
            std::move(callback).Run(OK, std::move(included), std::move(excluded));
          },
          std::move(callback)));
}

void CookieManager::Proxy::GetAllCookies(GetAllCookiesCallback callback) {
  // As in GetCookieList, earlier sets go first so that the answer can include them.
  SendQueuedSets();
  endpoint_->SendRequest(
      Writer(kGetAllCookies).message,
      base::BindOnce(
          [](GetAllCookiesCallback callback, std::optional<Message> reply) {
            std::vector<CanonicalCookie> cookies;
            // The list counts only if all of it decodes: one bad cookie among many ends in
            // ERR_FAILED and an empty list.
            if (!ReadReply(reply, [&](Reader* r) {
                  uint32_t count = 0;
                  if (!GetCount(r, &count, kMaxCookieEntries)) return false;
                  for (uint32_t i = 0; i < count; ++i) {
                    CanonicalCookie c;
                    if (!GetCookie(r, &c)) return false;
                    cookies.push_back(std::move(c));
                  }
                  return true;
                })) {
              std::move(callback).Run(ERR_FAILED, {});
              return;
            }
            std::move(callback).Run(OK, std::move(cookies));
          },
          std::move(callback)));
}

// The default for implementations that set one cookie at a time: each request becomes a
// SetCanonicalCookie call, and the callback runs once the last of them has answered. The Proxy's
// own batches arrive here through the Stub unless the implementation overrides this.
void CookieManager::SetCanonicalCookies(std::vector<SetCookieRequest> requests,
                                        SetCookiesCallback callback) {
  // Shared by the callbacks of one call and freed with the last of them. Nothing guards it, so
  // those callbacks must not run at the same time.
  struct Batch {
    std::vector<CookieAccessResult> results;
    size_t left = 0;
    int32_t net_error = OK;
    SetCookiesCallback callback;
  };
  auto batch = std::make_shared<Batch>();
  batch->results.resize(requests.size());
  // The full number is set before the first call because a callback may run at once. With three
  // requests, a first answer given inside the loop takes this from 3 to 2 and does not end the
  // batch early.
  batch->left = requests.size();
  batch->callback = std::move(callback);
  // With no requests no callback would ever bring the count to zero, so the answer is given here.
  if (requests.empty()) {
    std::move(batch->callback).Run(OK, {});
    return;
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    SetCookieRequest& request = requests[i];
    SetCanonicalCookie(
        std::move(request.cookie), std::move(request.source_url), request.options,
        base::BindOnce(
            [](std::shared_ptr<Batch> batch, size_t i, int32_t net_error,
               CookieAccessResult result) {
              // Stored by index, so results keep the order of the requests whatever order the
              // answers come in.
              batch->results[i] = result;
              // One failure marks the batch, and of several the last to arrive is reported. The
              // other results are still delivered.
              if (net_error != OK) batch->net_error = net_error;
              // Each callback has to run exactly once: if one is dropped, the batch never answers.
              if (--batch->left == 0)
                std::move(batch->callback).Run(batch->net_error, std::move(batch->results));
            },
            batch, i));
  }
}

// Sets queued in this turn are sent rather than lost, so endpoint_ must still be usable here. The
// task posted for them later finds alive_ gone and does nothing.
CookieManager::Proxy::~Proxy() { SendQueuedSets(); }

void CookieManager::Proxy::SetCanonicalCookie(CanonicalCookie cookie, base::Url source_url,
                                              CookieOptions options, SetCookieCallback callback) {
  // This writer only encodes and its message is not sent, so the name 0 does not matter. The
  // queued bytes are moved in, extended and moved back, which avoids copying them for every
  // cookie. queued_payload_ thus holds one record per entry of queued_callbacks_, in the same
  // order.
  Writer w(0);
  w.message.payload = std::move(queued_payload_);
  PutCookie(&w, cookie);
  PutUrl(&w, source_url);
  PutOptions(&w, options);
  queued_payload_ = std::move(w.message.payload);
  queued_callbacks_.push_back(std::move(callback));
  // A full batch goes at once, and so does a set made where there is no task runner, since no
  // later turn could be asked to send it.
  if (queued_callbacks_.size() >= kMaxBatch || !base::SequencedTaskRunner::HasCurrentDefault()) {
    SendQueuedSets();
    return;
  }
  // The first set in the queue posts the task and later ones ride on it. Three sets in one turn
  // post one task, which sends one message with a count of 3.
  if (queued_callbacks_.size() > 1) return;
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](std::weak_ptr<bool> alive, Proxy* self) {
        // `self` is a bare pointer, touched only while alive_ exists. This holds as long as the
        // proxy is destroyed on the sequence that runs the task. If another call has emptied the
        // queue by then, SendQueuedSets returns without sending.
        if (!alive.expired()) self->SendQueuedSets();
      },
      std::weak_ptr<bool>(alive_), this));
}

// Sends what is queued as one request. The methods that send other messages call it first, which
// keeps the caller's order on the pipe.
void CookieManager::Proxy::SendQueuedSets() {
  if (queued_callbacks_.empty()) return;
  std::vector<SetCookieCallback> callbacks = std::move(queued_callbacks_);
  // A moved-from vector has no promised content; clearing makes the queue surely empty for the
  // next set.
  queued_callbacks_.clear();
  Writer w(kSetCanonicalCookies);
  // The count is known only now, so it goes in front of the records gathered earlier. The Stub
  // reads the count, then a cookie, URL and options for each.
  w.Value<uint32_t>(static_cast<uint32_t>(callbacks.size()));
  w.message.payload.insert(w.message.payload.end(), queued_payload_.begin(),
                           queued_payload_.end());
  queued_payload_.clear();
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](std::vector<SetCookieCallback> callbacks, std::optional<Message> reply) {
            std::vector<CookieAccessResult> results;
            if (!ReadReply(reply, [&](Reader* r) {
                  uint32_t count = 0;
                  // Results are matched to callbacks by position, so the count must be exactly the
                  // number sent. Checking this before the resize also bounds the allocation.
                  if (!r->Value(&count) || count != callbacks.size()) return false;
                  results.resize(count);
                  for (CookieAccessResult& result : results)
                    if (!GetAccess(r, &result)) return false;
                  return true;
                })) {
              // Every waiting caller hears the failure, even if only one result was unreadable. It
              // says that no usable answer came, not that the cookies were surely left unstored.
              for (SetCookieCallback& callback : callbacks) {
                std::move(callback).Run(
                    ERR_FAILED, CookieAccessResult{
                                    CookieInclusionStatus(CookieExclusionReason::kFailureToStore)});
              }
              return;
            }
            for (size_t i = 0; i < callbacks.size(); ++i)
              std::move(callbacks[i]).Run(OK, results[i]);
          },
          std::move(callbacks)));
}

void CookieManager::Proxy::DeleteCookies(CookieDeletionFilter filter, DeleteCallback callback) {
  // A cookie set just before the deletion must reach the store first; sent afterwards, it would
  // survive a filter that matches it.
  SendQueuedSets();
  Writer w(kDeleteCookies);
  PutFilter(&w, filter);
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](DeleteCallback callback, std::optional<Message> reply) {
            uint32_t deleted = 0;
            if (!ReadReply(reply, [&](Reader* r) { return r->Value(&deleted); })) {
              std::move(callback).Run(ERR_FAILED, 0);
              return;
            }
            std::move(callback).Run(OK, deleted);
          },
          std::move(callback)));
}

void CookieManager::Proxy::FlushCookieStore(FlushCallback callback) {
  // Earlier sets go first so that the flush can cover them.
  SendQueuedSets();
  endpoint_->SendRequest(
      Writer(kFlushCookieStore).message,
      base::BindOnce(
          [](FlushCallback callback, std::optional<Message> reply) {
            // The reply has no content: an empty one is success, and one with anything left to
            // read counts as a failure.
            std::move(callback).Run(ReadReply(reply, [](Reader*) { return true; }) ? OK
                                                                                  : ERR_FAILED);
          },
          std::move(callback)));
}

void CookieManager::Proxy::AddGlobalChangeListener(PendingRemote<CookieChangeListener> listener) {
  // Keeps sets made before this call ahead of the listener's arrival.
  SendQueuedSets();
  Writer w(kAddGlobalChangeListener);
  // The listener's pipe end travels partly as descriptors, so both the payload and the descriptor
  // list are handed over. No reply is asked for, and the caller does not learn whether the
  // listener was added.
  ipc::WriteInterfaceEnd(std::move(listener), &w.message.payload, &w.message.fds);
  endpoint_->Send(std::move(w.message));
}

// In each case the whole message is decoded and Done() checked before `impl` is called, so a
// refused message has no effect on it. The responder moves into the callback given to `impl`,
// which may answer later.
bool CookieManager::Stub::Accept(CookieManager* impl, Message message, ipc::Responder responder) {
  // Descriptors that no case takes are closed when this returns.
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  // Adding a listener is the one message without a reply; a responder that is missing elsewhere,
  // or present there, refuses the message. A new one-way message must be added to this test.
  const bool wants_reply = message.name != kAddGlobalChangeListener;
  if (responder.is_valid() != wants_reply) return false;
  const uint32_t name = message.name;
  switch (name) {
    case kGetCookieList: {
      base::Url url;
      CookieOptions options;
      if (!GetUrl(&r, &url) || !GetOptions(&r, &options) || !r.Done()) return false;
      impl->GetCookieList(
          std::move(url), options,
          base::BindOnce(
              [](ipc::Responder responder, int32_t, std::vector<CookieWithAccessResult> included,
                 std::vector<CookieWithAccessResult> excluded) {
                // The implementation's error code is dropped. The lists follow each other,
                // included first, each with its own count, as the Proxy reads them.
                Writer w(kGetCookieList);
                PutCookiesWithAccess(&w, included);
                PutCookiesWithAccess(&w, excluded);
                std::move(responder).Reply(std::move(w.message));
              },
              std::move(responder)));
      return true;
    }
    case kGetAllCookies: {
      if (!r.Done()) return false;
      impl->GetAllCookies(base::BindOnce(
          [](ipc::Responder responder, int32_t, std::vector<CanonicalCookie> cookies) {
            Writer w(kGetAllCookies);
            w.Value<uint32_t>(static_cast<uint32_t>(cookies.size()));
            for (const CanonicalCookie& c : cookies) PutCookie(&w, c);
            std::move(responder).Reply(std::move(w.message));
          },
          std::move(responder)));
      return true;
    }
    // One set outside a batch: its reply is the bare access bits, with no count before them.
    case kSetCanonicalCookie: {
      CanonicalCookie cookie;
      base::Url url;
      CookieOptions options;
      if (!GetCookie(&r, &cookie) || !GetUrl(&r, &url) || !GetOptions(&r, &options) || !r.Done())
        return false;
      impl->SetCanonicalCookie(std::move(cookie), std::move(url), options,
                               base::BindOnce(
                                   [](ipc::Responder responder, int32_t, CookieAccessResult result) {
                                     Writer w(kSetCanonicalCookie);
                                     PutAccess(&w, result);
                                     std::move(responder).Reply(std::move(w.message));
                                   },
                                   std::move(responder)));
      return true;
    }
    case kSetCanonicalCookies: {
      uint32_t count = 0;
      // The limits in GetCount matter here because the vector is sized by the count before any
      // request is read.
      if (!GetCount(&r, &count, kMaxCookieEntries) || count == 0) return false;
      std::vector<SetCookieRequest> requests(count);
      for (SetCookieRequest& request : requests) {
        if (!GetCookie(&r, &request.cookie) || !GetUrl(&r, &request.source_url) ||
            !GetOptions(&r, &request.options))
          return false;
      }
      if (!r.Done()) return false;
      // The implementation must answer with one result per request, in request order: the Proxy
      // fails the whole batch on a different count and cannot notice a different order.
      impl->SetCanonicalCookies(
          std::move(requests),
          base::BindOnce(
              [](ipc::Responder responder, int32_t, std::vector<CookieAccessResult> results) {
                Writer w(kSetCanonicalCookies);
                w.Value<uint32_t>(static_cast<uint32_t>(results.size()));
                for (const CookieAccessResult& result : results) PutAccess(&w, result);
                std::move(responder).Reply(std::move(w.message));
              },
              std::move(responder)));
      return true;
    }
    case kDeleteCookies: {
      CookieDeletionFilter filter;
      if (!GetFilter(&r, &filter) || !r.Done()) return false;
      impl->DeleteCookies(std::move(filter),
                          base::BindOnce(
                              [](ipc::Responder responder, int32_t, uint32_t deleted) {
                                Writer w(kDeleteCookies);
                                w.Value<uint32_t>(deleted);
                                std::move(responder).Reply(std::move(w.message));
                              },
                              std::move(responder)));
      return true;
    }
    case kFlushCookieStore: {
      if (!r.Done()) return false;
      impl->FlushCookieStore(base::BindOnce(
          [](ipc::Responder responder, int32_t) {
            std::move(responder).Reply(Message{kFlushCookieStore, {}, {}});
          },
          std::move(responder)));
      return true;
    }
    case kAddGlobalChangeListener: {
      // Reads through the reader's own position and descriptor index, so that Done() afterwards
      // takes account of what the listener used up.
      auto listener =
          ipc::ReadInterfaceEnd<PendingRemote<CookieChangeListener>>(&r.in, &fds, &r.next_fd);
      if (!listener || !r.Done()) return false;
      impl->AddGlobalChangeListener(std::move(*listener));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform::net
