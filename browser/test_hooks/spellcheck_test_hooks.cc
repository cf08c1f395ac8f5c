#include "browser/test_hooks/spellcheck_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/api/service_workers_names.h"
#include "browser/page/context_menu_spelling.h"
#include "browser/session_context.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "browser/test_hooks/spellcheck_test_hook_names.h"
#include "common/bindings/module_function.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/browser_context.h"
#include "platform/content/context_menu_params.h"
#include "platform/spellcheck/spellcheck_service.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;
namespace content = platform::content;

SessionContext* TakeSession(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  if (!args->TakeNext(&session)) session = v8::Undefined(args->isolate());
  return SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
}

// Accepts a null context and gives null if any step is missing, so callers have one pointer to
// test.
content::ServiceWorkerContext* WorkersOf(SessionContext* context) {
  content::StoragePartition* partition = context ? context->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetServiceWorkerContext() : nullptr;
}

// A key of `object` as text or number; `fallback` when absent.
std::string TextOf(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key) {
  v8::Local<v8::Value> value;
  std::string text;
  // Get comes back empty when a script getter throws. Other types are not converted: the number 5
  // under the key reads as an empty text, not as '5'.
  if (object->Get(isolate->GetCurrentContext(), platform::binding::StringToV8(isolate, key))
          .ToLocal(&value) &&
      value->IsString())
    platform::binding::ConvertFromV8(isolate, value, &text);
  return text;
}

// An absent key or a value that is not a number gives 0, so callers cannot tell it from a given 0.
int32_t IntOf(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key) {
  v8::Local<v8::Value> value;
  if (!object->Get(isolate->GetCurrentContext(), platform::binding::StringToV8(isolate, key))
           .ToLocal(&value) ||
      !value->IsNumber())
    return 0;
  // Follows the script rules for 32-bit integers: 3.9 becomes 3, and 4294967297 wraps to 1.
  return value->Int32Value(isolate->GetCurrentContext()).FromMaybe(0);
}

void SpellCheckText(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  std::string text;
  if (!context || !args->GetNext(&text)) return;
  platform::spellcheck::SpellcheckService* service =
      platform::spellcheck::GetSpellcheckService(context);
  // Without a service the answer is an empty list, the same as for a text with no mistakes, so an
  // empty result alone does not show that a checker ran.
  args->Return(service ? service->FindMisspelledWords(text) : std::vector<std::string>());
}

void SpellSetSystemFolders(std::vector<std::string> folders) {
  std::vector<platform::base::FilePath> paths;
  for (const std::string& folder : folders) paths.emplace_back(folder);
  // A static call with no session, so the folders are not tied to one context; they keep the
  // script's order.
  platform::spellcheck::SpellcheckService::SetSystemDictionaryFolders(std::move(paths));
}

void ContextMenuSpelling(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> page_value;
  std::u16string word;
  if (!args->TakeNext(&page_value) || !args->GetNext(&word)) return;
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  if (!page) return;
  platform::content::ContextMenuParams params;
  params.misspelled_word = word;
  FillSpellingSuggestions(page->web_contents(), params);
  v8::Local<v8::Value> pair[] = {platform::binding::ConvertToV8(isolate, params.misspelled_word),
                                 platform::binding::ConvertToV8(isolate, params.dictionary_suggestions)};
  args->Return(v8::Array::New(isolate, pair, 2).As<v8::Value>());
}

void ServiceWorkerStart(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  SessionContext* context = TakeSession(args);
  // Read as a double, the form of a script number; the later cast to int64_t drops any fraction
  // and is exact for whole ids up to 2 to the power of 53.
  double id = 0;
  v8::Local<v8::Value> details;
  if (!context || !args->GetNext(&id) || !args->TakeNext(&details) || !details->IsObject())
    return;
  v8::Local<v8::Object> object = details.As<v8::Object>();
  content::RunningServiceWorkerInfo info;
  info.script_url = platform::base::Url(TextOf(isolate, object, kWorkerScriptUrlKey));
  info.scope = platform::base::Url(TextOf(isolate, object, kWorkerScopeKey));
  info.render_process_id = IntOf(isolate, object, kWorkerProcessIdKey);
  // Looked up only after the details are read: reading a key may run a script getter, which could
  // itself call a hook that resets this context.
  if (content::ServiceWorkerContext* workers = WorkersOf(context))
    workers->StartWorker(static_cast<int64_t>(id), std::move(info));
}

void ServiceWorkerStop(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  double id = 0;
  if (!context || !args->GetNext(&id)) return;
  if (content::ServiceWorkerContext* workers = WorkersOf(context))
    workers->StopWorker(static_cast<int64_t>(id));
}

void ServiceWorkerConsole(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  SessionContext* context = TakeSession(args);
  double id = 0;
  v8::Local<v8::Value> details;
  if (!context || !args->GetNext(&id) || !args->TakeNext(&details) || !details->IsObject())
    return;
  v8::Local<v8::Object> object = details.As<v8::Object>();
  content::ServiceWorkerConsoleMessage message;
  message.source = IntOf(isolate, object, kWorkerSourceKey);
  message.level = IntOf(isolate, object, kWorkerLevelKey);
  message.message = TextOf(isolate, object, kWorkerMessageKey);
  message.line_number = IntOf(isolate, object, kWorkerLineNumberKey);
  message.source_url = platform::base::Url(TextOf(isolate, object, kWorkerSourceUrlKey));
  content::ServiceWorkerContext* workers = WorkersOf(context);
  // False stands for a missing worker context as well as for a message that the context did not
  // report.
  args->Return(workers && workers->ReportConsoleMessage(static_cast<int64_t>(id), message));
}

void ServiceWorkerRegistered(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  std::string scope;
  if (!context || !args->GetNext(&scope)) return;
  // Nothing is returned, so a script cannot tell from the call whether there was a context to
  // complete the registration.
  if (content::ServiceWorkerContext* workers = WorkersOf(context))
    workers->CompleteRegistration(platform::base::Url(scope));
}

void ServiceWorkerEndContext(ScriptArguments* args) {
  SessionContext* context = TakeSession(args);
  content::StoragePartition* partition = context ? context->GetDefaultStoragePartition() : nullptr;
  // Resets through the partition and leaves the session context in place; later hooks use whatever
  // worker context the partition then returns.
  if (partition) partition->ResetServiceWorkerContextForTesting();
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kSpellCheckTextHook, &SpellCheckText);
  SetModuleFunction(exports, kSpellSetSystemFoldersHook, &SpellSetSystemFolders);
  SetModuleFunction(exports, kContextMenuSpellingHook, &ContextMenuSpelling);
  SetModuleFunction(exports, kServiceWorkerStartHook, &ServiceWorkerStart);
  SetModuleFunction(exports, kServiceWorkerStopHook, &ServiceWorkerStop);
  SetModuleFunction(exports, kServiceWorkerConsoleHook, &ServiceWorkerConsole);
  SetModuleFunction(exports, kServiceWorkerRegisteredHook, &ServiceWorkerRegistered);
  SetModuleFunction(exports, kServiceWorkerEndContextHook, &ServiceWorkerEndContext);
}

}  // namespace

void InstallSpellcheckTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallSpellcheckTestHooks() {}
}  // namespace brivanel

#endif
