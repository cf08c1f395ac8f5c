// Fixed texts of the file-system access driver's test hooks: end-to-end
// tests ask a session's file-system access context what the platform's
// feature would ask (pages have no pickers yet), and answer the session's
// permission requests of that kind.
#pragma once

#include <string_view>

namespace brivanel {

// fsAccessGetGrant(session, origin, path, handleKind, access, userAction)
// -> grant id: the platform's read (access 0) or write (1) grant, held by
// the driver until released.
inline constexpr std::string_view kFsAccessGetGrantHook = "fsAccessGetGrant";
// fsAccessGrantInfo(id) -> {status, path, changes} (changes: how often its
// observers heard of a change), or null for an unknown id.
inline constexpr std::string_view kFsAccessGrantInfoHook = "fsAccessGrantInfo";
// fsAccessReleaseGrant(id): the driver lets go of the grant.
inline constexpr std::string_view kFsAccessReleaseGrantHook = "fsAccessReleaseGrant";
// fsAccessRequestGrant(id, frame, requirement) -> promise of the request's
// outcome; frame is {processId, routingId}; requirement 0 needs the
// frame's user activation, 1 does not.
inline constexpr std::string_view kFsAccessRequestGrantHook = "fsAccessRequestGrant";
// fsAccessConfirmEntry(session, origin, pathKind, path, handleKind,
// userAction, frame) -> promise of the check's result.
inline constexpr std::string_view kFsAccessConfirmEntryHook = "fsAccessConfirmEntry";
// fsAccessPendingChecks(session) -> how many checks wait for an answer.
inline constexpr std::string_view kFsAccessPendingChecksHook = "fsAccessPendingChecks";
// fsAccessSetLastPicked(session, origin, id, path, pathKind) and
// fsAccessGetLastPicked(session, origin, id) -> {pathKind, path}.
inline constexpr std::string_view kFsAccessSetLastPickedHook = "fsAccessSetLastPicked";
inline constexpr std::string_view kFsAccessGetLastPickedHook = "fsAccessGetLastPicked";
// fsAccessEntryMoved(session, origin, oldPath, newPath).
inline constexpr std::string_view kFsAccessEntryMovedHook = "fsAccessEntryMoved";
// fsAccessAnswerPermissions(session, status): the session's permission
// requests of file-system access are recorded and answered with `status`
// (0 granted, 1 denied); null: nobody is asked (no permission manager).
inline constexpr std::string_view kFsAccessAnswerPermissionsHook = "fsAccessAnswerPermissions";
// fsAccessPermissionRequests(session) -> [{kind, url, userGesture,
// details, frame}] in the order asked.
inline constexpr std::string_view kFsAccessPermissionRequestsHook = "fsAccessPermissionRequests";

inline constexpr std::string_view kFsAccessStatusKey = "status";
inline constexpr std::string_view kFsAccessPathKey = "path";
inline constexpr std::string_view kFsAccessChangesKey = "changes";
inline constexpr std::string_view kFsAccessPathKindKey = "pathKind";
inline constexpr std::string_view kFsAccessKindKey = "kind";
inline constexpr std::string_view kFsAccessUrlKey = "url";
inline constexpr std::string_view kFsAccessUserGestureKey = "userGesture";
inline constexpr std::string_view kFsAccessDetailsKey = "details";
inline constexpr std::string_view kFsAccessFrameKey = "frame";
inline constexpr std::string_view kFsAccessProcessIdKey = "processId";
inline constexpr std::string_view kFsAccessRoutingIdKey = "routingId";
inline constexpr std::string_view kFsAccessHookArgumentError =
    "the file-system access hooks take a session, texts and numbers";

}  // namespace brivanel
