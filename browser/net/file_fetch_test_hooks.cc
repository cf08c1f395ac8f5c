/*
 * Gives test scripts a function that loads a URL through StartVeskFileLoader and resolves a
 * promise with the status, headers, body and error code. FetchFile reads the arguments and starts
 * a FileFetch, which gathers the loader's calls and the body pipe's bytes until both have ended,
 * in whichever order. A failed load resolves the promise too, with its error code in the result.
 * Without BRIVANEL_TEST_HOOKS the install function is empty, so it can be called in either build.
 */
#include "browser/net/file_fetch_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <memory>
#include <optional>
#include <string>

#include <v8.h>

#include "browser/names.h"
#include "common/archive/vesk_file_loader.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "platform/base/base64.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/names.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {
namespace {

namespace net = platform::net;
using platform::base::Value;
using platform::binding::ScriptArguments;

// One fetch: reads the body as it comes and settles the promise once the
// load has completed and the body has ended. Owns itself.
class FileFetch : public net::URLLoaderClient {
 public:
  explicit FileFetch(PendingPromise promise) : promise_(std::move(promise)), receiver_(this) {}

  void Start(net::ResourceRequest request) {
    auto [client, client_receiver] = platform::ipc::CreateInterfacePipe<net::URLLoaderClient>();
    auto [loader, loader_receiver] = platform::ipc::CreateInterfacePipe<net::URLLoader>();
    if (!client || !loader || !receiver_.Bind(std::move(client_receiver))) {
      result_.Set(kFetchErrorKey, net::ERR_INSUFFICIENT_RESOURCES);
      // Finish deletes this object, so nothing may touch a member after it.
      return Finish();
    }
    loader_ = std::move(loader);
    // The pipe may also close after OnComplete; completed_ then keeps the reported code from being
    // overwritten. A close without a completion counts as ERR_FAILED, and a body still being read
    // delays the finish.
    receiver_.set_disconnect_handler(platform::base::BindOnce(
        [](FileFetch* self) {
          if (!self->completed_) {
            self->completed_ = true;
            self->result_.Set(kFetchErrorKey, net::ERR_FAILED);
          }
          self->MaybeFinish();
        },
        platform::base::Unretained(this)));
    StartVeskFileLoader(std::move(request), std::move(loader_receiver), std::move(client), nullptr);
  }

  void OnReceiveResponse(net::URLResponseHead head,
                         platform::ipc::DataPipeConsumerHandle body) override {
    if (head.headers) {
      result_.Set(kFetchStatusKey, head.headers->response_code());
      Value::List headers;
      // A list of name and value pairs keeps the order of the lines and any repeated header, which
      // a dictionary keyed by name would lose.
      for (const auto& line : head.headers->lines()) {
        Value::List pair;
        pair.Append(line.name);
        pair.Append(line.value);
        headers.Append(std::move(pair));
      }
      result_.Set(kFetchHeadersKey, std::move(headers));
    }
    body_pipe_ = std::move(body);
    // Without a body pipe reading_ stays false, so completion alone settles the promise.
    if (!body_pipe_.is_valid()) return;
    reading_ = true;
    watcher_.Watch(body_pipe_, platform::ipc::kSignalReadable,
                   platform::base::BindRepeating(
                       [](FileFetch* self, platform::ipc::DataPipeResult,
                          platform::ipc::HandleSignalsState) { self->ReadBody(); },
                       platform::base::Unretained(this)));
    watcher_.Arm();
  }
  void OnReceiveRedirect(net::RedirectInfo, net::URLResponseHead) override {}
  void OnComplete(net::URLLoaderCompletionStatus status) override {
    completed_ = true;
    result_.Set(kFetchErrorKey, status.error_code);
    MaybeFinish();
  }

 private:
  // Drains what the pipe holds, then arms the watcher again and waits. A result other than kOk or
  // kShouldWait is taken as the end of the body. With 150,000 bytes ready, it takes at least three
  // reads: 65,536, 65,536 and 18,928.
  void ReadBody() {
    uint8_t buffer[64 * 1024];
    for (;;) {
      size_t read = 0;
      platform::ipc::DataPipeResult result = body_pipe_.ReadData(buffer, &read);
      if (result == platform::ipc::DataPipeResult::kOk) {
        body_.append(reinterpret_cast<const char*>(buffer), read);
        continue;
      }
      if (result == platform::ipc::DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      }
      // The watch ends before its handle is closed, and reading_ is cleared before MaybeFinish
      // tests it. MaybeFinish may delete this object, hence the return straight after.
      watcher_.Cancel();
      body_pipe_.reset();
      reading_ = false;
      MaybeFinish();
      return;
    }
  }

  void MaybeFinish() {
    if (completed_ && !reading_) Finish();
  }

  // The body may be any bytes, so it goes to the script as Base64 text; an empty body gives an
  // empty string.
  void Finish() {
    result_.Set(kFetchBodyKey, platform::base::Base64Encode(body_));
    promise_.ResolveWithConverted(Value(std::move(result_)));
    delete this;
  }

  PendingPromise promise_;
  platform::ipc::Receiver<net::URLLoaderClient> receiver_;
  net::PendingRemote<net::URLLoader> loader_;
  platform::ipc::DataPipeConsumerHandle body_pipe_;
  platform::ipc::HandleWatcher watcher_;
  Value::Dict result_;
  std::string body_;
  bool completed_ = false;
  bool reading_ = false;
};

// fetchFile(url, {range}) -> promise
void FetchFile(ScriptArguments* args) {
  std::string url;
  if (!args->GetNext(&url)) return args->ThrowTypeError(kSessionArgumentError);
  net::ResourceRequest request;
  request.url = platform::base::Url(url);
  v8::Local<v8::Value> options;
  Value::Dict dict;
  // Options that are missing, not an object or not convertible are ignored, and the request goes
  // out without a Range header. A range string is passed on unchanged: "bytes=0-99" asks for the
  // first 100 bytes.
  if (args->TakeNext(&options) && options->IsObject() &&
      platform::binding::ConvertFromV8(args->isolate(), options, &dict)) {
    if (const std::string* range = dict.FindString(kFetchRangeOption)) {
      request.headers.SetHeader(net::names::kRange, *range);
    }
  }
  // The script gets its promise before the promise object is moved into the fetch and before
  // Start, which can settle it and delete the fetch at once.
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  auto* fetch = new FileFetch(std::move(promise));
  fetch->Start(std::move(request));
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kFetchFileFunction, &FetchFile);
}

}  // namespace

// Registers the installer; the function appears on the exports object once InstallHooks is run
// with it.
void InstallFileFetchTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallFileFetchTestHooks() {}
}  // namespace brivanel

#endif
