/*
 * Lets test script drive a session's file-system access context: the hooks unpack script
 * arguments, call the context or a held grant, and hand results back as numbers, dictionaries or
 * promises. GetGrant stores its grant in a process-wide table and returns an integer id, which
 * GrantInfo, RequestGrant and ReleaseGrant then look up. AnswerPermissions installs a requester
 * that logs each request under the context's address and answers it at once; PermissionRequests
 * reads that log. Helpers that fail to take an argument have thrown already, so their callers just
 * return.
 */
#include "browser/test_hooks/file_system_access_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <v8.h>

#include "browser/page/file_system_access_permissions.h"
#include "browser/session_context.h"
#include "browser/test_hooks/file_system_access_test_hook_names.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/module_function.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
using base::FilePath;
using base::Value;
using platform::binding::ScriptArguments;

// A grant the driver holds as the platform would, with an observer that
// counts the changes its grant tells.
struct HeldGrant : content::FileSystemAccessPermissionGrant::Observer {
  // The parameter is called `held` so that `grant` in the body means the filled member, not the
  // moved-from argument.
  explicit HeldGrant(content::FileSystemAccessPermissionContext::Grant held)
      : grant(std::move(held)) {
    grant->AddObserver(this);
  }
  // Runs while the grant member is still alive. A grant can outlive this holder, since a request
  // keeps its own reference, and it must not be left with a pointer to a destroyed observer.
  ~HeldGrant() override { grant->RemoveObserver(this); }
  void OnPermissionStatusChanged() override { ++changes; }

  content::FileSystemAccessPermissionContext::Grant grant;
  // Counts from the creation of this holder, so a new id starts at 0 whatever happened to the
  // grant earlier.
  int changes = 0;
};

// Allocated once and not freed, so no grant is torn down during static destruction at exit. The
// holders sit behind unique_ptr because each registers its own address as an observer and must not
// move.
std::map<int, std::unique_ptr<HeldGrant>>& Grants() {
  static auto* grants = new std::map<int, std::unique_ptr<HeldGrant>>();
  return *grants;
}

// The permission requests each context was asked, in order.
std::map<const void*, Value::List>& Requests() {
  // Not freed at exit either. The context's address serves purely as a key and is not dereferenced
  // through this map.
  static auto* requests = new std::map<const void*, Value::List>();
  return *requests;
}

// Consumes the first script argument as the session, so it must run before the other arguments are
// taken. On null the caller has to return without touching the context.
FileSystemAccessPermissions* TakeContext(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  // A missing argument is treated like an explicit undefined; SessionFromHookArgument decides what
  // that means.
  if (!args->TakeNext(&session)) session = v8::Undefined(args->isolate());
  SessionContext* context =
      SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
  if (!context) return nullptr;
  // As the platform reaches it: through the browser context.
  auto* permissions =
      static_cast<FileSystemAccessPermissions*>(context->GetFileSystemAccessPermissionContext());
  // The cast above is unchecked and relies on sessions handing out this concrete class. A null
  // pointer stays null through it and becomes the TypeError here.
  if (!permissions) args->ThrowTypeError(kFsAccessHookArgumentError);
  return permissions;
}

// Fills the outputs from left to right and stops at the first that does not convert, so the
// pointers must be listed in the order script passes the values. Earlier outputs may already be
// written when it returns false.
template <typename... T>
bool TakeAll(ScriptArguments* args, T*... out) {
  if ((args->GetNext(out) && ...)) return true;
  args->ThrowTypeError(kFsAccessHookArgumentError);
  return false;
}

// Reads {processId, routingId}. Both must be present as integers: {processId: 4} alone throws and
// leaves `*frame` as it was.
bool TakeFrame(ScriptArguments* args, content::GlobalFrameId* frame) {
  Value::Dict dict;
  if (args->GetNext(&dict)) {
    std::optional<int> process = dict.FindInt(kFsAccessProcessIdKey);
    std::optional<int> routing = dict.FindInt(kFsAccessRoutingIdKey);
    // Tests whether the ids are there, not their values, so an id of 0 is accepted.
    if (process && routing) {
      *frame = {*process, *routing};
      return true;
    }
  }
  args->ThrowTypeError(kFsAccessHookArgumentError);
  return false;
}

void GetGrant(ScriptArguments* args) {
  FileSystemAccessPermissions* permissions = TakeContext(args);
  if (!permissions) return;
  std::string origin, path;
  int kind = 0, access = 0, user_action = 0;
  if (!TakeAll(args, &origin, &path, &kind, &access, &user_action)) return;
  auto handle_kind = static_cast<content::FileSystemHandleKind>(kind);
  auto action = static_cast<content::FileSystemUserAction>(user_action);
  // Just the value of kWrite selects the write grant. With write as 1, an access of 0 gives the
  // read grant, and so does 7, because the number is not range-checked.
  content::FileSystemAccessPermissionContext::Grant grant =
      access == static_cast<int>(content::FileSystemAccess::kWrite)
          ? permissions->GetWritePermissionGrant(origin, FilePath(path), handle_kind, action)
          : permissions->GetReadPermissionGrant(origin, FilePath(path), handle_kind, action);
  // Ids start at 1 and are not reused: after grant 1 is released the next one is 2, so a stale id
  // cannot reach a newer grant.
  static int next_id = 1;
  const int id = next_id++;
  Grants()[id] = std::make_unique<HeldGrant>(std::move(grant));
  args->Return(id);
}

// Null has two meanings: the id did not convert, and a TypeError is pending, or the id is unknown,
// and nothing was thrown.
HeldGrant* TakeGrant(ScriptArguments* args) {
  int id = 0;
  if (!args->GetNext(&id)) {
    args->ThrowTypeError(kFsAccessHookArgumentError);
    return nullptr;
  }
  auto it = Grants().find(id);
  return it == Grants().end() ? nullptr : it->second.get();
}

void GrantInfo(ScriptArguments* args) {
  HeldGrant* held = TakeGrant(args);
  if (!held) return args->ReturnValue(v8::Null(args->isolate()));
  Value::Dict info;
  info.Set(kFsAccessStatusKey, static_cast<int>(held->grant->GetStatus()));
  info.Set(kFsAccessPathKey, held->grant->GetPath().AsUTF8Unsafe());
  info.Set(kFsAccessChangesKey, held->changes);
  args->Return(info);
}

// Erasing destroys the holder, which unregisters its observer and drops the table's reference. An
// unknown or already released id is silently ignored.
void ReleaseGrant(ScriptArguments* args) {
  int id = 0;
  if (!args->GetNext(&id)) return args->ThrowTypeError(kFsAccessHookArgumentError);
  Grants().erase(id);
}

void RequestGrant(ScriptArguments* args) {
  int id = 0;
  if (!args->GetNext(&id)) return args->ThrowTypeError(kFsAccessHookArgumentError);
  auto it = Grants().find(id);
  // Looks the id up itself instead of using TakeGrant, because an unknown id is an error here
  // while GrantInfo answers it with null.
  if (it == Grants().end()) return args->ThrowTypeError(kFsAccessHookArgumentError);
  content::GlobalFrameId frame;
  int requirement = 0;
  // The frame comes before the requirement in the script call, and || keeps that order. Whichever
  // helper fails has thrown, so nothing is added here.
  if (!TakeFrame(args, &frame) || !TakeAll(args, &requirement)) return;
  PendingPromise promise(args->isolate());
  // The promise has to be handed to script before `promise` is moved into the callback below. It
  // also covers a request answered synchronously: script then receives a promise that is already
  // resolved.
  args->ReturnValue(promise.GetPromise());
  // Kept by the request, as the platform keeps a grant it asks about.
  content::FileSystemAccessPermissionContext::Grant grant = it->second->grant;
  grant->RequestPermission(
      frame, static_cast<content::UserActivationRequirement>(requirement),
      base::BindOnce(
          [](PendingPromise promise, content::FileSystemRequestOutcome outcome) {
            promise.ResolveWithConverted(static_cast<int>(outcome));
          },
          std::move(promise)));
}

// Takes the path kind before the path, the reverse of SetLastPicked. As in RequestGrant, the
// promise is returned before the check starts, and it resolves with the result enum as an integer.
void ConfirmEntry(ScriptArguments* args) {
  FileSystemAccessPermissions* permissions = TakeContext(args);
  if (!permissions) return;
  std::string origin, path;
  int path_kind = 0, kind = 0, user_action = 0;
  content::GlobalFrameId frame;
  if (!TakeAll(args, &origin, &path_kind, &path, &kind, &user_action) ||
      !TakeFrame(args, &frame))
    return;
  PendingPromise promise(args->isolate());
  args->ReturnValue(promise.GetPromise());
  permissions->ConfirmSensitiveEntryAccess(
      origin, static_cast<content::FileSystemPathKind>(path_kind), FilePath(path),
      static_cast<content::FileSystemHandleKind>(kind),
      static_cast<content::FileSystemUserAction>(user_action), frame,
      base::BindOnce(
          [](PendingPromise promise, content::SensitiveEntryResult result) {
            promise.ResolveWithConverted(static_cast<int>(result));
          },
          std::move(promise)));
}

void PendingChecks(ScriptArguments* args) {
  if (FileSystemAccessPermissions* permissions = TakeContext(args))
    args->Return(static_cast<int>(permissions->pending_checks()));
}

void SetLastPicked(ScriptArguments* args) {
  FileSystemAccessPermissions* permissions = TakeContext(args);
  if (!permissions) return;
  std::string origin, id, path;
  int path_kind = 0;
  if (!TakeAll(args, &origin, &id, &path, &path_kind)) return;
  permissions->SetLastPickedDirectory(origin, id, FilePath(path),
                                      static_cast<content::FileSystemPathKind>(path_kind));
}

// Passes on whatever the context reports for the origin and id; a pair that was never set gets no
// special treatment here.
void GetLastPicked(ScriptArguments* args) {
  FileSystemAccessPermissions* permissions = TakeContext(args);
  if (!permissions) return;
  std::string origin, id;
  if (!TakeAll(args, &origin, &id)) return;
  content::FileSystemAccessPermissionContext::PathInfo info =
      permissions->GetLastPickedDirectory(origin, id);
  Value::Dict dict;
  dict.Set(kFsAccessPathKindKey, static_cast<int>(info.kind));
  dict.Set(kFsAccessPathKey, info.path.AsUTF8Unsafe());
  args->Return(dict);
}

void EntryMoved(ScriptArguments* args) {
  FileSystemAccessPermissions* permissions = TakeContext(args);
  if (!permissions) return;
  std::string origin, old_path, new_path;
  if (!TakeAll(args, &origin, &old_path, &new_path)) return;
  permissions->NotifyEntryMoved(origin, FilePath(old_path), FilePath(new_path));
}

void AnswerPermissions(ScriptArguments* args) {
  FileSystemAccessPermissions* permissions = TakeContext(args);
  if (!permissions) return;
  int status = 0;
  // A missing or unconvertible status takes this path instead of raising a TypeError. An empty
  // requester is installed, and requests logged so far stay in the log.
  if (!args->GetNext(&status)) {
    permissions->SetPermissionRequester({});
    return;
  }
  // Bound as an untyped address, so the requester can file entries under the context but neither
  // calls it nor keeps it alive.
  const void* key = permissions;
  permissions->SetPermissionRequester(base::BindRepeating(
      [](const void* key, int status, content::PermissionType kind,
         content::RenderFrameHost* frame, const std::string& url, bool user_gesture,
         Value::Dict details, base::OnceCallback<void(int)> callback) {
        Value::Dict request;
        request.Set(kFsAccessKindKey, PermissionKindText(kind));
        request.Set(kFsAccessUrlKey, url);
        request.Set(kFsAccessUserGestureKey, user_gesture);
        request.Set(kFsAccessDetailsKey, std::move(details));
        Value::Dict ids;
        // Copies the ids out of the frame so that the log does not depend on its lifetime. The
        // dictionary has the shape TakeFrame accepts, so a test can pass a recorded frame back to
        // RequestGrant.
        ids.Set(kFsAccessProcessIdKey, frame->GetProcess()->GetID());
        ids.Set(kFsAccessRoutingIdKey, frame->GetRoutingID());
        request.Set(kFsAccessFrameKey, std::move(ids));
        // Logged before the callback runs, so code triggered by the answer already finds the
        // request in the log.
        Requests()[key].Append(std::move(request));
        std::move(callback).Run(status);
      },
      key, status));
}

void PermissionRequests(ScriptArguments* args) {
  FileSystemAccessPermissions* permissions = TakeContext(args);
  if (!permissions) return;
  // Returns a copy and leaves the log in place, so a second read repeats the earlier entries. A
  // context that was never asked gives an empty array.
  args->Return(Value(Requests()[permissions].Clone()));
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kFsAccessGetGrantHook, &GetGrant);
  SetModuleFunction(exports, kFsAccessGrantInfoHook, &GrantInfo);
  SetModuleFunction(exports, kFsAccessReleaseGrantHook, &ReleaseGrant);
  SetModuleFunction(exports, kFsAccessRequestGrantHook, &RequestGrant);
  SetModuleFunction(exports, kFsAccessConfirmEntryHook, &ConfirmEntry);
  SetModuleFunction(exports, kFsAccessPendingChecksHook, &PendingChecks);
  SetModuleFunction(exports, kFsAccessSetLastPickedHook, &SetLastPicked);
  SetModuleFunction(exports, kFsAccessGetLastPickedHook, &GetLastPicked);
  SetModuleFunction(exports, kFsAccessEntryMovedHook, &EntryMoved);
  SetModuleFunction(exports, kFsAccessAnswerPermissionsHook, &AnswerPermissions);
  SetModuleFunction(exports, kFsAccessPermissionRequestsHook, &PermissionRequests);
}

}  // namespace

// Hands over the installer only; no hook exists until InstallHooks is called with an exports
// object.
void InstallFileSystemAccessTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Keeps the symbol defined when hooks are compiled out, so callers need no condition of their own.
void InstallFileSystemAccessTestHooks() {}
}  // namespace brivanel

#endif
