// Non-client hit-test codes, with the Windows numbers, and the frame
// hit-test helper that finds the resize border or corner under a point.
#pragma once

#include <cstdint>

#include "platform/ui/geometry.h"

namespace platform::views {

inline constexpr int32_t HTERROR = -2;
inline constexpr int32_t HTTRANSPARENT = -1;
inline constexpr int32_t HTNOWHERE = 0;
inline constexpr int32_t HTCLIENT = 1;
inline constexpr int32_t HTCAPTION = 2;
inline constexpr int32_t HTSYSMENU = 3;
inline constexpr int32_t HTGROWBOX = 4;
inline constexpr int32_t HTMENU = 5;
inline constexpr int32_t HTHSCROLL = 6;
inline constexpr int32_t HTVSCROLL = 7;
inline constexpr int32_t HTMINBUTTON = 8;
inline constexpr int32_t HTMAXBUTTON = 9;
inline constexpr int32_t HTLEFT = 10;
inline constexpr int32_t HTRIGHT = 11;
inline constexpr int32_t HTTOP = 12;
inline constexpr int32_t HTTOPLEFT = 13;
inline constexpr int32_t HTTOPRIGHT = 14;
inline constexpr int32_t HTBOTTOM = 15;
inline constexpr int32_t HTBOTTOMLEFT = 16;
inline constexpr int32_t HTBOTTOMRIGHT = 17;
inline constexpr int32_t HTBORDER = 18;
inline constexpr int32_t HTCLOSE = 20;

// The code for `point` (in the frame's coordinates) within a frame of
// `size`: a border code when the point lies in the band of `insets`, a
// corner code when it also lies within `corner_width` of a side edge (or,
// on the side edges, within `top_corner_height` of the top or
// `corner_width` of the bottom); HTNOWHERE outside the band or when
// resizing is not allowed, also for points outside the frame.
int32_t GetHTComponentForFrame(const ui::Point& point, const ui::Size& size,
                               const ui::Insets& insets, int32_t top_corner_height,
                               int32_t corner_width, bool can_resize);

}  // namespace platform::views
