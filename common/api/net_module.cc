// The net module: the online test, the header tests, file URLs to paths,
// and request creation, in the browser process and in utility processes.
#include <string>

#include <v8.h>

#include "common/api/net_module.h"
#include "common/api/host_resolution.h"
#include "common/api/net_names.h"
#include "common/api/script_url_loader.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/net_converter.h"
#include "common/bindings/pending_promise.h"
#include "common/node/builtin_scripts.h"
#include "common/node/linked_module.h"
#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/base/task_runner.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"

namespace brivanel {
namespace {

bool HasConnection() {
  NetRequestHost* host = NetRequestHost::Get();
  return host ? host->IsOnline() : true;
}

bool CheckHeaderName(std::string name) { return platform::net::IsValidHeaderName(name); }
bool CheckHeaderValue(std::string value) { return platform::net::IsValidHeaderValue(value); }

v8::Local<v8::Value> UrlToFilePath(v8::Isolate* isolate, std::string text) {
  platform::base::FilePath path;
  if (!platform::base::FileUrlToFilePath(platform::base::Url(text), &path)) {
    ExceptionRaiser(isolate).ThrowError(kNotAFileUrlError);
    return {};
  }
  return FilePathToScriptString(isolate, path);
}

// The resolution of `host` as it stands (an empty text too) through the
// process's resolver: the browser's system network context, or the
// resolver the browser granted a utility process. Options that do not
// convert are no options.
v8::Local<v8::Promise> LookUpHost(v8::Isolate* isolate, std::string host, ScriptArguments* args) {
  std::unique_ptr<platform::net::ResolveHostParameters> parameters;
  v8::Local<v8::Value> options;
  if (args->TakeNext(&options) && !V8ToResolveHostOptions(isolate, options, &parameters))
    parameters.reset();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  NetRequestHost::ResolveReply reply =
      platform::base::BindOnce(&SettleHostResolution, std::move(promise));
  if (NetRequestHost* net_host = NetRequestHost::Get()) {
    net_host->ResolveHost(std::move(host), std::move(parameters), std::move(reply));
  } else {
    // No network in this process: failed, as a resolver gone would be.
    platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        platform::base::BindOnce(std::move(reply), static_cast<int>(platform::net::ERR_FAILED),
                                 std::optional<std::vector<platform::net::IPEndPoint>>()));
  }
  return result;
}

void InitNetModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context>,
                   void*) {
  SetModuleFunction(exports, kIsOnlineFunction, &HasConnection);
  SetModuleFunction(exports, kIsValidHeaderNameFunction, &CheckHeaderName);
  SetModuleFunction(exports, kIsValidHeaderValueFunction, &CheckHeaderValue);
  SetModuleFunction(exports, kCreateUrlLoaderFunction, &ScriptUrlLoader::Create);
  SetModuleFunction(exports, kFileUrlToPathFunction, &UrlToFilePath);
  SetModuleFunction(exports, kNetResolveHostFunction, &LookUpHost);
}

// The fixed texts lib/common/net.js reads from `names`.
constexpr ScriptName kNetScriptNames[] = {
    {"netModule", kNetModule},
    {"netPublicName", kNetPublicName},
    {"isOnlineFunction", kIsOnlineFunction},
    {"isValidHeaderNameFunction", kIsValidHeaderNameFunction},
    {"isValidHeaderValueFunction", kIsValidHeaderValueFunction},
    {"createURLLoaderFunction", kCreateUrlLoaderFunction},
    {"fileURLToFilePathFunction", kFileUrlToPathFunction},
    {"netResolveHostFunction", kNetResolveHostFunction},
    {"netRequestFunction", kNetRequestFunction},
    {"netOnlineProperty", kNetOnlineProperty},
};

}  // namespace

void InstallNetModuleNames() { AddScriptNames(kNetScriptNames); }

BRIVANEL_LINKED_MODULE(RegisterNetModule, kNetModule, InitNetModule)

}  // namespace brivanel
