// The net module: the online test, the header tests, file URLs to paths,
// and request creation, in the browser process and in utility processes.
#include <string>

#include <v8.h>

#include "common/api/net_module.h"
#include "common/api/net_names.h"
#include "common/api/script_url_loader.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/node/builtin_scripts.h"
#include "common/node/linked_module.h"
#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/net/http_util.h"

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

void InitNetModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context>,
                   void*) {
  SetModuleFunction(exports, kIsOnlineFunction, &HasConnection);
  SetModuleFunction(exports, kIsValidHeaderNameFunction, &CheckHeaderName);
  SetModuleFunction(exports, kIsValidHeaderValueFunction, &CheckHeaderValue);
  SetModuleFunction(exports, kCreateUrlLoaderFunction, &ScriptUrlLoader::Create);
  SetModuleFunction(exports, kFileUrlToPathFunction, &UrlToFilePath);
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
    {"netRequestFunction", kNetRequestFunction},
    {"netOnlineProperty", kNetOnlineProperty},
};

}  // namespace

void InstallNetModuleNames() { AddScriptNames(kNetScriptNames); }

BRIVANEL_LINKED_MODULE(RegisterNetModule, kNetModule, InitNetModule)

}  // namespace brivanel
