// The command-line module: script reads and changes the process's command
// line before the engine reads it, so that switches set early in the
// browser process reach the engine and the child processes.
#include <string>

#include <v8.h>

#include "common/bindings/container_converters.h"
#include "common/bindings/module_function.h"
#include "common/node/builtin_modules.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

// Each script call becomes one operation on the process-wide command line, looked up afresh, so no
// state is kept here. Registering the module hands over a static record whose initialiser puts the
// functions on the exports object.
platform::base::CommandLine* CurrentCommandLine() {
  return platform::base::CommandLine::ForCurrentProcess();
}

bool HasSwitch(std::string name) { return CurrentCommandLine()->HasSwitch(name); }

std::string GetSwitchValue(std::string name) { return CurrentCommandLine()->GetSwitchValue(name); }

// The length test comes first because the subtraction would wrap for a shorter name. "Log-PATH" (8
// characters) is cut at 3, leaving "-PATH", which matches; "path" (4) is refused.
bool TakesPath(std::string_view name) {
  if (name == platform::content::kUserDataDirSwitch) return true;
  return name.size() >= kPathSwitchSuffix.size() &&
         platform::base::EqualsCaseInsensitiveASCII(
             name.substr(name.size() - kPathSwitchSuffix.size()), kPathSwitchSuffix);
}

void AppendSwitch(std::string name, ScriptArguments* args) {
  v8::Local<v8::Value> value = args->PeekNext();
  if (TakesPath(name)) {
    platform::base::FilePath path;
    // A missing or unconvertible value still adds the switch, with an empty path; the reset drops
    // whatever a failed conversion left.
    if (!value.IsEmpty() && !ConvertToFilePath(args->isolate(), value, &path))
      path = platform::base::FilePath();
    CurrentCommandLine()->AppendSwitchPath(name, path);
    return;
  }
  std::string text;
  // Without a value that converts to text, the switch is added bare.
  if (!value.IsEmpty() && platform::binding::ConvertFromV8(args->isolate(), value, &text))
    CurrentCommandLine()->AppendSwitchValue(name, text);
  else
    CurrentCommandLine()->AppendSwitch(name);
}

void AppendArgument(std::string argument) { CurrentCommandLine()->AppendArg(argument); }

void RemoveSwitch(std::string name) { CurrentCommandLine()->RemoveSwitch(name); }

void InitCommandLineModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kHasSwitchMethod, &HasSwitch);
  SetModuleFunction(exports, kGetSwitchValueMethod, &GetSwitchValue);
  SetModuleFunction(exports, kAppendSwitchMethod, &AppendSwitch);
  // Scripts see this as "pushArgument" and the next as "removeSwitches", unlike the C++ names.
  SetModuleFunction(exports, kAppendArgumentMethod, &AppendArgument);
  SetModuleFunction(exports, kRemoveSwitchMethod, &RemoveSwitch);
}

}  // namespace

// Stands outside the unnamed namespace so that the registration function it defines can be linked
// from other sources.
BRIVANEL_LINKED_MODULE(RegisterCommandLineModule, kCommandLineModule, InitCommandLineModule)

}  // namespace brivanel
