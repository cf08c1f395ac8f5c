/*
 * Plays the window manager for the tests over an X connection of its own. `Connect` comes first:
 * it finds the root window and the colour masks that the other methods use. The readers ask the
 * server and wait for the reply, giving an empty result when the request fails. The methods that
 * change something send their request and end in `Sync`, so the server has handled it when they
 * return; the client under test may still have to react.
 */
#include "tests/x11/xwm.h"

#include <xcb/xcb_icccm.h>

#include <bit>
#include <cstdlib>
#include <cstring>

namespace brivanel::xwm {

WindowManager::~WindowManager() {
  if (connection_) xcb_disconnect(connection_);
}

bool WindowManager::Connect(const std::string& display) {
  int screen_number = 0;
  connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  // xcb_connect returns a connection object even on failure, so the error has to be asked for. The
  // object is kept, and the destructor releases it.
  if (xcb_connection_has_error(connection_)) return false;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // The display string may name a screen other than the first; `screen_number` says how many to
  // step over.
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  root_ = it.data->root;
  for (auto d = xcb_screen_allowed_depths_iterator(it.data); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      // Keeps the colour masks of the root window's visual, which `GetPixel` applies to the
      // windows it reads.
      if (v.data->visual_id != it.data->root_visual) continue;
      masks_[0] = v.data->red_mask;
      masks_[1] = v.data->green_mask;
      masks_[2] = v.data->blue_mask;
    }
  }
  return true;
}

uint32_t WindowManager::Atom(const std::string& name) {
  // The 0 asks the server to create the atom if it does not exist, so 0 comes back only on
  // failure. Each call is a round trip.
  auto reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, name.size(), name.c_str()), nullptr);
  uint32_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

uint32_t WindowManager::FindByName(const std::string& name) {
  auto tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  uint32_t found = 0;
  // The server lists children from bottom to top, so going backwards finds the topmost match. Only
  // direct children of the root are looked at.
  for (int i = count - 1; i >= 0 && !found; --i) {
    std::string title = GetText(children[i], "_NET_WM_NAME");
    if (title.empty()) title = GetText(children[i], "WM_NAME");
    if (title == name) found = children[i];
  }
  std::free(tree);
  return found;
}

std::optional<Geometry> WindowManager::GetGeometry(uint32_t window) {
  auto geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  if (!geometry) return std::nullopt;
  Geometry g;
  g.width = geometry->width;
  g.height = geometry->height;
  std::free(geometry);
  // The geometry reply places a window relative to its parent. Translating its 0,0 to the root
  // gives the screen position, whatever the nesting.
  auto at = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
  if (at) {
    g.x = at->dst_x;
    g.y = at->dst_y;
    std::free(at);
  }
  auto attributes = xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr);
  if (attributes) {
    // Viewable is stricter than mapped: the window's ancestors must be mapped too.
    g.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
  }
  return g;
}

std::string WindowManager::GetText(uint32_t window, const std::string& property) {
  auto reply = xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
      nullptr);
  if (!reply) return {};
  std::string text;
  if (reply->format == 8)
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
  std::free(reply);
  return text;
}

std::vector<uint32_t> WindowManager::GetCardinals(uint32_t window, const std::string& property) {
  auto reply = xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
      nullptr);
  if (!reply) return {};
  std::vector<uint32_t> values;
  if (reply->format == 32) {
    auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, and XCB packs format 32 items into four bytes each: 20 bytes
    // are five values.
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

std::optional<SizeHints> WindowManager::GetNormalHints(uint32_t window) {
  xcb_size_hints_t hints{};
  if (!xcb_icccm_get_wm_normal_hints_reply(connection_,
                                           xcb_icccm_get_wm_normal_hints(connection_, window),
                                           &hints, nullptr))
    return std::nullopt;
  return SizeHints{hints.flags, hints.min_width, hints.min_height, hints.max_width,
                   hints.max_height};
}

std::optional<uint32_t> WindowManager::GetPixel(uint32_t window, int32_t x, int32_t y) {
  // Reads a 1 x 1 image at window coordinates. The server refuses this for a window that is not
  // viewable, which gives nullopt.
  auto image = xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                    static_cast<int16_t>(y), 1, 1, ~0u),
      nullptr);
  if (!image) return std::nullopt;
  uint32_t raw = 0;
  const int length = xcb_get_image_data_length(image);
  std::memcpy(&raw, xcb_get_image_data(image), std::min<int>(length, sizeof raw));
  std::free(image);
  uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t mask = masks_[i];
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    // Scales the channel to 0..255 whatever its width. With a five-bit mask of 0xf800 the shift is
    // 11 and the maximum 31, so a full channel gives 31 * 255 / 31 = 255. Red then moves up by 16
    // bits, green by 8 and blue by 0.
    const uint32_t value = ((raw & mask) >> shift) * 255 / (max ? max : 1);
    rgb |= value << (16 - 8 * i);
  }
  return rgb;
}

void WindowManager::Configure(uint32_t window, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  // X takes the values in the order of the mask bits: x, y, width, height. A negative position
  // keeps its bits through the cast and is read as signed.
  const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                             static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(connection_, window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  Sync();
}

void WindowManager::SetCardinals(uint32_t window, const std::string& property,
                                 const std::string& type, const std::vector<uint32_t>& values) {
  // Replaces the whole property. An empty list leaves it in place with no values, which is how the
  // tests clear a window's states.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(property), Atom(type), 32,
                      values.size(), values.data());
  Sync();
}

void WindowManager::Focus(uint32_t window) {
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  Sync();
}

void WindowManager::SendDelete(uint32_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it has selected.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  Sync();
}

void WindowManager::KillClient(uint32_t window) {
  // Ends the whole client that created the window, not just that window.
  xcb_kill_client(connection_, window);
  Sync();
}

void WindowManager::Sync() {
  // A reply arrives only after the server has handled the earlier requests on this connection, so
  // any cheap request with a reply will do. Its content is not needed, and freeing null after a
  // failure is harmless.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace brivanel::xwm
