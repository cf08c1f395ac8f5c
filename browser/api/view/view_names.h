// Fixed texts of the view script object: its module, class, members, event,
// layout options and layout texts, and its error.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kViewModule = "brivanel_view";
// The constructor's key on the module's exports and in the public API
// object; also the class name.
inline constexpr std::string_view kViewExportKey = "View";
static_assert(kViewExportKey.size() <= 8);
inline constexpr std::string_view kViewClassName = "View";

// Members, in binding order.
inline constexpr std::string_view kAddChildViewMember = "addChildView";
static_assert(kAddChildViewMember.size() == 12);
inline constexpr std::string_view kRemoveChildViewMember = "removeChildView";
static_assert(kRemoveChildViewMember.size() == 15);
inline constexpr std::string_view kChildrenMember = "children";
static_assert(kChildrenMember.size() == 8);
// The same texts as the top-level window's bounds members and the
// background-colour member of windows and page views.
inline constexpr std::string_view kSetBoundsMember = "setBounds";
static_assert(kSetBoundsMember.size() == 9);
inline constexpr std::string_view kGetBoundsMember = "getBounds";
static_assert(kGetBoundsMember.size() == 9);
inline constexpr std::string_view kSetBackgroundColorMember = "setBackgroundColor";
static_assert(kSetBackgroundColorMember.size() == 18);
inline constexpr std::string_view kSetLayoutMember = "setLayout";
static_assert(kSetLayoutMember.size() == 9);
inline constexpr std::string_view kSetVisibleMember = "setVisible";
static_assert(kSetVisibleMember.size() == 10);

// Emitted after the view's bounds changed (position or size), once per
// change, with no arguments after the event.
inline constexpr std::string_view kBoundsChangedEvent = "bounds-changed";
static_assert(kBoundsChangedEvent.size() == 14);

// Adding a view to itself or to one of its own descendants.
inline constexpr std::string_view kViewCycleError = "A view cannot be added into its subtree";
static_assert(kViewCycleError.size() == 39);

// Layout options.
inline constexpr std::string_view kLayoutFunctionKey = "calculateProposedLayout";
static_assert(kLayoutFunctionKey.size() == 23);
inline constexpr std::string_view kOrientationKey = "orientation";
static_assert(kOrientationKey.size() == 11);
inline constexpr std::string_view kMainAxisAlignmentKey = "mainAxisAlignment";
static_assert(kMainAxisAlignmentKey.size() == 17);
inline constexpr std::string_view kCrossAxisAlignmentKey = "crossAxisAlignment";
static_assert(kCrossAxisAlignmentKey.size() == 18);
inline constexpr std::string_view kInteriorMarginKey = "interiorMargin";
static_assert(kInteriorMarginKey.size() == 14);
inline constexpr std::string_view kMinimumCrossAxisSizeKey = "minimumCrossAxisSize";
static_assert(kMinimumCrossAxisSizeKey.size() == 20);
inline constexpr std::string_view kCollapseMarginsKey = "collapseMargins";
static_assert(kCollapseMarginsKey.size() == 15);
inline constexpr std::string_view kIncludeHostInsetsKey = "includeHostInsetsInLayout";
static_assert(kIncludeHostInsetsKey.size() == 25);
inline constexpr std::string_view kIgnoreDefaultMainAxisMarginsKey =
    "ignoreDefaultMainAxisMargins";
static_assert(kIgnoreDefaultMainAxisMarginsKey.size() == 28);
inline constexpr std::string_view kFlexAllocationOrderKey = "flexAllocationOrder";
static_assert(kFlexAllocationOrderKey.size() == 19);

// Layout texts, compared after lower-casing.
inline constexpr std::string_view kHorizontalText = "horizontal";
inline constexpr std::string_view kVerticalText = "vertical";
inline constexpr std::string_view kStartText = "start";
static_assert(kStartText.size() == 5);
inline constexpr std::string_view kCenterText = "center";
static_assert(kCenterText.size() == 6);
inline constexpr std::string_view kEndText = "end";
inline constexpr std::string_view kStretchText = "stretch";
inline constexpr std::string_view kBaselineText = "baseline";
inline constexpr std::string_view kNormalOrderText = "normal";
inline constexpr std::string_view kReverseOrderText = "reverse";

// A layout function's answer: { size: {width, height}, layouts: [
// { view, bounds, visible } ] }. Its argument holds the available width and
// height under the size's own keys, kUnboundedDimension where unbounded.
inline constexpr std::string_view kChildLayoutsKey = "layouts";
static_assert(kChildLayoutsKey.size() == 7);
inline constexpr std::string_view kChildViewKey = "view";
static_assert(kChildViewKey.size() == 4);
inline constexpr std::string_view kChildVisibleKey = "visible";
static_assert(kChildVisibleKey.size() == 7);

}  // namespace brivanel
