// Fixed texts of the top-level window script object: its module, export,
// class and static functions, its members in binding order, the events it
// emits, the options it reads itself and its errors.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "browser/api/view/view_names.h"
#include "browser/ui/names.h"

namespace brivanel {

// Holds the fixed texts that script sees on a top-level window class, and the table that orders
// its members. Each member text is a constant, the table pairs it with a kind, and
// TopLevelWindow::BuildPrototype reads the rows by position to bind the C++ functions. Event and
// option texts follow the table and are not part of it. Several constants are aliases of others,
// so changing one text can rename a member and an event together. The compile-time checks pin
// lengths and the number of rows, not spelling.
inline constexpr std::string_view kTopLevelWindowModule = "brivanel_top_level_window";
// The constructor's key on the module's exports and in the public API
// object; also the class name.
inline constexpr std::string_view kTopLevelWindowExportKey = "BaseWindow";
// The length checks in this header work like this one: "BaseWindow" is 4 + 6 = 10 characters, and
// an edit that adds or drops a letter stops the build. An edit that keeps the length passes, so
// spelling still needs care.
static_assert(kTopLevelWindowExportKey.size() == 10);
// An alias, so the name a window's constructor reports and the key it is exported under stay
// equal.
inline constexpr std::string_view kTopLevelWindowClassName = kTopLevelWindowExportKey;
// An upper bound and not an exact length. The class name has 10 characters, so the exact check on
// the export key is the stricter of the two at present.
static_assert(kTopLevelWindowClassName.size() <= 15);

// Static functions of the constructor.
inline constexpr std::string_view kWindowFromIdFunction = "fromId";
// Set on the constructor by the module's initializer, so script writes BaseWindow.fromId(id). It
// is not in the member table and takes no position there.
static_assert(kWindowFromIdFunction.size() == 6);
// Also a key on the constructor. A new static function needs its own step in the initializer, as
// the member table does not cover it.
inline constexpr std::string_view kGetAllWindowsFunction = "getAllWindows";
static_assert(kGetAllWindowsFunction.size() == 13);
// The application menu, set and read through the menu class (the window
// module holds it: every framed window without its own menu shows it).
inline constexpr std::string_view kSetApplicationMenuFunction = "setApplicationMenu";
// This key and the getter's go on the module's exports, beside the constructor and not on it.
static_assert(kSetApplicationMenuFunction.size() == 18);
inline constexpr std::string_view kGetApplicationMenuFunction = "getApplicationMenu";
// Both names are 3 + 11 + 4 = 18 characters long, as they differ in their first three letters
// alone.
static_assert(kGetApplicationMenuFunction.size() == 18);

// ---- Members, in binding order (after the two destroy members) -------------

inline constexpr std::string_view kWindowSetContentViewMember = "setContentView";
// Bound at position 1, and its function is also the setter of the contentView property at position
// 101.
static_assert(kWindowSetContentViewMember.size() == 14);
// The close event below is an alias of this text, so a new spelling here renames the method and
// the event at once. Scripts that listen for the event would be affected as well as those that
// call the method.
inline constexpr std::string_view kWindowCloseMember = "close";
static_assert(kWindowCloseMember.size() == 5);
// Shared with the focus event. Method and event can carry the same text because one is a property
// of the object and the other a name given to the emitter.
inline constexpr std::string_view kWindowFocusMember = "focus";
static_assert(kWindowFocusMember.size() == 5);
// Shared with the blur event in the same way.
inline constexpr std::string_view kWindowBlurMember = "blur";
static_assert(kWindowBlurMember.size() == 4);
inline constexpr std::string_view kWindowIsFocusedMember = "isFocused";
static_assert(kWindowIsFocusedMember.size() == 9);
// The show event takes its text from here.
inline constexpr std::string_view kWindowShowMember = "show";
static_assert(kWindowShowMember.size() == 4);
// No event takes this text; the list of events has a single show entry.
inline constexpr std::string_view kWindowShowInactiveMember = "showInactive";
static_assert(kWindowShowInactiveMember.size() == 12);
// The hide event takes its text from here.
inline constexpr std::string_view kWindowHideMember = "hide";
static_assert(kWindowHideMember.size() == 4);
inline constexpr std::string_view kWindowIsVisibleMember = "isVisible";
static_assert(kWindowIsVisibleMember.size() == 9);
// The reading member comes before the setter here, at positions 10 and 11. Most pairs in the table
// have the setter first, so take the positions from the table and not from habit.
inline constexpr std::string_view kWindowIsEnabledMember = "isEnabled";
static_assert(kWindowIsEnabledMember.size() == 9);
inline constexpr std::string_view kWindowSetEnabledMember = "setEnabled";
static_assert(kWindowSetEnabledMember.size() == 10);
// The four state changes maximize, unmaximize, minimize and restore each lend their text to an
// event. The matching isMaximized and isMinimized members are plain queries with no event of that
// text.
inline constexpr std::string_view kWindowMaximizeMember = "maximize";
static_assert(kWindowMaximizeMember.size() == 8);
inline constexpr std::string_view kWindowUnmaximizeMember = "unmaximize";
static_assert(kWindowUnmaximizeMember.size() == 10);
inline constexpr std::string_view kWindowIsMaximizedMember = "isMaximized";
static_assert(kWindowIsMaximizedMember.size() == 11);
inline constexpr std::string_view kWindowMinimizeMember = "minimize";
static_assert(kWindowMinimizeMember.size() == 8);
inline constexpr std::string_view kWindowRestoreMember = "restore";
static_assert(kWindowRestoreMember.size() == 7);
inline constexpr std::string_view kWindowIsMinimizedMember = "isMinimized";
static_assert(kWindowIsMinimizedMember.size() == 11);
// Separate from the setSimpleFullScreen pair at positions 59 and 60. The events for entering and
// leaving full screen have texts of their own and do not follow this constant.
inline constexpr std::string_view kWindowSetFullScreenMember = "setFullScreen";
static_assert(kWindowSetFullScreenMember.size() == 13);
inline constexpr std::string_view kWindowIsFullScreenMember = "isFullScreen";
static_assert(kWindowIsFullScreenMember.size() == 12);
// The same text as the view object's member.
inline constexpr std::string_view kWindowSetBoundsMember = kSetBoundsMember;
// The text is defined in another header, so this check guards against a change made there. If the
// view's member gets a name of a different length, the build stops here and shows that the
// window's member would be renamed too.
static_assert(kWindowSetBoundsMember.size() == 9);
// The same text as the view object's member.
inline constexpr std::string_view kWindowGetBoundsMember = kGetBoundsMember;
// Guards the borrowed getter text in the same way. Setter and getter are separate aliases, so
// renaming one in the view's header does not rename the other.
static_assert(kWindowGetBoundsMember.size() == 9);
// A query without a setter in the table.
inline constexpr std::string_view kWindowIsNormalMember = "isNormal";
static_assert(kWindowIsNormalMember.size() == 8);
// Read by script but not set: the table has no member for setting the normal bounds.
inline constexpr std::string_view kWindowGetNormalBoundsMember = "getNormalBounds";
static_assert(kWindowGetNormalBoundsMember.size() == 15);
// Size, content bounds, content size, minimum size and maximum size each form a setter and getter
// pair. They fill positions 24 to 33, with the setter at the even position and the getter right
// after it.
inline constexpr std::string_view kWindowSetSizeMember = "setSize";
static_assert(kWindowSetSizeMember.size() == 7);
inline constexpr std::string_view kWindowGetSizeMember = "getSize";
static_assert(kWindowGetSizeMember.size() == 7);
// The content variants are members of their own, apart from setBounds and setSize. When changing
// one family, check whether the other needs the same change.
inline constexpr std::string_view kWindowSetContentBoundsMember = "setContentBounds";
static_assert(kWindowSetContentBoundsMember.size() == 16);
inline constexpr std::string_view kWindowGetContentBoundsMember = "getContentBounds";
static_assert(kWindowGetContentBoundsMember.size() == 16);
inline constexpr std::string_view kWindowSetContentSizeMember = "setContentSize";
static_assert(kWindowSetContentSizeMember.size() == 14);
inline constexpr std::string_view kWindowGetContentSizeMember = "getContentSize";
static_assert(kWindowGetContentSizeMember.size() == 14);
inline constexpr std::string_view kWindowSetMinimumSizeMember = "setMinimumSize";
static_assert(kWindowSetMinimumSizeMember.size() == 14);
inline constexpr std::string_view kWindowGetMinimumSizeMember = "getMinimumSize";
static_assert(kWindowGetMinimumSizeMember.size() == 14);
inline constexpr std::string_view kWindowSetMaximumSizeMember = "setMaximumSize";
static_assert(kWindowSetMaximumSizeMember.size() == 14);
inline constexpr std::string_view kWindowGetMaximumSizeMember = "getMaximumSize";
static_assert(kWindowGetMaximumSizeMember.size() == 14);
// Has no reading counterpart in the table.
inline constexpr std::string_view kWindowSetSheetOffsetMember = "setSheetOffset";
static_assert(kWindowSetSheetOffsetMember.size() == 14);
// Its failure text is kMoveAboveError in top_level_window_method_names.h, which speaks of a media
// source id and not of a window object.
inline constexpr std::string_view kWindowMoveAboveMember = "moveAbove";
static_assert(kWindowMoveAboveMember.size() == 9);
inline constexpr std::string_view kWindowMoveTopMember = "moveTop";
static_assert(kWindowMoveTopMember.size() == 7);
// Starts a run of seven set and is pairs that ends with isAlwaysOnTop, at positions 37 to 50.
// Setters take the odd positions and queries the even ones, so a pair added inside the run moves
// every later row by two.
inline constexpr std::string_view kWindowSetResizableMember = "setResizable";
static_assert(kWindowSetResizableMember.size() == 12);
inline constexpr std::string_view kWindowIsResizableMember = "isResizable";
static_assert(kWindowIsResizableMember.size() == 11);
inline constexpr std::string_view kWindowSetMovableMember = "setMovable";
static_assert(kWindowSetMovableMember.size() == 10);
inline constexpr std::string_view kWindowIsMovableMember = "isMovable";
static_assert(kWindowIsMovableMember.size() == 9);
inline constexpr std::string_view kWindowSetMinimizableMember = "setMinimizable";
static_assert(kWindowSetMinimizableMember.size() == 14);
inline constexpr std::string_view kWindowIsMinimizableMember = "isMinimizable";
static_assert(kWindowIsMinimizableMember.size() == 13);
inline constexpr std::string_view kWindowSetMaximizableMember = "setMaximizable";
static_assert(kWindowSetMaximizableMember.size() == 14);
inline constexpr std::string_view kWindowIsMaximizableMember = "isMaximizable";
static_assert(kWindowIsMaximizableMember.size() == 13);
// Concerns the ability and not the state: setFullScreenable is at position 45, while the state
// itself is changed by setFullScreen at position 18.
inline constexpr std::string_view kWindowSetFullScreenableMember = "setFullScreenable";
static_assert(kWindowSetFullScreenableMember.size() == 17);
inline constexpr std::string_view kWindowIsFullScreenableMember = "isFullScreenable";
static_assert(kWindowIsFullScreenableMember.size() == 16);
inline constexpr std::string_view kWindowSetClosableMember = "setClosable";
static_assert(kWindowSetClosableMember.size() == 11);
inline constexpr std::string_view kWindowIsClosableMember = "isClosable";
static_assert(kWindowIsClosableMember.size() == 10);
// Last pair of the run. The always-on-top-changed event has its own literal, so a rename here
// leaves the event as it was.
inline constexpr std::string_view kWindowSetAlwaysOnTopMember = "setAlwaysOnTop";
static_assert(kWindowSetAlwaysOnTopMember.size() == 14);
inline constexpr std::string_view kWindowIsAlwaysOnTopMember = "isAlwaysOnTop";
static_assert(kWindowIsAlwaysOnTopMember.size() == 13);
inline constexpr std::string_view kWindowCenterMember = "center";
static_assert(kWindowCenterMember.size() == 6);
inline constexpr std::string_view kWindowSetPositionMember = "setPosition";
static_assert(kWindowSetPositionMember.size() == 11);
inline constexpr std::string_view kWindowGetPositionMember = "getPosition";
static_assert(kWindowGetPositionMember.size() == 11);
inline constexpr std::string_view kWindowSetTitleMember = "setTitle";
static_assert(kWindowSetTitleMember.size() == 8);
inline constexpr std::string_view kWindowGetTitleMember = "getTitle";
static_assert(kWindowGetTitleMember.size() == 8);
// Named as a noun because script reads and assigns it like a field. One text serves both
// directions, and its row has the kind kProperty, which BuildPrototype requires for position 56.
inline constexpr std::string_view kWindowAccessibleTitleMember = "accessibleTitle";
static_assert(kWindowAccessibleTitleMember.size() == 15);
// An action with no query beside it; setSkipTaskbar, the next member, has none either.
inline constexpr std::string_view kWindowFlashFrameMember = "flashFrame";
static_assert(kWindowFlashFrameMember.size() == 10);
inline constexpr std::string_view kWindowSetSkipTaskbarMember = "setSkipTaskbar";
static_assert(kWindowSetSkipTaskbarMember.size() == 14);
// The pair is bound next to the kiosk pair, at positions 59 to 62, well away from the ordinary
// full-screen members.
inline constexpr std::string_view kWindowSetSimpleFullScreenMember = "setSimpleFullScreen";
static_assert(kWindowSetSimpleFullScreenMember.size() == 19);
inline constexpr std::string_view kWindowIsSimpleFullScreenMember = "isSimpleFullScreen";
static_assert(kWindowIsSimpleFullScreenMember.size() == 18);
inline constexpr std::string_view kWindowSetKioskMember = "setKiosk";
static_assert(kWindowSetKioskMember.size() == 8);
inline constexpr std::string_view kWindowIsKioskMember = "isKiosk";
static_assert(kWindowIsKioskMember.size() == 7);
// A query alone, since the table offers no way to set this state.
inline constexpr std::string_view kWindowIsTabletModeMember = "isTabletMode";
static_assert(kWindowIsTabletModeMember.size() == 12);
// The same text as the view object's member.
inline constexpr std::string_view kWindowSetBackgroundColorMember = kSetBackgroundColorMember;
// The setter's text is borrowed from the view's header, while the getter below has a literal of
// its own. A rename in that header would change the setter and leave getBackgroundColor behind,
// and this check notices it if the length changes.
static_assert(kWindowSetBackgroundColorMember.size() == 18);
inline constexpr std::string_view kWindowGetBackgroundColorMember = "getBackgroundColor";
static_assert(kWindowGetBackgroundColorMember.size() == 18);
inline constexpr std::string_view kWindowSetHasShadowMember = "setHasShadow";
static_assert(kWindowSetHasShadowMember.size() == 12);
// Breaks the usual pattern of putting "is" before the query, so the pair is setHasShadow and
// hasShadow.
inline constexpr std::string_view kWindowHasShadowMember = "hasShadow";
static_assert(kWindowHasShadowMember.size() == 9);
inline constexpr std::string_view kWindowSetOpacityMember = "setOpacity";
static_assert(kWindowSetOpacityMember.size() == 10);
inline constexpr std::string_view kWindowGetOpacityMember = "getOpacity";
static_assert(kWindowGetOpacityMember.size() == 10);
// Write-only from the script's side: there is no getShape row.
inline constexpr std::string_view kWindowSetShapeMember = "setShape";
static_assert(kWindowSetShapeMember.size() == 8);
inline constexpr std::string_view kWindowSetRepresentedFilenameMember = "setRepresentedFilename";
static_assert(kWindowSetRepresentedFilenameMember.size() == 22);
inline constexpr std::string_view kWindowGetRepresentedFilenameMember = "getRepresentedFilename";
static_assert(kWindowGetRepresentedFilenameMember.size() == 22);
// The query is isDocumentEdited, with "is" in place of "set". The filename pair just above uses
// "get", because it returns a text and not a yes or no.
inline constexpr std::string_view kWindowSetDocumentEditedMember = "setDocumentEdited";
static_assert(kWindowSetDocumentEditedMember.size() == 17);
inline constexpr std::string_view kWindowIsDocumentEditedMember = "isDocumentEdited";
static_assert(kWindowIsDocumentEditedMember.size() == 16);
// The dictionary key for still passing on mouse moves is kForwardOptionKey in the method names
// header.
inline constexpr std::string_view kWindowSetIgnoreMouseEventsMember = "setIgnoreMouseEvents";
static_assert(kWindowSetIgnoreMouseEventsMember.size() == 20);
inline constexpr std::string_view kWindowSetContentProtectionMember = "setContentProtection";
static_assert(kWindowSetContentProtectionMember.size() == 20);
inline constexpr std::string_view kWindowSetFocusableMember = "setFocusable";
static_assert(kWindowSetFocusableMember.size() == 12);
inline constexpr std::string_view kWindowIsFocusableMember = "isFocusable";
static_assert(kWindowIsFocusableMember.size() == 11);
// Concerns a single window, while setApplicationMenu concerns the shared one. A value that is
// neither a menu nor null is answered with kInvalidMenuError.
inline constexpr std::string_view kWindowSetMenuMember = "setMenu";
static_assert(kWindowSetMenuMember.size() == 7);
// A separate row from setMenu, with its own C++ function at position 80.
inline constexpr std::string_view kWindowRemoveMenuMember = "removeMenu";
static_assert(kWindowRemoveMenuMember.size() == 10);
// Its two error texts are in the method names header: one for a modal window, one for a value that
// is no window or would close a cycle of owners. The reading member getParentWindow is bound much
// later, at position 102.
inline constexpr std::string_view kWindowSetParentWindowMember = "setParentWindow";
static_assert(kWindowSetParentWindowMember.size() == 15);
inline constexpr std::string_view kWindowGetMediaSourceIdMember = "getMediaSourceId";
static_assert(kWindowGetMediaSourceIdMember.size() == 16);
inline constexpr std::string_view kWindowGetNativeWindowHandleMember = "getNativeWindowHandle";
static_assert(kWindowGetNativeWindowHandleMember.size() == 21);
// Reads its mode from a dictionary, and the accepted mode texts are compared exactly. Those texts
// are in the method names header, so a new mode is added there and not here.
inline constexpr std::string_view kWindowSetProgressBarMember = "setProgressBar";
static_assert(kWindowSetProgressBarMember.size() == 14);
inline constexpr std::string_view kWindowSetOverlayIconMember = "setOverlayIcon";
static_assert(kWindowSetOverlayIconMember.size() == 14);
// At 25 characters this is the longest member name in the table. The two keys of its options
// dictionary are in the method names header.
inline constexpr std::string_view kWindowSetVisibleOnAllWorkspacesMember = "setVisibleOnAllWorkspaces";
static_assert(kWindowSetVisibleOnAllWorkspacesMember.size() == 25);
inline constexpr std::string_view kWindowIsVisibleOnAllWorkspacesMember = "isVisibleOnAllWorkspaces";
static_assert(kWindowIsVisibleOnAllWorkspacesMember.size() == 24);
// Starts a run of five setters without queries, at positions 88 to 92.
inline constexpr std::string_view kWindowSetVibrancyMember = "setVibrancy";
static_assert(kWindowSetVibrancyMember.size() == 11);
inline constexpr std::string_view kWindowSetBackgroundMaterialMember = "setBackgroundMaterial";
static_assert(kWindowSetBackgroundMaterialMember.size() == 21);
inline constexpr std::string_view kWindowSetTouchBarLayoutMember = "setTouchBarLayout";
static_assert(kWindowSetTouchBarLayoutMember.size() == 17);
inline constexpr std::string_view kWindowSetTabbingIdentifierMember = "setTabbingIdentifier";
static_assert(kWindowSetTabbingIdentifierMember.size() == 20);
inline constexpr std::string_view kWindowSetTouchBarEscapeEntryMember = "setTouchBarEscapeEntry";
static_assert(kWindowSetTouchBarEscapeEntryMember.size() == 22);
// The query is not the setter's name with another prefix: setAutoHideMenuBar goes with
// isMenuBarAutoHide, and setMenuBarVisibility with isMenuBarVisible. Look both up here and do not
// derive one from the other.
inline constexpr std::string_view kWindowSetAutoHideMenuBarMember = "setAutoHideMenuBar";
static_assert(kWindowSetAutoHideMenuBarMember.size() == 18);
inline constexpr std::string_view kWindowIsMenuBarAutoHideMember = "isMenuBarAutoHide";
static_assert(kWindowIsMenuBarAutoHideMember.size() == 17);
inline constexpr std::string_view kWindowSetMenuBarVisibilityMember = "setMenuBarVisibility";
static_assert(kWindowSetMenuBarVisibilityMember.size() == 20);
inline constexpr std::string_view kWindowIsMenuBarVisibleMember = "isMenuBarVisible";
static_assert(kWindowIsMenuBarVisibleMember.size() == 16);
inline constexpr std::string_view kWindowSetAspectRatioMember = "setAspectRatio";
static_assert(kWindowSetAspectRatioMember.size() == 14);
// Opening and closing a preview are two methods, at positions 98 and 99, and the table has no
// query for whether one is open.
inline constexpr std::string_view kWindowPreviewFileMember = "previewFile";
static_assert(kWindowPreviewFileMember.size() == 11);
inline constexpr std::string_view kWindowCloseFilePreviewMember = "closeFilePreview";
static_assert(kWindowCloseFilePreviewMember.size() == 16);
// The method form of reading the content view. Its function is bound a second time as the getter
// of the next member.
inline constexpr std::string_view kWindowGetContentViewMember = "getContentView";
static_assert(kWindowGetContentViewMember.size() == 14);
// The property form of the same state, so script may use contentView or the get and set methods
// with the same effect. Renaming it does not rename the methods, which have their own constants.
inline constexpr std::string_view kWindowContentViewMember = "contentView";
static_assert(kWindowContentViewMember.size() == 11);
inline constexpr std::string_view kWindowGetParentWindowMember = "getParentWindow";
static_assert(kWindowGetParentWindowMember.size() == 15);
// Goes with getParentWindow: one looks up the chain of owners and the other down.
inline constexpr std::string_view kWindowGetChildWindowsMember = "getChildWindows";
static_assert(kWindowGetChildWindowsMember.size() == 15);
// There is no setter. A modal window also refuses a new parent, which is the case
// kModalParentError describes.
inline constexpr std::string_view kWindowIsModalMember = "isModal";
static_assert(kWindowIsModalMember.size() == 7);
// The keys read from each button object, icon, click, tooltip and flags, are in the method names
// header.
inline constexpr std::string_view kWindowSetThumbarButtonsMember = "setThumbarButtons";
static_assert(kWindowSetThumbarButtonsMember.size() == 17);
inline constexpr std::string_view kWindowSetIconMember = "setIcon";
static_assert(kWindowSetIconMember.size() == 7);
// First of four members for message hooks at positions 107 to 110: add a hook, ask about one,
// remove one, remove all.
inline constexpr std::string_view kWindowHookWindowMessageMember = "hookWindowMessage";
static_assert(kWindowHookWindowMessageMember.size() == 17);
inline constexpr std::string_view kWindowIsWindowMessageHookedMember = "isWindowMessageHooked";
static_assert(kWindowIsWindowMessageHookedMember.size() == 21);
inline constexpr std::string_view kWindowUnhookWindowMessageMember = "unhookWindowMessage";
static_assert(kWindowUnhookWindowMessageMember.size() == 19);
inline constexpr std::string_view kWindowUnhookAllWindowMessagesMember = "unhookAllWindowMessages";
static_assert(kWindowUnhookAllWindowMessagesMember.size() == 23);
inline constexpr std::string_view kWindowSetThumbnailClipMember = "setThumbnailClip";
static_assert(kWindowSetThumbnailClipMember.size() == 16);
inline constexpr std::string_view kWindowSetThumbnailToolTipMember = "setThumbnailToolTip";
static_assert(kWindowSetThumbnailToolTipMember.size() == 19);
// The keys of its dictionary, from appId to relaunchDisplayName, are in the method names header.
inline constexpr std::string_view kWindowSetAppDetailsMember = "setAppDetails";
static_assert(kWindowSetAppDetailsMember.size() == 13);
// Has three error texts in the method names header: the overlay is not enabled, its colour cannot
// be parsed, or its symbol colour cannot be parsed.
inline constexpr std::string_view kWindowSetTitleBarOverlayMember = "setTitleBarOverlay";
static_assert(kWindowSetTitleBarOverlayMember.size() == 18);
// The same text as the page's id and the display record's id key.
inline constexpr std::string_view kWindowIdMember = kIdKey;
// The text comes from another header and is shared with other objects. A longer or shorter key
// there stops the build here before the window's id property changes its name unnoticed.
static_assert(kWindowIdMember.size() == 2);

// Says how a row may be bound. BuildPrototype has one helper for each kind, and each helper passes
// its own kind to be compared with the row. A new kind therefore needs a new helper there as well.
enum class TopLevelWindowMemberKind { kMethod, kProperty, kReadOnlyProperty };

// One row of the table: the text script uses and the way it is bound. The C++ function is not part
// of the row; BuildPrototype supplies it at the matching position.
struct TopLevelWindowMember {
  // A view and not a copy. It points at a string literal, which lives as long as the program, so a
  // row must not be built from a temporary string.
  std::string_view name;
  // Must agree with the helper used for the row's position, or the process stops when the
  // prototype is built.
  TopLevelWindowMemberKind kind;
};

// The prototype's members in the order they are bound; position N is
// element N - 1.
inline constexpr TopLevelWindowMember kTopLevelWindowMembers[] = {
    {kWindowSetContentViewMember, TopLevelWindowMemberKind::kMethod},  // 1
    {kWindowCloseMember, TopLevelWindowMemberKind::kMethod},  // 2
    {kWindowFocusMember, TopLevelWindowMemberKind::kMethod},  // 3
    {kWindowBlurMember, TopLevelWindowMemberKind::kMethod},  // 4
    {kWindowIsFocusedMember, TopLevelWindowMemberKind::kMethod},  // 5
    {kWindowShowMember, TopLevelWindowMemberKind::kMethod},  // 6
    {kWindowShowInactiveMember, TopLevelWindowMemberKind::kMethod},  // 7
    {kWindowHideMember, TopLevelWindowMemberKind::kMethod},  // 8
    {kWindowIsVisibleMember, TopLevelWindowMemberKind::kMethod},  // 9
    {kWindowIsEnabledMember, TopLevelWindowMemberKind::kMethod},  // 10
    {kWindowSetEnabledMember, TopLevelWindowMemberKind::kMethod},  // 11
    {kWindowMaximizeMember, TopLevelWindowMemberKind::kMethod},  // 12
    {kWindowUnmaximizeMember, TopLevelWindowMemberKind::kMethod},  // 13
    {kWindowIsMaximizedMember, TopLevelWindowMemberKind::kMethod},  // 14
    {kWindowMinimizeMember, TopLevelWindowMemberKind::kMethod},  // 15
    {kWindowRestoreMember, TopLevelWindowMemberKind::kMethod},  // 16
    {kWindowIsMinimizedMember, TopLevelWindowMemberKind::kMethod},  // 17
    {kWindowSetFullScreenMember, TopLevelWindowMemberKind::kMethod},  // 18
    {kWindowIsFullScreenMember, TopLevelWindowMemberKind::kMethod},  // 19
    {kWindowSetBoundsMember, TopLevelWindowMemberKind::kMethod},  // 20
    {kWindowGetBoundsMember, TopLevelWindowMemberKind::kMethod},  // 21
    {kWindowIsNormalMember, TopLevelWindowMemberKind::kMethod},  // 22
    {kWindowGetNormalBoundsMember, TopLevelWindowMemberKind::kMethod},  // 23
    {kWindowSetSizeMember, TopLevelWindowMemberKind::kMethod},  // 24
    {kWindowGetSizeMember, TopLevelWindowMemberKind::kMethod},  // 25
    {kWindowSetContentBoundsMember, TopLevelWindowMemberKind::kMethod},  // 26
    {kWindowGetContentBoundsMember, TopLevelWindowMemberKind::kMethod},  // 27
    {kWindowSetContentSizeMember, TopLevelWindowMemberKind::kMethod},  // 28
    {kWindowGetContentSizeMember, TopLevelWindowMemberKind::kMethod},  // 29
    {kWindowSetMinimumSizeMember, TopLevelWindowMemberKind::kMethod},  // 30
    {kWindowGetMinimumSizeMember, TopLevelWindowMemberKind::kMethod},  // 31
    {kWindowSetMaximumSizeMember, TopLevelWindowMemberKind::kMethod},  // 32
    {kWindowGetMaximumSizeMember, TopLevelWindowMemberKind::kMethod},  // 33
    {kWindowSetSheetOffsetMember, TopLevelWindowMemberKind::kMethod},  // 34
    {kWindowMoveAboveMember, TopLevelWindowMemberKind::kMethod},  // 35
    {kWindowMoveTopMember, TopLevelWindowMemberKind::kMethod},  // 36
    {kWindowSetResizableMember, TopLevelWindowMemberKind::kMethod},  // 37
    {kWindowIsResizableMember, TopLevelWindowMemberKind::kMethod},  // 38
    {kWindowSetMovableMember, TopLevelWindowMemberKind::kMethod},  // 39
    {kWindowIsMovableMember, TopLevelWindowMemberKind::kMethod},  // 40
    {kWindowSetMinimizableMember, TopLevelWindowMemberKind::kMethod},  // 41
    {kWindowIsMinimizableMember, TopLevelWindowMemberKind::kMethod},  // 42
    {kWindowSetMaximizableMember, TopLevelWindowMemberKind::kMethod},  // 43
    {kWindowIsMaximizableMember, TopLevelWindowMemberKind::kMethod},  // 44
    {kWindowSetFullScreenableMember, TopLevelWindowMemberKind::kMethod},  // 45
    {kWindowIsFullScreenableMember, TopLevelWindowMemberKind::kMethod},  // 46
    {kWindowSetClosableMember, TopLevelWindowMemberKind::kMethod},  // 47
    {kWindowIsClosableMember, TopLevelWindowMemberKind::kMethod},  // 48
    {kWindowSetAlwaysOnTopMember, TopLevelWindowMemberKind::kMethod},  // 49
    {kWindowIsAlwaysOnTopMember, TopLevelWindowMemberKind::kMethod},  // 50
    {kWindowCenterMember, TopLevelWindowMemberKind::kMethod},  // 51
    {kWindowSetPositionMember, TopLevelWindowMemberKind::kMethod},  // 52
    {kWindowGetPositionMember, TopLevelWindowMemberKind::kMethod},  // 53
    {kWindowSetTitleMember, TopLevelWindowMemberKind::kMethod},  // 54
    {kWindowGetTitleMember, TopLevelWindowMemberKind::kMethod},  // 55
    {kWindowAccessibleTitleMember, TopLevelWindowMemberKind::kProperty},  // 56
    {kWindowFlashFrameMember, TopLevelWindowMemberKind::kMethod},  // 57
    {kWindowSetSkipTaskbarMember, TopLevelWindowMemberKind::kMethod},  // 58
    {kWindowSetSimpleFullScreenMember, TopLevelWindowMemberKind::kMethod},  // 59
    {kWindowIsSimpleFullScreenMember, TopLevelWindowMemberKind::kMethod},  // 60
    {kWindowSetKioskMember, TopLevelWindowMemberKind::kMethod},  // 61
    {kWindowIsKioskMember, TopLevelWindowMemberKind::kMethod},  // 62
    {kWindowIsTabletModeMember, TopLevelWindowMemberKind::kMethod},  // 63
    {kWindowSetBackgroundColorMember, TopLevelWindowMemberKind::kMethod},  // 64
    {kWindowGetBackgroundColorMember, TopLevelWindowMemberKind::kMethod},  // 65
    {kWindowSetHasShadowMember, TopLevelWindowMemberKind::kMethod},  // 66
    {kWindowHasShadowMember, TopLevelWindowMemberKind::kMethod},  // 67
    {kWindowSetOpacityMember, TopLevelWindowMemberKind::kMethod},  // 68
    {kWindowGetOpacityMember, TopLevelWindowMemberKind::kMethod},  // 69
    {kWindowSetShapeMember, TopLevelWindowMemberKind::kMethod},  // 70
    {kWindowSetRepresentedFilenameMember, TopLevelWindowMemberKind::kMethod},  // 71
    {kWindowGetRepresentedFilenameMember, TopLevelWindowMemberKind::kMethod},  // 72
    {kWindowSetDocumentEditedMember, TopLevelWindowMemberKind::kMethod},  // 73
    {kWindowIsDocumentEditedMember, TopLevelWindowMemberKind::kMethod},  // 74
    {kWindowSetIgnoreMouseEventsMember, TopLevelWindowMemberKind::kMethod},  // 75
    {kWindowSetContentProtectionMember, TopLevelWindowMemberKind::kMethod},  // 76
    {kWindowSetFocusableMember, TopLevelWindowMemberKind::kMethod},  // 77
    {kWindowIsFocusableMember, TopLevelWindowMemberKind::kMethod},  // 78
    {kWindowSetMenuMember, TopLevelWindowMemberKind::kMethod},  // 79
    {kWindowRemoveMenuMember, TopLevelWindowMemberKind::kMethod},  // 80
    {kWindowSetParentWindowMember, TopLevelWindowMemberKind::kMethod},  // 81
    {kWindowGetMediaSourceIdMember, TopLevelWindowMemberKind::kMethod},  // 82
    {kWindowGetNativeWindowHandleMember, TopLevelWindowMemberKind::kMethod},  // 83
    {kWindowSetProgressBarMember, TopLevelWindowMemberKind::kMethod},  // 84
    {kWindowSetOverlayIconMember, TopLevelWindowMemberKind::kMethod},  // 85
    {kWindowSetVisibleOnAllWorkspacesMember, TopLevelWindowMemberKind::kMethod},  // 86
    {kWindowIsVisibleOnAllWorkspacesMember, TopLevelWindowMemberKind::kMethod},  // 87
    {kWindowSetVibrancyMember, TopLevelWindowMemberKind::kMethod},  // 88
    {kWindowSetBackgroundMaterialMember, TopLevelWindowMemberKind::kMethod},  // 89
    {kWindowSetTouchBarLayoutMember, TopLevelWindowMemberKind::kMethod},  // 90
    {kWindowSetTabbingIdentifierMember, TopLevelWindowMemberKind::kMethod},  // 91
    {kWindowSetTouchBarEscapeEntryMember, TopLevelWindowMemberKind::kMethod},  // 92
    {kWindowSetAutoHideMenuBarMember, TopLevelWindowMemberKind::kMethod},  // 93
    {kWindowIsMenuBarAutoHideMember, TopLevelWindowMemberKind::kMethod},  // 94
    {kWindowSetMenuBarVisibilityMember, TopLevelWindowMemberKind::kMethod},  // 95
    {kWindowIsMenuBarVisibleMember, TopLevelWindowMemberKind::kMethod},  // 96
    {kWindowSetAspectRatioMember, TopLevelWindowMemberKind::kMethod},  // 97
    {kWindowPreviewFileMember, TopLevelWindowMemberKind::kMethod},  // 98
    {kWindowCloseFilePreviewMember, TopLevelWindowMemberKind::kMethod},  // 99
    {kWindowGetContentViewMember, TopLevelWindowMemberKind::kMethod},  // 100
    {kWindowContentViewMember, TopLevelWindowMemberKind::kProperty},  // 101
    {kWindowGetParentWindowMember, TopLevelWindowMemberKind::kMethod},  // 102
    {kWindowGetChildWindowsMember, TopLevelWindowMemberKind::kMethod},  // 103
    {kWindowIsModalMember, TopLevelWindowMemberKind::kMethod},  // 104
    {kWindowSetThumbarButtonsMember, TopLevelWindowMemberKind::kMethod},  // 105
    {kWindowSetIconMember, TopLevelWindowMemberKind::kMethod},  // 106
    {kWindowHookWindowMessageMember, TopLevelWindowMemberKind::kMethod},  // 107
    {kWindowIsWindowMessageHookedMember, TopLevelWindowMemberKind::kMethod},  // 108
    {kWindowUnhookWindowMessageMember, TopLevelWindowMemberKind::kMethod},  // 109
    {kWindowUnhookAllWindowMessagesMember, TopLevelWindowMemberKind::kMethod},  // 110
    {kWindowSetThumbnailClipMember, TopLevelWindowMemberKind::kMethod},  // 111
    {kWindowSetThumbnailToolTipMember, TopLevelWindowMemberKind::kMethod},  // 112
    {kWindowSetAppDetailsMember, TopLevelWindowMemberKind::kMethod},  // 113
    {kWindowSetTitleBarOverlayMember, TopLevelWindowMemberKind::kMethod},  // 114
    {kWindowIdMember, TopLevelWindowMemberKind::kReadOnlyProperty},  // 115
};
// Catches a row added or removed without updating the count. It does not see whether
// BuildPrototype binds the row: a 116th row with the count raised to 116 would compile, but script
// would lack the member until a call for position 116 is added.
static_assert(std::size(kTopLevelWindowMembers) == 115);

// ---- Events -----------------------------------------------------------------

// Asked before the window closes; preventable. The same text as the close
// member.
inline constexpr std::string_view kWindowCloseEvent = kWindowCloseMember;
// Checks the same text as the member's own check, since the event is an alias of it.
static_assert(kWindowCloseEvent.size() == 5);
// One letter longer than the close event, and a different moment: close is asked beforehand and
// can be prevented, while this one has no such note. A listener on the wrong text would fail
// silently, as the emitter accepts any name.
inline constexpr std::string_view kWindowClosedEvent = "closed";
static_assert(kWindowClosedEvent.size() == 6);
inline constexpr std::string_view kWindowSessionEndEvent = "session-end";
static_assert(kWindowSessionEndEvent.size() == 11);
// This event and the seven after it reuse member texts. Their lengths are already checked at the
// members, so there are no further checks here.
inline constexpr std::string_view kWindowBlurEvent = kWindowBlurMember;
inline constexpr std::string_view kWindowFocusEvent = kWindowFocusMember;
inline constexpr std::string_view kWindowShowEvent = kWindowShowMember;
inline constexpr std::string_view kWindowHideEvent = kWindowHideMember;
// Follows the maximize method. Like the other aliases it needs its own literal if the method is
// ever renamed while the event has to stay the same for existing listeners.
inline constexpr std::string_view kWindowMaximizeEvent = kWindowMaximizeMember;
inline constexpr std::string_view kWindowUnmaximizeEvent = kWindowUnmaximizeMember;
inline constexpr std::string_view kWindowMinimizeEvent = kWindowMinimizeMember;
inline constexpr std::string_view kWindowRestoreEvent = kWindowRestoreMember;
// Before a user resize step applies its bounds; preventable.
inline constexpr std::string_view kWindowWillResizeEvent = "will-resize";
static_assert(kWindowWillResizeEvent.size() == 11);
// Three resize texts stand close together: will-resize, resize and resized. The first can be
// prevented, as it comes before the bounds are applied.
inline constexpr std::string_view kWindowResizeEvent = "resize";
static_assert(kWindowResizeEvent.size() == 6);
inline constexpr std::string_view kWindowResizedEvent = "resized";
static_assert(kWindowResizedEvent.size() == 7);
// Before a user move step applies its bounds; preventable.
inline constexpr std::string_view kWindowWillMoveEvent = "will-move";
static_assert(kWindowWillMoveEvent.size() == 9);
// The move events mirror the resize ones with will-move, move and moved. The names differ by a
// prefix or one letter, so use the constants and do not retype the texts.
inline constexpr std::string_view kWindowMoveEvent = "move";
static_assert(kWindowMoveEvent.size() == 4);
inline constexpr std::string_view kWindowMovedEvent = "moved";
static_assert(kWindowMovedEvent.size() == 5);
// Concerns the window's own full screen. A page's full screen is reported under the html texts
// below, so a listener interested in both needs both pairs.
inline constexpr std::string_view kWindowEnterFullScreenEvent = "enter-full-screen";
static_assert(kWindowEnterFullScreenEvent.size() == 17);
inline constexpr std::string_view kWindowLeaveFullScreenEvent = "leave-full-screen";
static_assert(kWindowLeaveFullScreenEvent.size() == 17);
// A page of the window entered or left its own full screen; the page
// object's events for the same changes are the same texts.
inline constexpr std::string_view kEnterHtmlFullScreenEvent = "enter-html-full-screen";
static_assert(kEnterHtmlFullScreenEvent.size() == 22);
inline constexpr std::string_view kLeaveHtmlFullScreenEvent = "leave-html-full-screen";
static_assert(kLeaveHtmlFullScreenEvent.size() == 22);
// A literal of its own, not built from the setAlwaysOnTop or isAlwaysOnTop texts.
inline constexpr std::string_view kWindowAlwaysOnTopChangedEvent = "always-on-top-changed";
static_assert(kWindowAlwaysOnTopChangedEvent.size() == 21);
// Preventable: the system menu is not shown.
inline constexpr std::string_view kWindowSystemContextMenuEvent = "system-context-menu";
static_assert(kWindowSystemContextMenuEvent.size() == 19);
inline constexpr std::string_view kWindowAppCommandEvent = "app-command";
static_assert(kWindowAppCommandEvent.size() == 11);

// The one key of the will-resize event's details object.
inline constexpr std::string_view kResizeEdgeKey = "edge";
// A key inside the event's details object and not an event name, although it stands in this
// section.
static_assert(kResizeEdgeKey.size() == 4);

// ---- Options the window object reads itself -----------------------------------

// A window object: the new window's parent.
inline constexpr std::string_view kParentOption = "parent";
// An option given when the window is made. Changing the parent later goes through setParentWindow,
// which has its own error texts.
static_assert(kParentOption.size() == 6);
// An image, or a path to one.
inline constexpr std::string_view kIconOption = "icon";
// The same text as kThumbnailButtonIconKey in the method names header, but a separate constant, as
// that key belongs to a toolbar button. Changing one does not change the other.
static_assert(kIconOption.size() == 4);
// The constant is declared in an included header and used from there. The check sits here because
// the window object reads the option too, so a change of length there stops this build.
static_assert(kFrameOption.size() == 5);
// The page preferences, whose offscreen flag makes a window without a
// frame; the page object reads the same keys.
inline constexpr std::string_view kWebPreferencesOption = "webPreferences";
// Not a top-level option: it is a flag inside the webPreferences object. Both keys are shared with
// the page object, so a new spelling has to be made for both readers.
inline constexpr std::string_view kOffscreenOption = "offscreen";

}  // namespace brivanel
