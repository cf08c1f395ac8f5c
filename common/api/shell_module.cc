/*
 * Gives script the desktop shell's actions: revealing, opening and trashing items, an alert sound,
 * and reading and writing shortcut links. Functions that take arguments pull them in order from
 * the call and throw at once when a required one does not convert. Opening and trashing hand
 * script a promise first and finish later through one shared settling helper, while the shortcut
 * functions do their work before they return. The module's initializer puts the functions on the
 * exports object, and separate install functions add its script names and, in test builds, its
 * counters.
 */
#include "common/api/shell_module.h"

#include <memory>
#include <string>

#include <v8.h>

#include "common/api/test_hooks_module.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/value_converter.h"
#include "common/node/builtin_scripts.h"
#include "common/node/linked_module.h"
#include "common/win/shell_names.h"
#include "common/win/shell_operations.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/win/shell_exec.h"
#include "platform/win/shell_link.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::binding::ScriptArguments;

// Consumes one argument. False means the error has already been thrown, so the caller must return
// without doing anything more. An explicit undefined is refused before conversion, which makes it
// the same as a missing argument.
bool NextPath(ScriptArguments* args, base::FilePath* path) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || value->IsUndefined() ||
      !ConvertToFilePath(args->isolate(), value, path)) {
    args->ThrowError();
    return false;
  }
  return true;
}

void ShowItemInFolder(ScriptArguments* args) {
  base::FilePath path;
  if (!NextPath(args, &path)) return;
  RevealItemInFolder(path);
}

// The flag chooses how a failure reaches script. With false the promise always resolves, and the
// text itself is the value; with true an empty text resolves with no value and any other text
// rejects. So "x" is a resolved "x" for OpenPath but a rejection with message "x" for TrashItem.
void SettleWithText(PendingPromise promise, bool reject_on_error, std::string error) {
  if (promise.IsEmpty()) return;
  v8::Isolate* isolate = promise.isolate();
  // This runs as a completion callback, where no script call has to be on the stack, so the handle
  // scope and the context are entered here before any value is made.
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(promise.GetContext());
  if (!reject_on_error)
    promise.ResolveWithConverted(std::move(error));
  else if (error.empty())
    promise.Resolve();
  else
    promise.RejectWithErrorMessage(error);
}

void OpenPath(ScriptArguments* args) {
  base::FilePath path;
  if (!NextPath(args, &path)) return;
  PendingPromise promise(args->isolate());
  // The promise must be given to script before the next statement moves it into the callback.
  args->ReturnValue(promise.GetPromise());
  OpenPathAsync(path, base::BindOnce(&SettleWithText, std::move(promise), false));
}

// Matches 0x00 to 0x1F and 0x7F to 0x9F. A space (0x20) and a no-break space (0xA0) pass.
bool HasControlCharacter(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

void OpenExternal(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  std::u16string text;
  base::Url url;
  // The same argument is converted twice: the text keeps the characters as script wrote them for
  // the control character test below, and the URL is what gets opened. A failure of either throws
  // here, before a promise exists.
  if (!args->TakeNext(&value) || !ConvertToWideString(isolate, value, &text) ||
      !ScriptStringToUrl(isolate, value, &url))
    return args->ThrowError();
  OpenLinkOptions options;
  v8::Local<v8::Value> next;
  if (args->TakeNext(&next) && next->IsObject()) {
    ScriptDictionary dict(isolate, next.As<v8::Object>());
    // Left unset on purpose: it is read only after Get has returned true. Options that are absent
    // or do not convert keep the defaults of OpenLinkOptions.
    bool flag;
    if (dict.Get(kActivateOption, &flag)) options.activate = flag;
    v8::Local<v8::Value> directory;
    base::FilePath path;
    if (dict.Get(kWorkingDirectoryOption, &directory) &&
        ConvertToFilePath(isolate, directory, &path))
      options.working_directory = path;
    if (dict.Get(kLogUsageOption, &flag)) options.log_usage = flag;
  }
  PendingPromise promise(isolate);
  args->ReturnValue(promise.GetPromise());
  // The parser would drop tabs and line breaks silently: a URL holding a
  // control character is refused rather than opened as something else.
  if (HasControlCharacter(text)) url = base::Url();
  OpenLinkExternallyAsync(url, options, base::BindOnce(&SettleWithText, std::move(promise), true));
}

void TrashItem(ScriptArguments* args) {
  base::FilePath path;
  if (!NextPath(args, &path)) return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  // Carries the result from the pool task to the reply. Both callbacks share ownership, and the
  // reply runs only after the task has finished, so the fields need no lock.
  struct Outcome {
    bool ok = false;
    std::string error;
  };
  auto outcome = std::make_shared<Outcome>();
  PostTaskToPoolWithReply(
      base::BindOnce([](base::FilePath path,
                        std::shared_ptr<Outcome> outcome) {
                       // Runs on a pool thread and must not touch V8. The promise is therefore
                       // bound to the reply alone.
                       outcome->ok = MoveItemToTrash(path, &outcome->error);
                     },
                     path, outcome),
      base::BindOnce(
          [](PendingPromise promise, std::shared_ptr<Outcome> outcome) {
            // An empty text means success to SettleWithText, so a failure that came without a
            // message gets a fixed one; otherwise the promise would resolve although nothing was
            // moved.
            SettleWithText(std::move(promise), true,
                           outcome->ok ? std::string()
                                       : (outcome->error.empty() ? std::string(kTrashMoveError)
                                                                 : outcome->error));
          },
          std::move(promise), outcome));
}

void Beep() { PlayAlertSound(); }

using platform::win::ShortcutLinkProperties;
using platform::win::ShortcutOperation;

// False only says that the value names no operation; nothing is thrown and the output stays as it
// was. An empty string counts as create.
bool ParseShortcutOperation(v8::Isolate* isolate, v8::Local<v8::Value> value,
                            ShortcutOperation* operation) {
  std::string text;
  if (value.IsEmpty() || !value->IsString() ||
      !platform::binding::ConvertFromV8(isolate, value, &text))
    return false;
  if (text.empty() || text == kShortcutCreateOperation)
    *operation = ShortcutOperation::kCreateAlways;
  else if (text == kShortcutReplaceOperation)
    *operation = ShortcutOperation::kReplaceExisting;
  else if (text == kShortcutUpdateOperation)
    *operation = ShortcutOperation::kUpdateExisting;
  else
    return false;
  return true;
}

// A class id in its braced or bare form.
bool ConvertValueToGuid(v8::Isolate* isolate, v8::Local<v8::Value> value, platform::win::GUID* out) {
  std::string text;
  if (!value->IsString() || !platform::binding::ConvertFromV8(isolate, value, &text)) return false;
  // A view into `text`, narrowed in place. Each end is trimmed independently, so "{X}", "{X" and
  // "X" all reach the parser as X.
  std::string_view bare = text;
  while (!bare.empty() && (bare.front() == '{' || bare.front() == '}')) bare.remove_prefix(1);
  while (!bare.empty() && (bare.back() == '{' || bare.back() == '}')) bare.remove_suffix(1);
  return platform::win::GuidFromString(bare, out);
}

// A null id becomes a fixed text instead of being formatted.
std::string GuidToScriptString(const platform::win::GUID& guid) {
  return platform::win::IsNullGuid(guid) ? std::string(kNullClsidText)
                                         : platform::win::GuidToString(guid);
}

// Reads `key` as a raw value; false only when script threw meanwhile (the
// exception stays pending). `*value` is empty when the key is absent.
bool ReadOption(const ScriptDictionary& options, std::string_view key,
                v8::Local<v8::Value>* value) {
  *value = v8::Local<v8::Value>();
  return options.Read(key, value) != ReadResult::kThrew;
}

void WriteShortcutLink(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  base::FilePath link;
  if (!NextPath(args, &link)) return;
  ShortcutOperation operation = ShortcutOperation::kCreateAlways;
  // The operation is optional, so it is peeked at and taken only when recognized. With (path,
  // "update", {...}) the string is consumed and the object comes next; with (path, {...}) the
  // object stays in place and the operation remains create. An unknown string is not consumed, so
  // it fails the object check below and throws.
  v8::Local<v8::Value> next = args->PeekNext();
  if (ParseShortcutOperation(isolate, next, &operation)) args->TakeNext(&next);
  v8::Local<v8::Value> object = args->PeekNext();
  if (object.IsEmpty() || !object->IsObject()) return ThrowErrorForNextArgument(args);
  args->TakeNext(&object);
  ScriptDictionary options(isolate, object.As<v8::Object>());

  // Keys that are missing or do not convert are skipped; null paths are
  // the empty path.
  ShortcutLinkProperties properties;
  v8::Local<v8::Value> value;
  base::FilePath path;
  std::u16string text;
  // Reading a key can run a script getter. If it throws, the function returns with that exception
  // pending, before the link is touched. The same holds for every key below.
  if (!ReadOption(options, kShortcutTargetKey, &value)) return;
  // `path` is shared by several keys, so it is cleared before each conversion. A setter runs only
  // for a key that converted, so the properties record just what script supplied.
  if (!value.IsEmpty() && ConvertToFilePath(isolate, value, &(path = {})))
    properties.set_target(path.value());
  if (!ReadOption(options, kShortcutWorkingDirectoryKey, &value)) return;
  if (!value.IsEmpty() && ConvertToFilePath(isolate, value, &(path = {})))
    properties.set_working_directory(path.value());
  if (!ReadOption(options, kShortcutArgumentsKey, &value)) return;
  if (!value.IsEmpty() && ConvertToWideString(isolate, value, &text))
    properties.set_arguments(text);
  if (!ReadOption(options, kShortcutDescriptionKey, &value)) return;
  if (!value.IsEmpty() && ConvertToWideString(isolate, value, &text))
    properties.set_description(text);
  // The icon only with its index.
  if (!ReadOption(options, kShortcutIconKey, &value)) return;
  // `path` holds the icon's location until the index has been read, so no other key may use it in
  // between. {icon: "a.ico"} without a numeric index sets no icon.
  const bool has_icon = !value.IsEmpty() && ConvertToFilePath(isolate, value, &(path = {}));
  if (!ReadOption(options, kShortcutIconIndexKey, &value)) return;
  int32_t index = 0;
  if (has_icon && !value.IsEmpty() && value->IsNumber() &&
      platform::binding::ConvertFromV8(isolate, value, &index))
    properties.set_icon(path.value(), index);
  if (!ReadOption(options, kShortcutAppUserModelIdKey, &value)) return;
  if (!value.IsEmpty() && ConvertToWideString(isolate, value, &text))
    properties.set_app_id(text);
  if (!ReadOption(options, kShortcutToastActivatorClsidKey, &value)) return;
  platform::win::GUID clsid;
  if (!value.IsEmpty() && ConvertValueToGuid(isolate, value, &clsid))
    properties.set_toast_activator_clsid(clsid);

  // The outcome goes back as the return value; a link that could not be written raises no
  // exception here.
  args->Return(platform::win::CreateOrUpdateShortcutLink(link.value(), properties, operation));
}

void ReadShortcutLink(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  base::FilePath link;
  if (!NextPath(args, &link)) return;
  ShortcutLinkProperties properties;
  // Asks for all properties. Failure throws, since there is no partial result to return.
  if (!platform::win::ResolveShortcutProperties(link.value(), ShortcutLinkProperties::kAll,
                                                &properties)) {
    ExceptionRaiser(isolate).ThrowError(kShortcutReadError);
    return;
  }
  // Uses the same keys that WriteShortcutLink reads. Unlike there, every key is set, even when the
  // link has nothing stored for it.
  ScriptDictionary result = ScriptDictionary::CreateEmpty(isolate);
  result.SetValue(kShortcutTargetKey,
                  FilePathToScriptString(isolate, base::FilePath(properties.target)));
  result.SetValue(kShortcutWorkingDirectoryKey,
                  FilePathToScriptString(isolate, base::FilePath(properties.working_directory)));
  result.Set(kShortcutArgumentsKey, base::UTF16ToUTF8(properties.arguments));
  result.Set(kShortcutDescriptionKey, base::UTF16ToUTF8(properties.description));
  result.SetValue(kShortcutIconKey, FilePathToScriptString(isolate, base::FilePath(properties.icon)));
  result.Set(kShortcutIconIndexKey, properties.icon_index);
  result.Set(kShortcutAppUserModelIdKey, base::UTF16ToUTF8(properties.app_id));
  result.Set(kShortcutToastActivatorClsidKey, GuidToScriptString(properties.toast_activator_clsid));
  args->ReturnValue(result.GetHandle());
}

// The unnamed parameters are unused; they are there to fit the signature that the registration at
// the end of the file expects.
void InitShellModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context>,
                     void*) {
  SetModuleFunction(exports, kShowItemInFolderFunction, &ShowItemInFolder);
  SetModuleFunction(exports, kOpenPathFunction, &OpenPath);
  SetModuleFunction(exports, kOpenExternalFunction, &OpenExternal);
  SetModuleFunction(exports, kTrashItemFunction, &TrashItem);
  SetModuleFunction(exports, kBeepFunction, &Beep);
  SetModuleFunction(exports, kWriteShortcutLinkFunction, &WriteShortcutLink);
  SetModuleFunction(exports, kReadShortcutLinkFunction, &ReadShortcutLink);
}

// The module name comes from the same constant as the registration below, so scripts and native
// code cannot disagree on it.
constexpr ScriptName kShellScriptNames[] = {
    {"shellModule", kShellModule},
    {"shellPublicName", kShellPublicName},
};

}  // namespace

void InstallShellModuleNames() { AddScriptNames(kShellScriptNames); }

#if BRIVANEL_TEST_HOOKS
namespace {
// The counters are returned as double, the type of a script number, which is exact for whole
// values up to 2^53.
double BeepCount() { return static_cast<double>(platform::win::GetBeepCountForTesting()); }
double DisplayBellCount() {
  return static_cast<double>(platform::win::GetDisplayBellCountForTesting());
}
double LastLaunchMask() {
  return static_cast<double>(platform::win::GetLastShellExecuteMaskForTesting());
}
void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kShellBeepCountHook, &BeepCount);
  SetModuleFunction(exports, kShellLastLaunchMaskHook, &LastLaunchMask);
  SetModuleFunction(exports, kShellDisplayBellCountHook, &DisplayBellCount);
}
}  // namespace
void InstallShellTestHooks() { AddTestHookInstaller(&InstallHooks); }
#else
// An empty body in other builds lets callers install the hooks without a condition of their own.
void InstallShellTestHooks() {}
#endif

// Ties the module name to InitShellModule, which is otherwise called from nowhere in this file.
BRIVANEL_LINKED_MODULE(RegisterShellModule, kShellModule, InitShellModule)

}  // namespace brivanel
