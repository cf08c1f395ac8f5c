// What capture sources read from the X server: the top-level windows of
// every program (the window manager's client list, else the root's mapped
// children that carry a name), their titles, their pixels and their
// icons, and areas of the root window for the screens.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

#include "platform/base/strings.h"
#include "platform/x11/x11_backend.h"

namespace platform::x11 {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

// No icon or window is larger than this many pixels a side.
constexpr uint32_t kMaxCaptureSide = 16384;
// _NET_WM_ICON holds a few icons; past this many cardinals it is not read.
constexpr uint32_t kMaxIconCardinals = 4 * 1024 * 1024;

// One channel of a pixel value by its mask, scaled to 8 bits.
uint32_t Channel(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  const uint32_t part = (value >> shift) & mask;
  return mask == 0xff ? part : part * 255 / mask;
}

}  // namespace

std::vector<uint32_t> X11Backend::CardinalProperty(uint32_t xid, uint32_t property,
                                                   uint32_t max_items) {
  std::vector<uint32_t> values;
  if (!connection_ || property == XCB_ATOM_NONE) return values;
  auto reply = Take(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, xid, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                    max_items),
      nullptr));
  if (!reply || reply->format != 32) return values;
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int length = xcb_get_property_value_length(reply.get()) / 4;
  values.assign(data, data + std::max(length, 0));
  return values;
}

std::u16string X11Backend::WindowTitle(uint32_t xid) {
  for (uint32_t property : {atoms_[kNetWmName], uint32_t{XCB_ATOM_WM_NAME}}) {
    if (property == XCB_ATOM_NONE) continue;
    auto reply = Take(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, xid, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply || reply->format != 8) continue;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) continue;
    std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<size_t>(length));
    return base::UTF8ToUTF16(text);
  }
  return {};
}

bool X11Backend::IsViewable(uint32_t xid) {
  auto attributes = Take(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, xid), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Backend::ListCaptureWindows(std::vector<CaptureWindow>* windows) {
  if (!connection_) return false;
  Flush();
  // The window manager's list, bottom first; else the root's children,
  // bottom first.
  std::vector<uint32_t> xids = CardinalProperty(root_, atoms_[kNetClientListStacking], 65536);
  if (xids.empty()) xids = CardinalProperty(root_, atoms_[kNetClientList], 65536);
  const bool managed = !xids.empty();
  if (!managed) {
    auto tree = Take(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    xids.assign(children, children + xcb_query_tree_children_length(tree.get()));
  }
  for (auto it = xids.rbegin(); it != xids.rend(); ++it) {
    const uint32_t xid = *it;
    if (!IsViewable(xid)) continue;
    CaptureWindow window;
    window.external_id = xid;
    window.hwnd = FindByXid(xid);
    window.title = WindowTitle(xid);
    // A bare child of the root without a name is no application window.
    if (!managed && window.title.empty() && !window.hwnd) continue;
    auto geometry = Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, xid), nullptr));
    if (!geometry) continue;
    auto origin = Take(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, xid, root_, 0, 0), nullptr));
    const int32_t x = origin ? origin->dst_x : geometry->x;
    const int32_t y = origin ? origin->dst_y : geometry->y;
    window.rect = {x, y, x + geometry->width, y + geometry->height};
    windows->push_back(std::move(window));
  }
  return true;
}

bool X11Backend::CapturePixels(uint64_t external_id, const win::RECT& area, int32_t* width,
                               int32_t* height, std::vector<uint32_t>* pixels) {
  if (!connection_ || external_id > UINT32_MAX) return false;
  Flush();
  uint32_t drawable = root_;
  int32_t x = area.left, y = area.top;
  int32_t w = area.right - area.left, h = area.bottom - area.top;
  if (external_id) {
    drawable = static_cast<uint32_t>(external_id);
    auto geometry =
        Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, drawable), nullptr));
    if (!geometry) return false;
    x = y = 0;
    w = geometry->width;
    h = geometry->height;
  }
  if (w <= 0 || h <= 0 || uint32_t(w) > kMaxCaptureSide || uint32_t(h) > kMaxCaptureSide)
    return false;
  auto image = Take(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(x),
                    static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                    ~0u),
      nullptr));
  if (!image || (image->depth != 24 && image->depth != 32)) return false;
  const auto* data = xcb_get_image_data(image.get());
  const size_t bytes = static_cast<size_t>(xcb_get_image_data_length(image.get()));
  // 32 bits a pixel in the server's order; rows without padding at that size.
  if (bytes < size_t(w) * size_t(h) * 4) return false;
  pixels->resize(size_t(w) * size_t(h));
  for (size_t i = 0; i < pixels->size(); ++i) {
    uint32_t value;
    std::memcpy(&value, data + i * 4, 4);
    (*pixels)[i] = 0xff000000u | Channel(value, masks_[0]) << 16 | Channel(value, masks_[1]) << 8 |
                   Channel(value, masks_[2]);
  }
  *width = w;
  *height = h;
  return true;
}

bool X11Backend::WindowIconPixels(uint64_t external_id, int32_t* width, int32_t* height,
                                  std::vector<uint32_t>* pixels) {
  if (!connection_ || external_id == 0 || external_id > UINT32_MAX) return false;
  const std::vector<uint32_t> icon =
      CardinalProperty(static_cast<uint32_t>(external_id), atoms_[kNetWmIcon], kMaxIconCardinals);
  // Icons one after the other: width, height, then width * height pixels
  // (0xAARRGGBB); the largest is taken.
  size_t best = 0, best_area = 0;
  for (size_t at = 0; at + 2 <= icon.size();) {
    const uint64_t w = icon[at], h = icon[at + 1];
    if (!w || !h || w > kMaxCaptureSide || h > kMaxCaptureSide || at + 2 + w * h > icon.size())
      break;
    if (w * h > best_area) {
      best_area = w * h;
      best = at;
    }
    at += 2 + w * h;
  }
  if (!best_area) return false;
  *width = static_cast<int32_t>(icon[best]);
  *height = static_cast<int32_t>(icon[best + 1]);
  pixels->assign(icon.begin() + static_cast<ptrdiff_t>(best + 2),
                 icon.begin() + static_cast<ptrdiff_t>(best + 2 + best_area));
  return true;
}

}  // namespace platform::x11
