// Fixed texts of the view that shows a page with its docked DevTools.
#pragma once

#include <string_view>

namespace brivanel {

// The DevTools window's title until its front end names one.
inline constexpr std::u16string_view kDefaultDevToolsTitle = u"Developer Tools";
static_assert(kDefaultDevToolsTitle.size() == 15);
// Shown in place of a page that cannot be shown inside this view.
inline constexpr std::u16string_view kGuestPagePlaceholder = u"This page is shown by its owner";
static_assert(kGuestPagePlaceholder.size() == 31);

}  // namespace brivanel
