// Fixed texts of the test hooks of a page's policies, drags and plugin
// notices: state no page can see, and the drag driver.
#pragma once

#include <string_view>

namespace brivanel {

// pageRowState(page) -> {windowThrottling, rendererPrefsSyncs,
// webPrefsChanges, widgetShows, widgetShowing, imageAnimationPolicy}: the
// owner window's throttling (null without one), how often the renderer
// preferences were sent again and the web preferences changed, the main
// widget view's shows and whether it shows, and the preferences' animation
// policy number (null without preferences); null without a platform page.
inline constexpr std::string_view kPageRowStateHook = "pageRowState";
inline constexpr std::string_view kWindowThrottlingKey = "windowThrottling";
inline constexpr std::string_view kRendererPrefsSyncsKey = "rendererPrefsSyncs";
inline constexpr std::string_view kWebPrefsChangesKey = "webPrefsChanges";
inline constexpr std::string_view kWidgetShowsKey = "widgetShows";
inline constexpr std::string_view kWidgetShowingKey = "widgetShowing";
inline constexpr std::string_view kImageAnimationPolicyKey = "imageAnimationPolicy";
// queueDragAnswer(operation): the next drag ends with a drop of that
// operation (0: a cancel).
inline constexpr std::string_view kQueueDragAnswerHook = "queueDragAnswer";
// recordedDrags() -> [{files, iconWidth, iconHeight, operations, result,
// nestedLoopRan}]: every drag so far.
inline constexpr std::string_view kRecordedDragsHook = "recordedDrags";
inline constexpr std::string_view kDragFilesRecordKey = "files";
inline constexpr std::string_view kDragIconWidthKey = "iconWidth";
inline constexpr std::string_view kDragIconHeightKey = "iconHeight";
inline constexpr std::string_view kDragOperationsKey = "operations";
inline constexpr std::string_view kDragResultKey = "result";
inline constexpr std::string_view kDragNestedLoopKey = "nestedLoopRan";
// notifyPluginCrashed(page, path, pid): the page hears that the plugin at
// that path crashed.
inline constexpr std::string_view kNotifyPluginCrashedHook = "notifyPluginCrashed";

}  // namespace brivanel
