// Fixed texts of the dialog driver's test hooks: end-to-end tests answer the
// system dialogs (message boxes, open and save dialogs) and read what each
// was shown with, in Windows' numbers.
#pragma once

#include <string_view>

namespace brivanel {

// dialogQueueAnswer(answer): the next dialog shown takes this answer at
// once. Turns the driver on (then no dialog is real).
inline constexpr std::string_view kDialogQueueAnswerHook = "dialogQueueAnswer";
// dialogAnswer(id, answer) -> bool: answers the open dialog `id`.
inline constexpr std::string_view kDialogAnswerHook = "dialogAnswer";
// dialogNext() -> promise of the record of the next dialog shown (in the
// order shown, each once). Turns the driver on.
inline constexpr std::string_view kDialogNextHook = "dialogNext";
// dialogDriverOff(): real dialogs again (zenity with a display).
inline constexpr std::string_view kDialogDriverOffHook = "dialogDriverOff";

// --- File chooser ---
// fileDialogCreationFails(bool): file dialogs cannot be created (as when the
// system has none), until called with false.
inline constexpr std::string_view kFileDialogCreationFailsHook = "fileDialogCreationFails";

// An answer: dismissed (Escape, the close button), or the pressed button's
// id and the check box's state, or the chosen paths.
inline constexpr std::string_view kDialogAnswerDismissKey = "dismiss";
inline constexpr std::string_view kDialogAnswerButtonKey = "button";
inline constexpr std::string_view kDialogAnswerCheckedKey = "checked";
inline constexpr std::string_view kDialogAnswerPathsKey = "paths";

// A record.
inline constexpr std::string_view kDialogRecordIdKey = "id";
// "task", "open" or "save".
inline constexpr std::string_view kDialogRecordKindKey = "kind";
inline constexpr std::string_view kDialogKindTask = "task";
inline constexpr std::string_view kDialogKindOpen = "open";
inline constexpr std::string_view kDialogKindSave = "save";
inline constexpr std::string_view kDialogRecordHasOwnerKey = "hasOwner";
// Whether the owner was enabled when the record was read (the dialog open).
inline constexpr std::string_view kDialogRecordOwnerEnabledKey = "ownerEnabled";
inline constexpr std::string_view kDialogRecordOnUiThreadKey = "onUiThread";
inline constexpr std::string_view kDialogRecordTitleKey = "title";
inline constexpr std::string_view kDialogRecordFlagsKey = "flags";
inline constexpr std::string_view kDialogRecordCommonButtonsKey = "commonButtons";
// [{id, text}]
inline constexpr std::string_view kDialogRecordButtonsKey = "buttons";
inline constexpr std::string_view kDialogRecordButtonTextKey = "text";
inline constexpr std::string_view kDialogRecordDefaultButtonKey = "defaultButton";
inline constexpr std::string_view kDialogRecordIconKey = "icon";
inline constexpr std::string_view kDialogRecordCustomIconKey = "customIcon";
inline constexpr std::string_view kDialogRecordMainInstructionKey = "mainInstruction";
inline constexpr std::string_view kDialogRecordContentKey = "content";
inline constexpr std::string_view kDialogRecordVerificationKey = "verificationText";
inline constexpr std::string_view kDialogRecordOptionsKey = "options";
inline constexpr std::string_view kDialogRecordOkLabelKey = "okLabel";
inline constexpr std::string_view kDialogRecordFileNameKey = "fileName";
// [{name, spec}]
inline constexpr std::string_view kDialogRecordFileTypesKey = "fileTypes";
inline constexpr std::string_view kDialogRecordTypeNameKey = "name";
inline constexpr std::string_view kDialogRecordTypeSpecKey = "spec";
inline constexpr std::string_view kDialogRecordFileTypeIndexKey = "fileTypeIndex";
inline constexpr std::string_view kDialogRecordDefaultExtensionKey = "defaultExtension";
inline constexpr std::string_view kDialogRecordFolderKey = "folder";

}  // namespace brivanel
