/*
 * Lets a test read the jump list committed for an application id and set the conditions under
 * which the next one is built: removed destinations, slot count, the custom-category setting and a
 * failing step. Committed turns native sections into script objects through DestinationToScript,
 * and SetRemoved parses objects of the same shape back. The setters validate their whole input
 * before calling platform::win, so a rejected call changes nothing there.
 */
#include "browser/test_hooks/jump_list_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <string>
#include <vector>

#include <v8.h>

#include "browser/test_hooks/jump_list_test_hook_names.h"
#include "common/application_identity.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "platform/binding/arguments.h"
#include "platform/win/jump_list.h"

namespace brivanel {
namespace {

namespace win = platform::win;
using platform::binding::ScriptArguments;

// The kind decides which keys exist: an item carries only its path, a separator nothing but its
// kind, and a link all the remaining fields.
v8::Local<v8::Value> DestinationToScript(v8::Isolate* isolate, const win::JumpDestination& d) {
  ScriptDictionary out = ScriptDictionary::CreateEmpty(isolate);
  switch (d.kind) {
    case win::JumpDestination::Kind::kItem:
      out.Set(kJumpHookKindKey, std::string(kJumpHookItemKind));
      out.Set(kJumpHookPathKey, d.path);
      return out.GetHandle();
    case win::JumpDestination::Kind::kSeparator:
      out.Set(kJumpHookKindKey, std::string(kJumpHookSeparatorKind));
      return out.GetHandle();
    // Links leave the switch and are filled in below it.
    case win::JumpDestination::Kind::kLink:
      break;
  }
  out.Set(kJumpHookKindKey, std::string(kJumpHookLinkKind));
  out.Set(kJumpHookPathKey, d.path);
  out.Set(kJumpHookArgumentsKey, d.arguments);
  // The key is left out when there is no title, so script can tell a missing title from an empty
  // one.
  if (d.has_title) out.Set(kJumpHookTitleKey, d.title);
  out.Set(kJumpHookDescriptionKey, d.description);
  out.Set(kJumpHookWorkingDirectoryKey, d.working_directory);
  out.Set(kJumpHookIconPathKey, d.icon_path);
  out.Set(kJumpHookIconIndexKey, d.icon_index);
  return out.GetHandle();
}

void Committed(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::u16string id;
  // An empty peek means no argument was passed. An explicit undefined counts the same, and both
  // select the application's own id.
  if (args->PeekNext().IsEmpty() || args->PeekNext()->IsUndefined())
    id = GetAppUserModelId();
  else if (!args->GetNext(&id))
    return args->ThrowTypeError(kJumpListHookArgumentError);
  std::optional<std::vector<win::JumpListSection>> sections = win::GetCommittedJumpList(id);
  // Null means the id has no list at all; a committed list without sections comes back as an empty
  // array.
  if (!sections) return args->ReturnValue(v8::Null(isolate));
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  uint32_t index = 0;
  for (const win::JumpListSection& section : *sections) {
    ScriptDictionary out = ScriptDictionary::CreateEmpty(isolate);
    switch (section.kind) {
      case win::JumpListSection::Kind::kCustom:
        out.Set(kJumpHookKindKey, std::string(kJumpHookCustomSection));
        out.Set(kJumpHookNameKey, section.name);
        break;
      case win::JumpListSection::Kind::kKnown:
        out.Set(kJumpHookKindKey, std::string(kJumpHookKnownSection));
        out.Set(kJumpHookKnownKey, section.known);
        break;
      case win::JumpListSection::Kind::kTasks:
        out.Set(kJumpHookKindKey, std::string(kJumpHookTasksSection));
        break;
    }
    v8::Local<v8::Array> items = v8::Array::New(isolate);
    uint32_t i = 0;
    for (const win::JumpDestination& d : section.items)
      items->Set(context, i++, DestinationToScript(isolate, d)).Check();
    // Set after the switch, so sections of each kind have an items array, even an empty one.
    out.SetValue(kJumpHookItemsKey, items);
    list->Set(context, index++, out.GetHandle()).Check();
  }
  args->ReturnValue(list);
}

// Collects the destinations first and hands them over in one call, so one bad entry rejects the
// whole array. An empty array is valid and passes on an empty list.
void SetRemoved(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::vector<v8::Local<v8::Value>> values;
  if (!args->GetNext(&values)) return args->ThrowTypeError(kJumpListHookArgumentError);
  std::vector<win::JumpDestination> removed;
  for (v8::Local<v8::Value> value : values) {
    if (!value->IsObject()) return args->ThrowTypeError(kJumpListHookArgumentError);
    ScriptDictionary dict(isolate, value.As<v8::Object>());
    std::string kind;
    win::JumpDestination d;
    if (!dict.Get(kJumpHookKindKey, &kind)) return args->ThrowTypeError(kJumpListHookArgumentError);
    if (kind == kJumpHookItemKind)
      d.kind = win::JumpDestination::Kind::kItem;
    else if (kind == kJumpHookLinkKind)
      d.kind = win::JumpDestination::Kind::kLink;
    else if (kind == kJumpHookSeparatorKind)
      d.kind = win::JumpDestination::Kind::kSeparator;
    else
      return args->ThrowTypeError(kJumpListHookArgumentError);
    // Results are ignored from here on because these keys are optional: {kind: "link", path: "a"}
    // is accepted and the other fields keep their defaults.
    dict.Get(kJumpHookPathKey, &d.path);
    dict.Get(kJumpHookArgumentsKey, &d.arguments);
    // Records whether a title could be read, not whether it has text, so an empty title still
    // counts as one. This mirrors DestinationToScript.
    d.has_title = dict.Get(kJumpHookTitleKey, &d.title);
    dict.Get(kJumpHookDescriptionKey, &d.description);
    dict.Get(kJumpHookWorkingDirectoryKey, &d.working_directory);
    dict.Get(kJumpHookIconPathKey, &d.icon_path);
    dict.Get(kJumpHookIconIndexKey, &d.icon_index);
    removed.push_back(std::move(d));
  }
  // Applies to the application's own id; unlike Committed, this hook takes no other.
  win::SetRemovedDestinationsForTesting(GetAppUserModelId(), std::move(removed));
}

void SetSlots(ScriptArguments* args) {
  uint32_t slots = 0;
  if (!args->GetNext(&slots)) return args->ThrowTypeError(kJumpListHookArgumentError);
  win::SetJumpListSlotsForTesting(slots);
}

void SetCustomCategoriesOff(ScriptArguments* args) {
  bool off = false;
  if (!args->GetNext(&off)) return args->ThrowTypeError(kJumpListHookArgumentError);
  win::SetCustomCategoriesOffForTesting(off);
}

void SetFailure(ScriptArguments* args) {
  std::string step;
  if (!args->GetNext(&step)) return args->ThrowTypeError(kJumpListHookArgumentError);
  // Left unset because each branch either assigns it or returns. "none" goes through the setter
  // like the others, which is how a test turns a failure off again.
  win::JumpListFailure failure;
  if (step == kJumpHookFailureNone)
    failure = win::JumpListFailure::kNone;
  else if (step == kJumpHookFailureCreate)
    failure = win::JumpListFailure::kCreate;
  else if (step == kJumpHookFailureBegin)
    failure = win::JumpListFailure::kBegin;
  else if (step == kJumpHookFailureCommit)
    failure = win::JumpListFailure::kCommit;
  else
    return args->ThrowTypeError(kJumpListHookArgumentError);
  win::SetJumpListFailureForTesting(failure);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kJumpListCommittedHook, &Committed);
  SetModuleFunction(exports, kJumpListSetRemovedHook, &SetRemoved);
  SetModuleFunction(exports, kJumpListSetSlotsHook, &SetSlots);
  SetModuleFunction(exports, kJumpListSetCustomCategoriesOffHook, &SetCustomCategoriesOff);
  SetModuleFunction(exports, kJumpListSetFailureHook, &SetFailure);
}

}  // namespace

// Registers the installer only; the hooks appear once InstallHooks runs on the module's exports.
void InstallJumpListTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallJumpListTestHooks() {}
}  // namespace brivanel

#endif
