// Fixed texts of the toast presenter and the toast XML builder: the group
// of every toast, the debug variable and log lines, the failure texts of
// each step and the placeholder of a toast without text.
#pragma once

#include <string_view>

namespace brivanel {

// Every toast's group: with the tag (the notification id) and the app id
// it finds one notification again in the history.
inline constexpr std::u16string_view kToastGroup = u"Notifications";
static_assert(kToastGroup.size() == 13);

// Set (to any value) in the environment, every toast step is logged.
inline constexpr std::string_view kToastDebugVariable = "BRIVANEL_DEBUG_NOTIFICATIONS";
static_assert(kToastDebugVariable.size() == 28);

// ---- Debug log lines --------------------------------------------------------------
inline constexpr std::string_view kToastDebugOnLog =
    "Toast debugging is on, so each toast step is logged.";
static_assert(kToastDebugOnLog.size() == 52);
inline constexpr std::string_view kToastShownLog = "Notification created";
static_assert(kToastShownLog.size() == 20);
inline constexpr std::string_view kToastActivatedLog = "Notification clicked";
static_assert(kToastActivatedLog.size() == 20);
inline constexpr std::string_view kToastDismissedLog = "Notification dismissed";
static_assert(kToastDismissedLog.size() == 22);
inline constexpr std::string_view kToastHideLog = "Hiding notification";
static_assert(kToastHideLog.size() == 19);
inline constexpr std::string_view kToastRemoveLog = "Removing a notification from its history";
static_assert(kToastRemoveLog.size() == 40);

// ---- Failures ---------------------------------------------------------------------
// A step's failure text is its prefix, the separator and the HRESULT in
// signed decimal.
inline constexpr std::string_view kToastFailureSeparator = ", error ";
static_assert(kToastFailureSeparator.size() == 8);

// The presenter's steps, in order.
inline constexpr std::string_view kToastLoadXmlFailure = "Toast XML failed";
static_assert(kToastLoadXmlFailure.size() == 16);
// Reported alone, without separator or code.
inline constexpr std::string_view kToastClassNameFailure = "Cannot name the toast's class";
static_assert(kToastClassNameFailure.size() == 29);
inline constexpr std::string_view kToastFactoryFailure = "Cannot get the toast factory object";
static_assert(kToastFactoryFailure.size() == 35);
inline constexpr std::string_view kToastCreateFailure = "Cannot create a toast from the content";
static_assert(kToastCreateFailure.size() == 38);
inline constexpr std::string_view kToastGroupTagFailure =
    "Cannot get the group and tag of the new toast";
static_assert(kToastGroupTagFailure.size() == 45);
inline constexpr std::string_view kToastSetGroupFailure = "Cannot set the toast's group";
static_assert(kToastSetGroupFailure.size() == 28);
inline constexpr std::string_view kToastSetTagFailure = "Cannot set the toast's tag";
static_assert(kToastSetTagFailure.size() == 26);
inline constexpr std::string_view kToastAttachFailure = "Cannot attach toast callbacks";
static_assert(kToastAttachFailure.size() == 29);
inline constexpr std::string_view kToastShowFailure = "Cannot show a toast";
static_assert(kToastShowFailure.size() == 19);
// A failure the platform reports after showing: this, then the code.
inline constexpr std::string_view kToastPlatformFailure = "The platform failed a toast: ";
static_assert(kToastPlatformFailure.size() == 29);

// The builder's steps, in order.
inline constexpr std::string_view kToastTwoLineTemplateFailure =
    "Cannot get the two-line template for the toast layout";
static_assert(kToastTwoLineTemplateFailure.size() == 53);
inline constexpr std::string_view kToastTwoTextsFailure =
    "Cannot fill the title and body into the toast layout";
static_assert(kToastTwoTextsFailure.size() == 52);
inline constexpr std::string_view kToastOneLineTemplateFailure =
    "Cannot get the one-line template for the toast layout";
static_assert(kToastOneLineTemplateFailure.size() == 53);
inline constexpr std::string_view kToastOneTextFailure =
    "Cannot fill the only text line into the toast layout";
static_assert(kToastOneTextFailure.size() == 52);
inline constexpr std::string_view kToastPersistentFailure =
    "Cannot give the toast the layout that stays on screen";
static_assert(kToastPersistentFailure.size() == 53);
inline constexpr std::string_view kToastSilentFailure =
    "Cannot make the toast silent with its audio element";
static_assert(kToastSilentFailure.size() == 51);
inline constexpr std::string_view kToastImageFailure =
    "Cannot set the image source of the toast's layout";
static_assert(kToastImageFailure.size() == 49);

// The one text line of a toast whose title and body are both empty.
inline constexpr std::u16string_view kToastEmptyPlaceholder = u"[No message]";
static_assert(kToastEmptyPlaceholder.size() == 12);

// The timeout type that asks for a toast that stays until the user acts.
inline constexpr std::u16string_view kToastTimeoutNever = u"never";

}  // namespace brivanel
