/*
 * Lets script answer system dialogs and read what each was shown with. Shown dialogs and waiting
 * tests meet in one shared Waiting object: a dialog nobody waits for is stored, and a Next call
 * with nothing stored leaves its promise, each side served oldest first. QueueAnswer and Next turn
 * the driver on through Drive; Answer does not, so it relies on one of them having run. DriverOff
 * undoes Drive, and a later call can start it again.
 */
#include "browser/test_hooks/dialog_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <deque>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/test_hooks/dialog_test_hook_names.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/win/dialogs.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;
using platform::binding::ScriptArguments;

// Dialogs shown and not yet handed to a test, and the tests waiting (UI
// thread only).
struct Waiting {
  // Filled only while no one waits, just as waiters grows only while no record is stored, so at
  // most one of the two queues holds anything.
  std::deque<win::DialogRecord> records;
  std::deque<PendingPromise> waiters;
  // True from Drive until DriverOff; keeps the callback from being set again on every call.
  bool watching = false;
};

// Created on first use and never deleted, so no promise left in the queue is destroyed during
// process exit.
Waiting& W() {
  static auto* waiting = new Waiting;
  return *waiting;
}

v8::Local<v8::Value> RecordToV8(v8::Isolate* isolate, const win::DialogRecord& record) {
  std::vector<v8::Local<v8::Value>> buttons;
  for (const win::TASKDIALOG_BUTTON& button : record.buttons)
    buttons.push_back(ScriptObjectBuilder(isolate)
                          .Set(kDialogRecordIdKey, button.nButtonID)
                          .Set(kDialogRecordButtonTextKey, base::UTF16ToUTF8(button.pszButtonText))
                          .Build());
  std::vector<v8::Local<v8::Value>> types;
  for (const win::COMDLG_FILTERSPEC& type : record.file_types)
    types.push_back(ScriptObjectBuilder(isolate)
                        .Set(kDialogRecordTypeNameKey, base::UTF16ToUTF8(type.pszName))
                        .Set(kDialogRecordTypeSpecKey, base::UTF16ToUTF8(type.pszSpec))
                        .Build());
  // Whatever is neither a task dialog nor an open dialog is reported as a save dialog.
  const std::string_view kind = record.kind == win::DialogKind::kTask   ? kDialogKindTask
                                : record.kind == win::DialogKind::kOpen ? kDialogKindOpen
                                                                        : kDialogKindSave;
  // The owner is looked at now, not when the dialog was shown, and may be gone by then. IsWindow
  // guards the later IsWindowEnabled call; for a closed owner both values are false.
  const bool has_owner = record.owner && win::IsWindow(record.owner);
  // Flags, common buttons and options go out as doubles, which hold unsigned 32-bit values
  // exactly; 0x80000000 would come out negative as an int32.
  return ScriptObjectBuilder(isolate)
      .Set(kDialogRecordIdKey, record.id)
      .Set(kDialogRecordKindKey, std::string(kind))
      .Set(kDialogRecordHasOwnerKey, has_owner)
      .Set(kDialogRecordOwnerEnabledKey, has_owner && win::IsWindowEnabled(record.owner))
      .Set(kDialogRecordOnUiThreadKey, record.on_ui_thread)
      .Set(kDialogRecordTitleKey, base::UTF16ToUTF8(record.title))
      .Set(kDialogRecordFlagsKey, static_cast<double>(record.flags))
      .Set(kDialogRecordCommonButtonsKey, static_cast<double>(record.common_buttons))
      .SetValue(kDialogRecordButtonsKey, v8::Array::New(isolate, buttons.data(), buttons.size()))
      .Set(kDialogRecordDefaultButtonKey, record.default_button)
      .Set(kDialogRecordIconKey, static_cast<int32_t>(record.standard_icon))
      .Set(kDialogRecordCustomIconKey, record.custom_icon)
      .Set(kDialogRecordMainInstructionKey, base::UTF16ToUTF8(record.main_instruction))
      .Set(kDialogRecordContentKey, base::UTF16ToUTF8(record.content))
      .Set(kDialogRecordVerificationKey, base::UTF16ToUTF8(record.verification_text))
      .Set(kDialogRecordOptionsKey, static_cast<double>(record.options))
      .Set(kDialogRecordOkLabelKey, base::UTF16ToUTF8(record.ok_label))
      .Set(kDialogRecordFileNameKey, base::UTF16ToUTF8(record.file_name))
      .SetValue(kDialogRecordFileTypesKey, v8::Array::New(isolate, types.data(), types.size()))
      .Set(kDialogRecordFileTypeIndexKey, static_cast<int32_t>(record.file_type_index))
      .Set(kDialogRecordDefaultExtensionKey, base::UTF16ToUTF8(record.default_extension))
      .Set(kDialogRecordFolderKey, record.folder)
      .Build();
}

// Enters the promise's own context, because a dialog can be shown with no script running and
// building the record's objects needs a current one.
void Deliver(v8::Isolate* isolate, PendingPromise promise, const win::DialogRecord& record) {
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(promise.GetContext());
  promise.ResolveWithConverted(RecordToV8(isolate, record));
}

// Turns the driver on, once, and starts hearing of the dialogs shown.
void Drive() {
  if (W().watching) return;
  W().watching = true;
  win::EnableDialogDriver(true);
  win::SetDialogShownCallback([](const win::DialogRecord& record) {
    if (W().waiters.empty()) {
      // Copied, as the reference is only good for the length of this call.
      W().records.push_back(record);
      return;
    }
    // Taken off the queue before it is resolved, so a Next call set off by the result finds the
    // queue already up to date.
    PendingPromise promise = std::move(W().waiters.front());
    W().waiters.pop_front();
    if (promise.IsEmpty()) return;
    // Read before the move: the order in which arguments are evaluated is not fixed, so the
    // promise might be empty by then.
    v8::Isolate* isolate = promise.isolate();
    Deliver(isolate, std::move(promise), record);
  });
}

// Fails only without a dictionary. Keys left out keep the answer's defaults, so {} is a valid
// answer.
bool TakeAnswer(ScriptArguments* args, win::DialogAnswer* answer) {
  ScriptDictionary dict;
  v8::Local<v8::Value> value;
  if (!args->GetNext(&value) || !ScriptValueToDictionary(args->isolate(), value, &dict)) return false;
  dict.Get(kDialogAnswerDismissKey, &answer->dismissed);
  dict.Get(kDialogAnswerButtonKey, &answer->button);
  bool checked = false;
  // Set only when the key was read, so a missing check box state is not mistaken for an unchecked
  // box.
  if (dict.Get(kDialogAnswerCheckedKey, &checked)) answer->verification = checked;
  dict.Get(kDialogAnswerPathsKey, &answer->paths);
  return true;
}

// The answer is parsed first, so a bad argument throws without switching real dialogs off.
void QueueAnswer(ScriptArguments* args) {
  win::DialogAnswer answer;
  if (!TakeAnswer(args, &answer)) return args->ThrowError();
  Drive();
  win::QueueDialogAnswer(std::move(answer));
}

// The id is the one in a record from Next; script gets back whether AnswerDialog accepted it.
void Answer(ScriptArguments* args) {
  int32_t id = 0;
  win::DialogAnswer answer;
  if (!args->GetNext(&id) || !TakeAnswer(args, &answer)) return args->ThrowError();
  args->Return(win::AnswerDialog(id, std::move(answer)));
}

// Drive runs first so that a dialog shown from now on is heard. A stored record settles the
// promise at once; otherwise the promise waits its turn.
v8::Local<v8::Promise> Next(v8::Isolate* isolate) {
  Drive();
  PendingPromise promise(isolate);
  // Taken now because both branches move the promise away.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  if (!W().records.empty()) {
    win::DialogRecord record = W().records.front();
    W().records.pop_front();
    Deliver(isolate, std::move(promise), record);
  } else {
    W().waiters.push_back(std::move(promise));
  }
  return handle;
}

void DriverOff() {
  win::EnableDialogDriver(false);
  win::SetDialogShownCallback(nullptr);
  // Lets the next Drive enable the driver and set the callback again; the stored records and
  // waiters are kept.
  W().watching = false;
}

// --- File chooser ---
void FileDialogCreationFails(ScriptArguments* args) {
  // Works apart from the driver: it neither turns it on nor needs it.
  bool fails = false;
  if (!args->GetNext(&fails)) return args->ThrowError();
  win::SetFileDialogCreationFailsForTesting(fails);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kDialogQueueAnswerHook, &QueueAnswer);
  SetModuleFunction(exports, kDialogAnswerHook, &Answer);
  SetModuleFunction(exports, kDialogNextHook, &Next);
  SetModuleFunction(exports, kDialogDriverOffHook, &DriverOff);
  SetModuleFunction(exports, kFileDialogCreationFailsHook, &FileDialogCreationFails);
}

}  // namespace

void InstallDialogTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallDialogTestHooks() {}
}  // namespace brivanel

#endif
