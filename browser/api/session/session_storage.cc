// A session's cache and storage clearing: site storage by origin and
// kind, browsing data by kind and origin list, the HTTP credentials, and
// the code-cache folder. What exists to clear is the remover's to say
// (browser/net/browsing_data_remover.h).
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/session/session.h"
#include "browser/api/session/session_storage_names.h"
#include "browser/device_id_salt.h"
#include "browser/net/browsing_data_remover.h"
#include "browser/net/session_network_backend.h"
#include "browser/net/session_network_setup.h"
#include "browser/session_context.h"
#include "common/bindings/pending_promise.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/url.h"
#include "platform/binding/converter.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;

namespace {

v8::Local<v8::String> Text(v8::Isolate* isolate, std::string_view text) {
  return binding::StringToV8(isolate, text);
}

// Settled on a later turn, never inside the caller's script.
void SettleLater(PendingPromise promise, uint64_t failed) {
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](PendingPromise promise, uint64_t failed) {
        if (!failed) return PendingPromise::ResolveOnUiThread(std::move(promise));
        // Every kind that failed, in the table's order.
        v8::Isolate* isolate = promise.isolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = promise.GetContext();
        v8::Context::Scope context_scope(context);
        v8::Local<v8::Array> names = v8::Array::New(isolate);
        uint32_t index = 0;
        for (const DataKindName& kind : kDataKindTable)
          if (failed & kind.bit) names->Set(context, index++, Text(isolate, kind.name)).Check();
        v8::Local<v8::Object> error =
            v8::Exception::Error(Text(isolate, kDataRemovalFailedError)).As<v8::Object>();
        error->Set(context, Text(isolate, kFailedDataTypesKey), names).Check();
        promise.Reject(error);
      },
      std::move(promise), failed));
}

// The serialised origin of a URL that has one ("https://a.test:8443");
// nothing for an opaque origin (no host, file:, data:, ...).
std::optional<std::string> OriginOf(const std::string& text, std::string* host = nullptr) {
  base::Url url(text);
  if (!url.is_valid() || !url.has_authority() || url.host().empty() || url.SchemeIsFile())
    return std::nullopt;
  if (host) *host = url.host();
  std::string origin = url.scheme() + "://" + url.host();
  if (!url.port().empty()) origin += ":" + url.port();
  return origin;
}

// A list of strings under `key`; false when absent or anything else, or
// when reading threw (`threw` set).
bool ReadStringList(v8::Isolate* isolate, v8::Local<v8::Object> options, std::string_view key,
                    std::vector<std::string>* out, bool* threw) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> value;
  if (!options->Get(context, Text(isolate, key)).ToLocal(&value)) {
    *threw = true;
    return false;
  }
  if (!value->IsArray()) return false;
  v8::Local<v8::Array> list = value.As<v8::Array>();
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> entry;
    if (!list->Get(context, i).ToLocal(&entry)) {
      *threw = true;
      return false;
    }
    std::string text;
    if (!entry->IsString() || !binding::ConvertFromV8(isolate, entry, &text)) return false;
    texts.push_back(std::move(text));
  }
  *out = std::move(texts);
  return true;
}

SessionNetworkBackend* BackendOf(SessionContext* context) {
  SessionNetworkSetup* setup = GetSessionNetworkSetup(context);
  return setup ? setup->backend() : nullptr;
}

}  // namespace

v8::Local<v8::Promise> Session::ClearPartitionData(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  uint32_t storage_mask = 0;
  for (const StorageKindName& kind : kStorageKindTable) storage_mask |= kind.bit;
  uint32_t quota_mask = kQuotaTemporaryBit | kQuotaSyncableBit;
  std::optional<std::string> origin_url;

  v8::Local<v8::Value> value;
  if (args->TakeNext(&value) && value->IsObject()) {
    v8::Local<v8::Object> options = value.As<v8::Object>();
    v8::Local<v8::Value> origin;
    if (!options->Get(isolate->GetCurrentContext(), Text(isolate, kStorageOriginOption))
             .ToLocal(&origin))
      return {};
    if (!origin->IsUndefined()) {
      // An origin that names no site clears nothing: read as no origin it
      // would clear every site's data.
      std::string text;
      std::optional<std::string> serialised;
      if (origin->IsString() && binding::ConvertFromV8(isolate, origin, &text))
        serialised = OriginOf(text);
      if (!serialised) {
        promise.Reject(v8::Exception::Error(Text(isolate, kUnusableStorageOriginError)));
        return result;
      }
      origin_url = *serialised + "/";
    }
    bool threw = false;
    std::vector<std::string> names;
    if (ReadStringList(isolate, options, kStorageKindsOption, &names, &threw)) {
      storage_mask = 0;
      for (const std::string& name : names)
        for (const StorageKindName& kind : kStorageKindTable)
          if (kind.name == name) storage_mask |= kind.bit;
    }
    if (threw) return {};
    if (ReadStringList(isolate, options, kQuotaKindsOption, &names, &threw)) {
      quota_mask = 0;
      for (const std::string& name : names) {
        if (name == kQuotaTemporary) quota_mask |= kQuotaTemporaryBit;
        if (name == kQuotaSyncable) quota_mask |= kQuotaSyncableBit;
      }
    }
    if (threw) return {};
  }

  // Media-device ids are derived from the salt: they go with the cookies.
  if (storage_mask & kStorageCookiesBit) DeviceIdSalt::Reset(context_->prefs());
  // Of the partition's kinds cookies and web storage are kept here.
  // One origin's partition: the cookies a request to it would carry, and
  // that origin's storage.
  RemovalFilter filter;
  if (origin_url) {
    filter.mode = RemovalFilter::Mode::kDelete;
    filter.cookie_url = *origin_url;
  }
  const uint64_t mask = (storage_mask & kStorageCookiesBit) ? kDataCookiesBit : 0;
  BrowsingDataRemover::ForContext(context_)->Remove(
      mask, std::move(filter), base::BindOnce(&SettleLater, std::move(promise)), storage_mask,
      quota_mask);
  return result;
}

void Session::FlushPartitionData() {
  BrowsingDataRemover* remover = BrowsingDataRemover::ForContext(context_);
  remover->FlushCookies();
  remover->FlushStorage();
}

v8::Local<v8::Promise> Session::ClearHttpAuthCache(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  SessionNetworkBackend* backend = BackendOf(context_);
  if (!backend) {
    SettleLater(std::move(promise), 0);
    return result;
  }
  backend->ClearHttpAuthCache(base::BindOnce(
      [](PendingPromise promise) { SettleLater(std::move(promise), 0); }, std::move(promise)));
  return result;
}

void Session::SetCodeCacheDirectory(ScriptArguments* args) {
  // The path is checked first: a bad one is the caller's error whether or
  // not the session keeps a code cache.
  v8::Local<v8::Value> value;
  std::string text;
  if (!args->TakeNext(&value) || !value->IsString() ||
      !binding::ConvertFromV8(args->isolate(), value, &text) ||
      !base::FilePath(text).IsAbsolute())
    return args->ThrowTypeError(kCodeCacheDirectoryError);
  // Scripts' compiled code is not cached per session here: nothing moves.
}

v8::Local<v8::Promise> Session::ClearScriptCodeCaches(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  // A list of URLs would narrow what is cleared; with no code cache kept
  // per session there is nothing either way.
  v8::Local<v8::Value> value;
  if (args->TakeNext(&value) && value->IsObject()) {
    std::vector<std::string> urls;
    bool threw = false;
    (void)ReadStringList(isolate, value.As<v8::Object>(), kCodeCacheUrlsOption, &urls, &threw);
    if (threw) return {};
  }
  SettleLater(std::move(promise), 0);
  return result;
}

v8::Local<v8::Value> Session::ClearBrowsingData(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  // Every kind; keeping connections open is asked for, never implied.
  uint64_t mask = ~kDataAvoidClosingConnectionsBit;
  RemovalFilter::Mode mode = RemovalFilter::Mode::kPreserve;
  std::vector<std::string> urls;
  int origin_matching = 0;

  v8::Local<v8::Value> value;
  if (args->TakeNext(&value) && value->IsObject()) {
    v8::Local<v8::Object> options = value.As<v8::Object>();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    bool threw = false;
    std::vector<std::string> names;
    if (ReadStringList(isolate, options, kDataTypesOption, &names, &threw)) {
      mask = 0;
      for (const std::string& name : names)
        for (const DataKindName& kind : kDataKindTable)
          if (kind.name == name) mask |= kind.bit;
    }
    if (threw) return {};
    v8::Local<v8::Value> avoid;
    if (!options->Get(context, Text(isolate, kAvoidClosingConnectionsOption)).ToLocal(&avoid))
      return {};
    if (avoid->IsTrue()) mask |= kDataAvoidClosingConnectionsBit;

    std::vector<std::string> clear, keep;
    const bool has_clear = ReadStringList(isolate, options, kOriginsOption, &clear, &threw);
    if (threw) return {};
    const bool has_keep = ReadStringList(isolate, options, kExcludeOriginsOption, &keep, &threw);
    if (threw) return {};
    if (has_clear && has_keep) {
      isolate->ThrowException(v8::Exception::Error(Text(isolate, kBothOriginListsError)));
      return v8::Undefined(isolate);
    }
    if (has_clear) {
      mode = RemovalFilter::Mode::kDelete;
      urls = std::move(clear);
    } else if (has_keep) {
      urls = std::move(keep);
    }

    v8::Local<v8::Value> matching;
    if (!options->Get(context, Text(isolate, kOriginMatchingModeOption)).ToLocal(&matching))
      return {};
    std::string matching_text;
    if (matching->IsString() && binding::ConvertFromV8(isolate, matching, &matching_text) &&
        matching_text == kMatchOriginInAllContexts)
      origin_matching = 1;
  }

  std::vector<std::string> origins, hosts;
  for (const std::string& url : urls) {
    std::string host;
    std::optional<std::string> origin = OriginOf(url, &host);
    if (!origin) {
      isolate->ThrowException(v8::Exception::Error(
          Text(isolate, base::StringPrintf(kOpaqueOriginFormat.data(), url.c_str()))));
      return v8::Undefined(isolate);
    }
    origins.push_back(std::move(*origin));
    hosts.push_back(std::move(host));
  }

  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  // One promise for every removal: each holds a share, and the starting
  // call holds one until all are started.
  struct Aggregate {
    int outstanding = 1;
    uint64_t failed = 0;
    std::optional<PendingPromise> promise;
    void Report(uint64_t failed_bits) {
      failed |= failed_bits;
      if (--outstanding == 0) SettleLater(std::move(*promise), failed);
    }
  };
  auto aggregate = std::make_shared<Aggregate>();
  aggregate->promise.emplace(std::move(promise));
  auto report = [](std::shared_ptr<Aggregate> aggregate, uint64_t failed) {
    aggregate->Report(failed);
  };
  BrowsingDataRemover* remover = BrowsingDataRemover::ForContext(context_);
  const uint64_t keep_connections = mask & kDataAvoidClosingConnectionsBit;

  // Cookies belong to sites, not origins: they are cleared by registrable
  // domain.
  if ((mask & kDataCookiesBit) && !origins.empty()) {
    RemovalFilter cookies;
    cookies.mode = mode;
    std::set<std::string> seen;
    for (const std::string& host : hosts) {
      std::string domain = RegistrableDomainOrHost(host);
      if (seen.insert(domain).second) cookies.entries.push_back(std::move(domain));
    }
    ++aggregate->outstanding;
    remover->Remove(kDataCookiesBit | keep_connections, std::move(cookies),
                    base::BindOnce(report, aggregate));
    mask &= ~kDataCookiesBit;
  }
  if (mask & ~kDataAvoidClosingConnectionsBit) {
    RemovalFilter filter;
    filter.mode = mode;
    filter.entries = std::move(origins);
    filter.origin_matching = origin_matching;
    ++aggregate->outstanding;
    remover->Remove(mask, std::move(filter), base::BindOnce(report, aggregate));
  }
  aggregate->Report(0);
  return result;
}

}  // namespace brivanel
