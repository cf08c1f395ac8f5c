// Fixed texts of the notification and push-notification script objects:
// their modules and exports, members, option keys, events and errors, and
// the test hooks of toasts.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kNotificationModule = "brivanel_notification";
inline constexpr std::string_view kNotificationClassName = "Notification";
static_assert(kNotificationClassName.size() == 12);
inline constexpr std::string_view kNotificationExportKey = kNotificationClassName;
inline constexpr std::string_view kNotificationIsSupportedExport = "isSupported";
static_assert(kNotificationIsSupportedExport.size() == 11);

// ---- Members, in binding order; the properties' names are their option keys ------
inline constexpr std::string_view kNotificationShowMember = "show";
inline constexpr std::string_view kNotificationCloseMember = "close";
inline constexpr std::string_view kNotificationTitleKey = "title";
static_assert(kNotificationTitleKey.size() == 5);
inline constexpr std::string_view kNotificationSubtitleKey = "subtitle";
inline constexpr std::string_view kNotificationBodyKey = "body";
inline constexpr std::string_view kNotificationIconKey = "icon";
inline constexpr std::string_view kNotificationSilentKey = "silent";
inline constexpr std::string_view kNotificationHasReplyKey = "hasReply";
inline constexpr std::string_view kNotificationTimeoutTypeKey = "timeoutType";
inline constexpr std::string_view kNotificationReplyPlaceholderKey = "replyPlaceholder";
static_assert(kNotificationReplyPlaceholderKey.size() == 16);
inline constexpr std::string_view kNotificationUrgencyKey = "urgency";
inline constexpr std::string_view kNotificationSoundKey = "sound";
inline constexpr std::string_view kNotificationActionsKey = "actions";
inline constexpr std::string_view kNotificationCloseButtonTextKey = "closeButtonText";
inline constexpr std::string_view kNotificationToastXmlKey = "toastXml";
// The keys of one action.
inline constexpr std::string_view kNotificationActionTypeKey = "type";
inline constexpr std::string_view kNotificationActionTextKey = "text";

// ---- Events -------------------------------------------------------------------------
inline constexpr std::string_view kNotificationShowEvent = "show";
static_assert(kNotificationShowEvent.size() == 4);
inline constexpr std::string_view kNotificationClickEvent = "click";
static_assert(kNotificationClickEvent.size() == 5);
// The close event of every script object.
inline constexpr std::string_view kNotificationCloseEvent = "close";
static_assert(kNotificationCloseEvent.size() == 5);
inline constexpr std::string_view kNotificationFailedEvent = "failed";
static_assert(kNotificationFailedEvent.size() == 6);
// Never emitted here: toasts offer no actions or reply on this platform.
inline constexpr std::string_view kNotificationActionEvent = "action";
static_assert(kNotificationActionEvent.size() == 6);
inline constexpr std::string_view kNotificationReplyEvent = "reply";
static_assert(kNotificationReplyEvent.size() == 5);

// ---- Errors -------------------------------------------------------------------------
inline constexpr std::string_view kNotificationBeforeReadyError =
    "Cannot create Notification before app is ready";
static_assert(kNotificationBeforeReadyError.size() == 46);
// The failed event of a show when no presenter can be had.
inline constexpr std::string_view kNotificationNoPresenterError =
    "Notifications are not available";
static_assert(kNotificationNoPresenterError.size() == 31);

// ---- Push notifications -----------------------------------------------------------
inline constexpr std::string_view kPushNotificationsModule = "brivanel_push_notifications";
inline constexpr std::string_view kPushNotificationsTypeName = "PushNotifications";
static_assert(kPushNotificationsTypeName.size() == 17);
inline constexpr std::string_view kPushNotificationsExportKey = "pushNotifications";
static_assert(kPushNotificationsExportKey.size() == 17 && kPushNotificationsExportKey.back() == 's');

// ---- Test hooks (built with test hooks only) ------------------------------------
// toastRecords() -> [{id, xml, tag, group, appId, life: [...], reason}]:
// every toast shown, oldest first; life holds "shown", "hidden",
// "dismissed", "failed", "removed" in order; reason is the last
// dismissal's (0 user, 1 application, 2 time-out) or -1.
inline constexpr std::string_view kToastRecordsHook = "toastRecords";
// toastActivate(id), toastDismiss(id, reason), toastFailure(id, hresult)
// -> bool: the platform's event for that toast, raised on its own thread;
// false for an unknown id.
inline constexpr std::string_view kToastActivateHook = "toastActivate";
inline constexpr std::string_view kToastDismissHook = "toastDismiss";
inline constexpr std::string_view kToastFailureHook = "toastFailure";
// toastFault(operation, hresult): that platform operation fails with the
// code until cleared (hresult 0); toastFault() clears every fault.
// "WriteIcon" makes the presenter's icon writes fail.
inline constexpr std::string_view kToastFaultHook = "toastFault";
inline constexpr std::string_view kToastWriteIconFault = "WriteIcon";
// toastIconFolder() -> path | null: the presenter's icon folder.
inline constexpr std::string_view kToastIconFolderHook = "toastIconFolder";
// toastResetPresenter(): the browser client destroys its presenter.
inline constexpr std::string_view kToastResetPresenterHook = "toastResetPresenter";
inline constexpr std::string_view kToastRecordIdKey = "id";
inline constexpr std::string_view kToastRecordXmlKey = "xml";
inline constexpr std::string_view kToastRecordTagKey = "tag";
inline constexpr std::string_view kToastRecordGroupKey = "group";
inline constexpr std::string_view kToastRecordAppIdKey = "appId";
inline constexpr std::string_view kToastRecordLifeKey = "life";
inline constexpr std::string_view kToastRecordReasonKey = "reason";

}  // namespace brivanel
