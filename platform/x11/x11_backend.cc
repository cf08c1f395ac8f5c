/*
 * Mirrors the shim's windows as X windows over one xcb connection and reports back what the server
 * and the window manager do with them. Changes of geometry, style and visibility mark a Window
 * dirty, and Flush sends what differs from the last state written; titles, owners, colours and
 * opacity go out at once. OnReadable handles incoming events and then flushes, so a step the shim
 * refused or clamped is corrected in X. Both directions share windows_, and calls into the shim
 * may change it, so a Window is looked up again after such calls before it is used further. A lost
 * connection empties windows_ and, if this back end is still the current one, leads to a headless
 * replacement.
 */
#include "platform/x11/x11_backend.h"

#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cctype>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/ui/display.h"
#include "platform/ui/screen.h"
#include "platform/win/drivers.h"
#include "platform/win/keyboard.h"
#include "platform/win/shim.h"

namespace platform::x11 {

namespace {

using win::HWND;
using win::RECT;

// In the order of X11Backend::AtomId.
constexpr const char* kAtomNames[] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "WM_CLIENT_MACHINE",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_WINDOW_OPACITY",
    "_MOTIF_WM_HINTS",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_WM_ICON",
};

// ICCCM WM_STATE values.
constexpr uint32_t kNormalState = 1;
// Used both ways: sent with WM_CHANGE_STATE to ask for iconifying, and read from WM_STATE to learn
// of it.
constexpr uint32_t kIconicState = 3;
// _NET_WM_STATE client-message actions.
constexpr uint32_t kStateRemove = 0;
constexpr uint32_t kStateAdd = 1;

const char* ConnectionErrorText(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "the connection failed (no X server there)";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was too long";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name could not be parsed (is DISPLAY set?)";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    default: return "the connection failed";
  }
}

// X carries positions as signed 16-bit numbers. Clamping turns 40000 into 32767, where a plain
// cast would wrap it to -25536.
int16_t Coord(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
// X refuses a window of zero width or height, so an empty or negative extent becomes 1.
uint16_t Extent(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 1, 32767)); }

// WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a window
// with a thin border alone is not framed.
bool Framed(win::DWORD style) { return (style & win::WS_CAPTION) == win::WS_CAPTION; }

// The sizing edge for a proposal: the sides that moved.
win::WPARAM EdgeFor(const RECT& was, const RECT& now) {
  // The left side counts only if the right one stayed; when both moved, the right side wins. From
  // 0..100, a change to 10..100 is a left drag and one to 10..120 a right drag. The top and bottom
  // follow the same rule.
  const bool left = now.left != was.left && now.right == was.right;
  const bool right = now.right != was.right;
  const bool top = now.top != was.top && now.bottom == was.bottom;
  const bool bottom = now.bottom != was.bottom;
  if (top) return left ? win::WMSZ_TOPLEFT : right ? win::WMSZ_TOPRIGHT : win::WMSZ_TOP;
  if (bottom)
    return left ? win::WMSZ_BOTTOMLEFT : right ? win::WMSZ_BOTTOMRIGHT : win::WMSZ_BOTTOM;
  // UserStep asks for an edge only when the size changed, so with no vertical side moved one of
  // these two did.
  return left ? win::WMSZ_LEFT : win::WMSZ_RIGHT;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The instance and class names of WM_CLASS: the executable's name, and the
// same with a capital first letter.
std::string ClassNames() {
  // readlink adds no terminator, so one byte is kept back for it. If the link cannot be read, the
  // default name below stands.
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string name = "brivanel";
  if (n > 0) {
    path[n] = 0;
    const char* slash = std::strrchr(path, '/');
    name = slash ? slash + 1 : path;
  }
  std::string klass = name;
  if (!klass.empty()) klass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(klass[0])));
  std::string both = name;
  // WM_CLASS is two NUL-terminated strings in a row, so the NULs are part of the data and the
  // caller must pass size(). An executable named demo gives demo, NUL, Demo, NUL: 10 bytes.
  both.push_back('\0');
  both += klass;
  both.push_back('\0');
  return both;
}

}  // namespace

std::unique_ptr<X11Backend> X11Backend::Connect(const std::string& display, std::string* error) {
  int screen = 0;
  // xcb_connect returns an object even when it fails, which is why the error is asked for
  // separately and the failed connection is still disconnected.
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
  if (int code = xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    if (error) *error = ConnectionErrorText(code);
    return nullptr;
  }
  // From here the back end owns the connection, so a failed Initialize closes it through the
  // destructor.
  std::unique_ptr<X11Backend> backend(new X11Backend(c, screen));
  if (!backend->Initialize()) {
    if (error) *error = "the X server gave no usable screen";
    return nullptr;
  }
  return backend;
}

X11Backend::X11Backend(xcb_connection_t* connection, int screen_number)
    : connection_(connection), screen_number_(screen_number) {}

X11Backend::~X11Backend() {
  // At process exit the executor may be gone before a static owner of the
  // back end; a controller outliving its pump is harmless.
  if (executor_ && base::SingleThreadTaskExecutor::GetCurrent() == executor_)
    executor_->RemoveTaskObserver(this);
  // The watch sits on the connection's descriptor and the key map was made from the connection, so
  // both go before the disconnect.
  watch_.reset();
  windows_.clear();
  keys_.reset();
  if (connection_) xcb_disconnect(connection_);
}

bool X11Backend::Initialize() {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  // Steps to the screen number that xcb_connect took from the display name. If the server has
  // fewer screens, the iterator runs out and the start fails.
  for (int i = 0; i < screen_number_ && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  xcb_screen_t* screen = it.data;
  root_ = screen->root;
  root_visual_ = screen->root_visual;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
       xcb_depth_next(&depths)) {
    for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
      // Windows are created with the root visual, so PixelFor must build its pixels from the
      // channel masks of this one.
      if (v.data->visual_id != root_visual_) continue;
      masks_[0] = v.data->red_mask;
      masks_[1] = v.data->green_mask;
      masks_[2] = v.data->blue_mask;
    }
  }
  InternAtoms();
  keys_ = std::make_unique<KeyMap>(connection_);

  // Monitors, and their changes.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
  if (randr && randr->present) {
    auto version = xcb_randr_query_version_reply(
        connection_, xcb_randr_query_version(connection_, 1, 5), nullptr);
    // The monitor requests came with RandR 1.5, so 1.4 is refused while 1.5 and 2.0 pass. No reply
    // counts as no RandR.
    has_randr_ = version && (version->major_version > 1 || version->minor_version >= 5);
    std::free(version);
    // The server assigns an extension's event numbers at run time, so HandleEvent adds its offsets
    // to this base.
    randr_event_base_ = randr->first_event;
    if (has_randr_) {
      xcb_randr_select_input(connection_, root_,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                 // Monitors set or deleted by a client
                                 // (xrandr --setmonitor) come as this.
                                 XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    }
  }
  // Structure events on the root bring a ConfigureNotify when the screen changes size, which is
  // the signal used where RandR is not available.
  const uint32_t root_events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &root_events);
  ReadDisplays();

  executor_ = base::SingleThreadTaskExecutor::GetCurrent();
  CHECK(executor_) << "the X11 back end needs a task executor on its thread";
  if (has_randr_) {
    // The list is also read once a second, besides on change events. ReadDisplays passes on
    // differences alone, so an unchanged reading costs one round trip.
    monitor_poll_.Start(base::TimeDelta::FromSeconds(1),
                        base::BindRepeating([](X11Backend* self) { self->ReadDisplays(); }, this));
  }
  executor_->AddTaskObserver(this);
  watch_ = base::WatchFileDescriptor(
      xcb_get_file_descriptor(connection_), base::FdWatchMode::kRead,
      base::BindRepeating(&X11Backend::OnReadable, weak_factory_.GetWeakPtr()));
  // xcb buffers its requests; without this the event selections above could wait unsent.
  xcb_flush(connection_);
  return true;
}

void X11Backend::InternAtoms() {
  static_assert(std::size(kAtomNames) == kAtomCount);
  // The requests all go out before the first reply is awaited, so the twenty names cost about one
  // round trip rather than twenty. The replies are matched to atoms_ by position, hence the order
  // that kAtomNames must keep.
  xcb_intern_atom_cookie_t cookies[kAtomCount];
  for (int i = 0; i < kAtomCount; ++i)
    cookies[i] = xcb_intern_atom(connection_, 0, std::strlen(kAtomNames[i]), kAtomNames[i]);
  for (int i = 0; i < kAtomCount; ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
    // A failed request leaves XCB_ATOM_NONE in its slot instead of stopping the start.
    atoms_[i] = reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
    std::free(reply);
  }
}

void X11Backend::ReadDisplays() {
  std::vector<ui::Display> displays;
  if (has_randr_) {
    // The last argument, 1, asks for active monitors only.
    auto reply = xcb_randr_get_monitors_reply(
        connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr);
    if (reply) {
      for (auto m = xcb_randr_get_monitors_monitors_iterator(reply); m.rem;
           xcb_randr_monitor_info_next(&m)) {
        // A monitor's name atom is its id: it stays while the monitor
        // does, so a change of the list can be told apart from a change of
        // one monitor.
        ui::Display d(int64_t{m.data->name},
                      ui::Rect(m.data->x, m.data->y, m.data->width, m.data->height));
        d.set_device_scale_factor(1);
        // The primary monitor goes to the front of the list; the others keep the server's order.
        if (m.data->primary)
          displays.insert(displays.begin(), std::move(d));
        else
          displays.push_back(std::move(d));
      }
      std::free(reply);
    }
  }
  // Without RandR, or when it lists no monitor, the whole root window serves as a single display.
  if (displays.empty()) {
    auto geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
    if (geometry) {
      ui::Display d(1, ui::Rect(0, 0, geometry->width, geometry->height));
      d.set_device_scale_factor(1);
      displays.push_back(std::move(d));
      std::free(geometry);
    }
  }
  // With no answer from either source, the displays known so far stay in place.
  if (displays.empty()) return;
  // Unchanged ids and rectangles: nothing to tell (the poll reads often).
  const std::vector<ui::Display>& current = ui::Screen::GetScreen()->GetAllDisplays();
  // The comparison goes by position, so a new primary monitor, which moves to the front, counts as
  // a change even when no rectangle differs.
  bool same = current.size() == displays.size();
  for (size_t i = 0; same && i < displays.size(); ++i)
    same = current[i].id() == displays[i].id() && current[i].bounds() == displays[i].bounds();
  if (!same) ui::Screen::GetScreen()->SetDisplays(std::move(displays));
}

bool X11Backend::QueryPointer(win::POINT* point) {
  if (!connection_) return false;
  // This waits for the server's answer. Events that arrive meanwhile stay in xcb's queue until
  // they are polled.
  auto reply =
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
  if (!reply) return false;
  *point = {reply->root_x, reply->root_y};
  std::free(reply);
  return true;
}

bool X11Backend::QueryIdleMilliseconds(uint32_t* idle) {
  if (!connection_) return false;
  auto reply = xcb_screensaver_query_info_reply(
      connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
  if (!reply) return false;
  *idle = reply->ms_since_user_input;
  std::free(reply);
  return true;
}

// --- Out: the shim's changes ----------------------------------------------

X11Backend::Window* X11Backend::Find(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

// A linear search, null for a window that is not in the map. Events of a window just destroyed can
// still be on their way, so the handlers must expect null.
HWND X11Backend::FindByXid(uint32_t xid) const {
  for (const auto& [hwnd, w] : windows_)
    if (w.xid == xid) return hwnd;
  return nullptr;
}

// An unknown or null handle gives 0, which OnOwnerChanged reads as having no owner.
uint32_t X11Backend::XWindowFor(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? 0 : it->second.xid;
}

void X11Backend::MarkDirty(HWND hwnd) {
  if (Window* w = Find(hwnd)) w->dirty = true;
}

void X11Backend::OnCreated(HWND hwnd) {
  if (!connection_) return;
  Window& w = windows_[hwnd];
  w.xid = xcb_generate_id(connection_);
  w.parent = root_;
  // The server paints the background pixel itself: no exposures needed.
  const uint32_t values[] = {0, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
                                    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_KEY_PRESS |
                                    XCB_EVENT_MASK_KEY_RELEASE};
  // The window starts unmapped and 1 by 1, since X allows no empty one. SyncWindow later gives it
  // its real rectangle and maps it. The values must stand in the order of the mask bits:
  // background pixel first, then the event mask.
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w.xid, root_, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, root_visual_,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  w.last_sent = Rect{};
  w.x_rect = Rect{};
  w.have_x_rect = true;
  // Listing WM_DELETE_WINDOW makes the window manager send a message when the user closes the
  // window, which HandleClientMessage takes up. Without it a window manager may cut the client's
  // connection instead.
  const uint32_t protocols[] = {atoms_[kWmDeleteWindow]};
  SetProperty(w.xid, atoms_[kWmProtocols], XCB_ATOM_ATOM, 32, protocols, 1);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  SetProperty(w.xid, atoms_[kNetWmPid], XCB_ATOM_CARDINAL, 32, &pid, 1);
  // The process id above means something only together with the machine it belongs to. The buffer
  // is zeroed and its last byte kept back, so even a truncated name is terminated.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    SetProperty(w.xid, atoms_[kWmClientMachine], XCB_ATOM_STRING, 8, host, std::strlen(host));
  const std::string names = ClassNames();
  SetProperty(w.xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, names.data(), names.size());
  WriteWmHints(w, /*iconic=*/false);
}

void X11Backend::WriteWmHints(Window& w, bool iconic) {
  // The window takes input focus from the window manager.
  xcb_icccm_wm_hints_t hints{};
  // The property is replaced as a whole, so the input hint has to be set again whenever the
  // initial state is written.
  xcb_icccm_wm_hints_set_input(&hints, 1);
  if (iconic) xcb_icccm_wm_hints_set_iconic(&hints);
  xcb_icccm_set_wm_hints(connection_, w.xid, &hints);
}

void X11Backend::OnDestroyed(HWND hwnd) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  if (connection_) xcb_destroy_window(connection_, it->second.xid);
  windows_.erase(it);
  // Windows it owned lose their transient-for window.
  for (auto& [other, w] : windows_) w.dirty = true;
}

void X11Backend::OnShown(HWND hwnd) {
  if (Window* w = Find(hwnd)) {
    // Just the wish is noted here. SyncWindow maps the window after its geometry, hints and states
    // are written, so that the window manager finds them when it handles the map.
    w->want_mapped = true;
    w->dirty = true;
  }
}

void X11Backend::OnHidden(HWND hwnd) {
  if (Window* w = Find(hwnd)) {
    w->want_mapped = false;
    w->dirty = true;
  }
}

void X11Backend::OnRectChanged(HWND hwnd, const RECT&) { MarkDirty(hwnd); }

void X11Backend::OnStylesChanged(HWND hwnd, win::DWORD, win::DWORD) {
  // A disabled owner makes its shown owned windows modal.
  for (auto& [other, w] : windows_)
    if (other == hwnd || win::GetWindow(other, win::GW_OWNER) == hwnd) w.dirty = true;
}

void X11Backend::OnTitleChanged(HWND hwnd, const std::u16string& title) {
  Window* w = Find(hwnd);
  if (!w || !connection_) return;
  const std::string utf8 = base::UTF16ToUTF8(title);
  SetProperty(w->xid, atoms_[kNetWmName], atoms_[kUtf8String], 8, utf8.data(), utf8.size());
  // WM_NAME is Latin-1; what it cannot hold reads '?'.
  std::string latin1;
  // The loop goes by UTF-16 units: a character up to 0xFF stays one byte, while one stored as a
  // surrogate pair reads as two question marks.
  for (char16_t c : title) latin1.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  SetProperty(w->xid, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, latin1.data(), latin1.size());
}

void X11Backend::OnOwnerChanged(HWND hwnd, HWND owner) {
  Window* w = Find(hwnd);
  if (!w || !connection_) return;
  const uint32_t owner_xid = XWindowFor(owner);
  if (owner_xid)
    SetProperty(w->xid, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, &owner_xid, 1);
  else
    DeleteProperty(w->xid, XCB_ATOM_WM_TRANSIENT_FOR);
  // The modal state depends on whether the owner is enabled, so WriteStates must look again.
  w->dirty = true;
}

void X11Backend::OnBackgroundChanged(HWND hwnd, win::COLORREF colour) {
  Window* w = Find(hwnd);
  if (!w || !connection_) return;
  const uint32_t pixel = PixelFor(colour);
  xcb_change_window_attributes(connection_, w->xid, XCB_CW_BACK_PIXEL, &pixel);
  // A new background pixel does not repaint what is already on the screen. Clearing with a width
  // and height of 0 covers the whole window and paints it in the new colour.
  xcb_clear_area(connection_, 0, w->xid, 0, 0, 0, 0);
}

void X11Backend::OnOpacityChanged(HWND hwnd, win::BYTE alpha) {
  Window* w = Find(hwnd);
  if (!w || !connection_) return;
  // Compositors take a window without this property as opaque, so full opacity is expressed by
  // removing it.
  if (alpha == 255) {
    DeleteProperty(w->xid, atoms_[kNetWmWindowOpacity]);
    return;
  }
  // Spreads 0..255 over the full 32-bit range; the product needs 64 bits. An alpha of 128 becomes
  // 128 * 16843009 = 0x80808080.
  const uint32_t value = static_cast<uint32_t>(uint64_t{alpha} * 0xFFFFFFFFu / 255);
  SetProperty(w->xid, atoms_[kNetWmWindowOpacity], XCB_ATOM_CARDINAL, 32, &value, 1);
}

void X11Backend::OnStateChanged(HWND hwnd, int32_t) { MarkDirty(hwnd); }

// WM_NORMAL_HINTS are rewritten at the next flush (when they differ).
void X11Backend::OnTrackLimitsChanged(HWND hwnd) { MarkDirty(hwnd); }

// COLORREF holds red in its lowest byte, so the channels come out in the order red, green, blue,
// matching masks_.
uint32_t X11Backend::PixelFor(win::COLORREF colour) const {
  const uint32_t channels[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  uint32_t pixel = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t mask = masks_[i];
    if (!mask) continue;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    // Scales the channel to the width of its mask, rounding to the nearest step. For mask 0xF800
    // the shift is 11 and max is 31, so 128 gives (128 * 31 + 127) / 255 = 16, placed as 0x8000.
    pixel |= ((channels[i] * max + 127) / 255) << shift;
  }
  return pixel;
}

// The count is in elements of the given format, not in bytes: one atom is format 32 with a count
// of 1. What the property held before is replaced.
void X11Backend::SetProperty(uint32_t xid, uint32_t property, uint32_t type, int format,
                             const void* data, uint32_t count) {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, xid, property, type,
                      static_cast<uint8_t>(format), count, data);
}

void X11Backend::DeleteProperty(uint32_t xid, uint32_t property) {
  xcb_delete_property(connection_, xid, property);
}

// Requests to the window manager are sent to the root with the substructure masks, because the
// window manager is the client listening there. xid names the window the request is about, not the
// receiver.
void X11Backend::SendToRoot(uint32_t xid, uint32_t type, uint32_t d0, uint32_t d1, uint32_t d2) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = xid;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  event.data.data32[2] = d2;
  event.data.data32[3] = 1;  // a normal application asks
  xcb_send_event(connection_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

// --- Bringing X up to the shim ----------------------------------------------

X11Backend::Rect X11Backend::DesiredRect(HWND hwnd) const {
  const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE));
  RECT r{};
  // The window manager draws the frame around a captioned window, so its X window covers the
  // client area alone. A client area of 300 by 200 whose corner is at 108, 131 on the screen gives
  // exactly that rectangle; a frameless window gives its whole window rectangle.
  if (Framed(style)) {
    RECT client{};
    win::GetClientRect(hwnd, &client);
    win::POINT origin{0, 0};
    win::ClientToScreen(hwnd, &origin);
    r = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  } else {
    win::GetWindowRect(hwnd, &r);
  }
  return Rect{Coord(r.left), Coord(r.top), Extent(r.right - r.left), Extent(r.bottom - r.top)};
}

bool X11Backend::IsFullScreen(HWND hwnd) const {
  const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE));
  if (Framed(style) || win::IsIconic(hwnd)) return false;
  RECT r{};
  win::GetWindowRect(hwnd, &r);
  win::MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!win::GetMonitorInfoW(win::MonitorFromWindow(hwnd, win::MONITOR_DEFAULTTONEAREST), &info))
    return false;
  // The comparison is with the whole monitor, not its work area, so a window that merely fills the
  // space beside a panel is not full screen.
  return SameRect(r, info.rcMonitor);
}

// While this holds, SyncWindow does not push the shim's rectangle against the window manager's,
// and UserStep does not take the window manager's rectangle for a drag.
bool X11Backend::WindowManagerInCharge(HWND hwnd) const {
  return win::IsIconic(hwnd) || win::IsZoomed(hwnd) || IsFullScreen(hwnd);
}

void X11Backend::Configure(Window& w, const Rect& r) {
  const uint32_t values[] = {static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y),
                             static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height)};
  xcb_configure_window(connection_, w.xid,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  // Each rectangle sent is remembered until it is reported back, so that HandleConfigure can tell
  // the echo of a request from a move by the user. The list is capped at 32, dropping the oldest,
  // because a request may go without a matching report.
  w.pending.push_back(r);
  if (w.pending.size() > 32) w.pending.pop_front();
  w.last_sent = r;
  // Set ahead of the server's answer, so the next sync does not send the same rectangle again.
  w.x_rect = r;
}

void X11Backend::WriteHints(HWND hwnd, Window& w, const Rect& r) {
  const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE));
  // The limits are of the window rectangle; X's hints are of the X window.
  RECT wr{};
  win::GetWindowRect(hwnd, &wr);
  // The part of the window rectangle outside the X window. With a window 316 wide and an X window
  // 300 wide it is 16, so a minimum tracking width of 136 becomes a hint of 120.
  const int32_t extra_w = (wr.right - wr.left) - r.width;
  const int32_t extra_h = (wr.bottom - wr.top) - r.height;
  xcb_size_hints_t hints{};
  xcb_icccm_size_hints_set_position(&hints, 0, r.x, r.y);
  xcb_icccm_size_hints_set_size(&hints, 0, r.width, r.height);
  // The X window's own corner is where it was asked to be, frame or not.
  xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_STATIC);
  // Without a sizing border the user may not resize, which X expresses by equal minimum and
  // maximum sizes.
  if (!(style & win::WS_THICKFRAME)) {
    xcb_icccm_size_hints_set_min_size(&hints, r.width, r.height);
    xcb_icccm_size_hints_set_max_size(&hints, r.width, r.height);
  } else {
    const win::MINMAXINFO limits = win::drivers::TrackLimits(hwnd);
    const win::MINMAXINFO defaults = win::drivers::DefaultTrackLimits(hwnd);
    xcb_icccm_size_hints_set_min_size(&hints,
                                      std::max(1, limits.ptMinTrackSize.x - extra_w),
                                      std::max(1, limits.ptMinTrackSize.y - extra_h));
    // A maximum is written only if it differs from the default, so ordinary windows carry no upper
    // limit in X.
    if (limits.ptMaxTrackSize.x != defaults.ptMaxTrackSize.x ||
        limits.ptMaxTrackSize.y != defaults.ptMaxTrackSize.y) {
      xcb_icccm_size_hints_set_max_size(&hints,
                                        std::max(1, limits.ptMaxTrackSize.x - extra_w),
                                        std::max(1, limits.ptMaxTrackSize.y - extra_h));
    }
  }
  // hints starts zeroed, so fields that are not set compare equal and the bytes can be matched
  // against those last written. The position is among them, so a move rewrites the property too.
  std::string bytes(reinterpret_cast<const char*>(&hints), sizeof hints);
  if (bytes == w.hints_written) return;
  w.hints_written = std::move(bytes);
  xcb_icccm_set_wm_normal_hints(connection_, w.xid, &hints);
}

void X11Backend::WriteStates(HWND hwnd, Window& w) {
  const auto ex_style = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd, win::GWL_EXSTYLE));
  std::vector<uint32_t> states;
  if (ex_style & win::WS_EX_TOPMOST) states.push_back(atoms_[kNetWmStateAbove]);
  if (ex_style & win::WS_EX_TOOLWINDOW) states.push_back(atoms_[kNetWmStateSkipTaskbar]);
  if (win::IsZoomed(hwnd)) {
    states.push_back(atoms_[kNetWmStateMaximizedVert]);
    states.push_back(atoms_[kNetWmStateMaximizedHorz]);
  }
  if (IsFullScreen(hwnd)) states.push_back(atoms_[kNetWmStateFullscreen]);
  HWND owner = win::GetWindow(hwnd, win::GW_OWNER);
  if (owner && !win::IsWindowEnabled(owner)) states.push_back(atoms_[kNetWmStateModal]);
  // w.states is what was last asked for, not what the property holds now. The list is built in a
  // fixed order, so comparing the vectors is enough.
  if (states == w.states) return;
  if (!w.mapped) {
    // Before mapping the property is ours; the window manager reads it then.
    if (states.empty())
      DeleteProperty(w.xid, atoms_[kNetWmState]);
    else
      SetProperty(w.xid, atoms_[kNetWmState], XCB_ATOM_ATOM, 32, states.data(), states.size());
  } else {
    // After mapping it is the window manager's: ask it.
    auto has = [](const std::vector<uint32_t>& list, uint32_t a) {
      return std::find(list.begin(), list.end(), a) != list.end();
    };
    // Only the differences are sent. Going from above alone to above and modal sends a single
    // request, adding modal.
    for (uint32_t a : w.states)
      if (!has(states, a)) SendToRoot(w.xid, atoms_[kNetWmState], kStateRemove, a);
    for (uint32_t a : states)
      if (!has(w.states, a)) SendToRoot(w.xid, atoms_[kNetWmState], kStateAdd, a);
  }
  w.states = std::move(states);
}

void X11Backend::SyncWindow(HWND hwnd, Window& w) {
  // Cleared first, so that a mark set by something this sync sets off is kept for the next round.
  w.dirty = false;
  if (!win::IsWindow(hwnd)) return;
  const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE));
  const bool frameless = !Framed(style);
  // decorations_written tells a window whose hints were never written from one last written as
  // framed; without it a first sync could wrongly find nothing to do.
  if (!w.decorations_written || frameless != w.frameless_written) {
    if (frameless) {
      // flags: decorations; functions, decorations (none), input mode, status.
      const uint32_t motif[5] = {2, 0, 0, 0, 0};
      SetProperty(w.xid, atoms_[kMotifWmHints], atoms_[kMotifWmHints], 32, motif, 5);
    } else {
      DeleteProperty(w.xid, atoms_[kMotifWmHints]);
    }
    w.frameless_written = frameless;
    w.decorations_written = true;
  }
  const bool iconic = win::IsIconic(hwnd);
  const Rect desired = DesiredRect(hwnd);
  // The rectangle and size hints of a minimized window are left alone until it is restored.
  if (!iconic) {
    // While the window manager maximizes or fills the screen, its geometry
    // stands; ours goes out only when the shim's changes.
    const bool wm_geometry = w.mapped && WindowManagerInCharge(hwnd);
    // x_rect follows what the server reports, last_sent only what Configure sent. Comparing a
    // maximized window with x_rect would answer the window manager's rectangle with a request for
    // the shim's.
    if (wm_geometry ? desired != w.last_sent : desired != w.x_rect) Configure(w, desired);
    WriteHints(hwnd, w, desired);
  }
  // This has to come before the map below: while w.mapped is false the states are written directly
  // as a property.
  WriteStates(hwnd, w);

  if (w.want_mapped && !w.mapped) {
    // The initial state goes with the map: iconic, or normal again.
    WriteWmHints(w, iconic);
    w.iconic = iconic;
    xcb_map_window(connection_, w.xid);
    w.mapped = true;
  } else if (!w.want_mapped && w.mapped) {
    xcb_unmap_window(connection_, w.xid);
    // The window manager hears of a withdrawal from a synthetic unmap.
    xcb_unmap_notify_event_t event{};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = root_;
    event.window = w.xid;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    w.mapped = false;
    // After the next show the window manager may place the window anew, and UserStep must again
    // take that for placement rather than a drag.
    w.seen_mapped = false;
    w.iconic = false;
  } else if (w.mapped) {
    if (iconic && !w.iconic) {
      SendToRoot(w.xid, atoms_[kWmChangeState], kIconicState);
      w.iconic = true;
    } else if (!iconic && w.iconic) {
      xcb_map_window(connection_, w.xid);  // ICCCM: mapping de-iconifies
      w.iconic = false;
    }
  }
}

void X11Backend::Flush() {
  // Work done inside a round can lead back here. The nested call returns at once, and windows it
  // would have served are still marked for a later round.
  if (!connection_ || flushing_) return;
  flushing_ = true;
  // Handling an event may change the shim again; a few rounds settle it.
  for (int round = 0; round < 4 && connection_; ++round) {
    // The handles are copied out and looked up one by one, so a window that goes away during
    // another's sync is skipped.
    std::vector<HWND> dirty;
    for (auto& [hwnd, w] : windows_)
      if (w.dirty) dirty.push_back(hwnd);
    for (HWND hwnd : dirty)
      if (Window* w = Find(hwnd)) SyncWindow(hwnd, *w);
    xcb_flush(connection_);
    DrainQueuedEvents();
    CheckConnection();
    if (!connection_) break;
    // After four rounds the loop ends even if windows are still marked, so a shim and a window
    // manager that keep disagreeing cannot hold the thread here. The marks stay for the next
    // flush.
    bool more = false;
    for (auto& [hwnd, w] : windows_) more |= w.dirty;
    if (!more) break;
  }
  if (connection_) xcb_flush(connection_);
  flushing_ = false;
}

// --- In: what X reports -------------------------------------------------------

void X11Backend::OnReadable() {
  if (!connection_) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    HandleEvent(event);
    std::free(event);
    if (!connection_) return;
  }
  // xcb_poll_for_event returns null for an empty queue and for a broken connection alike, so the
  // loop's end has to be told apart here.
  CheckConnection();
  Flush();
}

// Waiting for a reply can pull events off the socket into xcb's queue, where the descriptor no
// longer reports them as readable. Taking them here keeps them from lying unhandled until the
// server sends something else. No new data is read from the socket.
void X11Backend::DrainQueuedEvents() {
  while (connection_) {
    xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_);
    if (!event) break;
    HandleEvent(event);
    std::free(event);
  }
}

void X11Backend::HandleEvent(xcb_generic_event_t* event) {
  // The top bit marks an event sent by another client. It is masked off so that such events reach
  // the same handlers; HandleConfigure looks at it again.
  const uint8_t type = event->response_type & 0x7f;
  if (type == 0) {
    // Requests sent without a check report their errors as events of type 0. They are logged and
    // the window state is left as it is.
    auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
    LOG(WARNING) << "X error " << int{error->error_code} << " (request "
                 << int{error->major_code} << "." << error->minor_code << ", resource 0x"
                 << base::StringPrintf("%x", error->resource_id) << ")";
    return;
  }
  if (has_randr_ && (type == randr_event_base_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                     type == randr_event_base_ + XCB_RANDR_NOTIFY)) {
    ReadDisplays();
    return;
  }
  switch (type) {
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      if (e->window == root_) {
        if (!has_randr_) ReadDisplays();
      } else {
        HandleConfigure(*e);
      }
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
      // HandleConfigure needs the parent to know whether reported coordinates are relative to a
      // frame or to the root.
      if (HWND hwnd = FindByXid(e->window)) Find(hwnd)->parent = e->parent;
      break;
    }
    case XCB_MAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (HWND hwnd = FindByXid(e->window)) Find(hwnd)->seen_mapped = true;
      break;
    }
    case XCB_PROPERTY_NOTIFY:
      HandleProperty(*reinterpret_cast<xcb_property_notify_event_t*>(event));
      break;
    case XCB_CLIENT_MESSAGE:
      HandleClientMessage(*reinterpret_cast<xcb_client_message_event_t*>(event));
      break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto* e = reinterpret_cast<xcb_focus_in_event_t*>(event);
      HWND hwnd = FindByXid(e->event);
      // These kinds come from keyboard grabs, from the pointer's position and from moves within
      // the window. The focus has not really left or reached the window, so activation must not
      // follow them.
      if (!hwnd || e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB ||
          e->detail == XCB_NOTIFY_DETAIL_POINTER || e->detail == XCB_NOTIFY_DETAIL_INFERIOR)
        break;
      if (type == XCB_FOCUS_IN) {
        // The test keeps an activation the shim already knows of from being carried out twice.
        if (win::GetActiveWindow() != hwnd) win::drivers::Activate(hwnd);
      } else {
        // Keys held while the focus went elsewhere come up there.
        win::keyboard::ReleaseAllKeys();
        // Only if this window is still the active one: a late report must not deactivate another
        // window that has become active since.
        if (win::GetActiveWindow() == hwnd) win::drivers::Activate(nullptr);
      }
      break;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      // The same event type for both: xcb_key_release_event_t is this.
      auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
      HWND hwnd = FindByXid(e->event);
      // The event's detail is the keycode. A result of 0 means that no virtual key belongs to it,
      // and the event is dropped.
      const uint16_t vk = keys_ ? keys_->VirtualKeyOf(e->detail) : 0;
      if (hwnd && vk) win::keyboard::SendKey(hwnd, vk, type == XCB_KEY_PRESS);
      break;
    }
    case XCB_MAPPING_NOTIFY:
      if (keys_) keys_->Refresh(event);
      break;
    default:
      break;
  }
}

void X11Backend::HandleConfigure(const xcb_configure_notify_event_t& e) {
  HWND hwnd = FindByXid(e.window);
  Window* w = Find(hwnd);
  if (!w) return;
  Rect reported{e.x, e.y, e.width, e.height};
  // By ICCCM a window manager's synthetic report already carries root coordinates. A real one is
  // relative to the parent, which after reparenting is the frame.
  const bool synthetic = (e.response_type & 0x80) != 0;
  if (!synthetic && w->parent && w->parent != root_) {
    // Relative to a window manager's frame: ask where that is on the root.
    auto reply = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, w->xid, root_, 0, 0), nullptr);
    if (!reply) return;
    reported.x = reply->dst_x;
    reported.y = reply->dst_y;
    std::free(reply);
    w = Find(hwnd);
    if (!w) return;
  }
  // The server handles requests in order, so a match also settles the older ones. With A, B and C
  // waiting, a report of B removes A and B and leaves C.
  auto asked = std::find(w->pending.begin(), w->pending.end(), reported);
  if (asked != w->pending.end()) {
    w->pending.erase(w->pending.begin(), asked + 1);
    w->x_rect = reported;
    return;
  }
  // A rectangle that was not asked for means someone else has placed the window, so the echoes
  // still awaited no longer count.
  w->pending.clear();
  if (reported == w->x_rect) return;
  w->x_rect = reported;
  UserStep(hwnd, *w, reported);
}

void X11Backend::UserStep(HWND hwnd, Window& w, const Rect& reported) {
  if (!w.mapped || WindowManagerInCharge(hwnd)) return;
  // The window rectangle around the reported X window, with the frame the
  // shim has now.
  RECT wr{};
  win::GetWindowRect(hwnd, &wr);
  const Rect now = DesiredRect(hwnd);
  // Keeps the frame's margins and moves them with the X window. With a window of 92, 69, 408, 308
  // around an X window at 100, 100 of 300 by 200, a report at 150, 100 proposes 142, 69, 458, 308:
  // the same size, 50 further right.
  const RECT proposal{reported.x - (now.x - wr.left), reported.y - (now.y - wr.top),
                      reported.x + reported.width + (wr.right - (now.x + now.width)),
                      reported.y + reported.height + (wr.bottom - (now.y + now.height))};
  if (SameRect(proposal, wr)) return;
  if (!w.seen_mapped) {
    // The window manager placing a window it is mapping: no drag.
    win::SetWindowPos(hwnd, nullptr, proposal.left, proposal.top, proposal.right - proposal.left,
                      proposal.bottom - proposal.top, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    MarkDirty(hwnd);
    return;
  }
  // The first step opens the size-move phase and later ones join it, so EnterSizeMove and the
  // ExitSizeMove in EndDrag come in pairs while the window lives.
  if (!w.in_drag) {
    w.in_drag = true;
    win::drivers::EnterSizeMove(hwnd);
  }
  // The size decides, not the position, because a drag of the left or top edge changes both.
  const bool sized = proposal.right - proposal.left != wr.right - wr.left ||
                     proposal.bottom - proposal.top != wr.bottom - wr.top;
  if (sized)
    win::drivers::ResizeStep(hwnd, EdgeFor(wr, proposal), proposal);
  else
    win::drivers::MoveStep(hwnd, proposal);
  // The step ran the shim's handling, which may have destroyed the window, so w must not be used
  // from here on.
  Window* still = Find(hwnd);
  if (!still) return;
  // What the step refused or clamped goes back to X at the flush.
  still->dirty = true;
  // X does not report the end of a drag. Each step starts the timer anew, and a quiet spell of
  // kSettleTime counts as the end.
  if (!still->settle) still->settle = std::make_unique<base::OneShotTimer>();
  still->settle->Start(kSettleTime,
                       base::BindOnce(&X11Backend::EndDrag, weak_factory_.GetWeakPtr(), hwnd));
}

void X11Backend::EndDrag(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || !w->in_drag) return;
  // Cleared before the call, so anything ExitSizeMove sets off already sees the drag as over.
  w->in_drag = false;
  win::drivers::ExitSizeMove(hwnd);
}

void X11Backend::HandleProperty(const xcb_property_notify_event_t& e) {
  HWND hwnd = FindByXid(e.window);
  if (!hwnd || e.state != XCB_PROPERTY_NEW_VALUE) return;
  const bool net_state = e.atom == atoms_[kNetWmState];
  if (!net_state && e.atom != atoms_[kWmState]) return;
  // The length of 64 is in 32-bit units, so up to 64 atoms are read.
  auto reply = xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, e.window, e.atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
      nullptr);
  if (!reply) return;
  std::vector<uint32_t> values;
  if (reply->format == 32) {
    auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The value length is in bytes: 12 bytes make three atoms.
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  Window* w = Find(hwnd);
  // While the window is unmapped, WriteStates writes the state property itself, so a change of it
  // then tells nothing new.
  if (!w || !w->mapped) return;
  if (net_state) {
    auto has = [&](uint32_t a) { return std::find(values.begin(), values.end(), a) != values.end(); };
    // Both directions are required: a window stretched only vertically counts as not maximized,
    // since the shim has one zoomed state.
    const bool maximized = has(atoms_[kNetWmStateMaximizedVert]) && has(atoms_[kNetWmStateMaximizedHorz]);
    // Commands go out only when the shim disagrees with X, which stops the two from answering each
    // other's changes without end.
    if (maximized && !win::IsZoomed(hwnd) && !win::IsIconic(hwnd))
      win::drivers::SystemCommand(hwnd, win::SC_MAXIMIZE);
    else if (!maximized && win::IsZoomed(hwnd))
      win::drivers::SystemCommand(hwnd, win::SC_RESTORE);
    return;
  }
  if (values.empty()) return;
  if (values[0] == kIconicState) {
    // Noted before the command, so that the sync it leads to finds X already iconic and does not
    // ask for iconifying again.
    w->iconic = true;
    if (!win::IsIconic(hwnd)) win::drivers::SystemCommand(hwnd, win::SC_MINIMIZE);
  } else if (values[0] == kNormalState) {
    w->iconic = false;
    if (win::IsIconic(hwnd)) win::drivers::SystemCommand(hwnd, win::SC_RESTORE);
  }
}

void X11Backend::HandleClientMessage(const xcb_client_message_event_t& e) {
  HWND hwnd = FindByXid(e.window);
  // Format 32 is required because the message is read as 32-bit words; the first names the
  // protocol.
  if (!hwnd || e.type != atoms_[kWmProtocols] || e.format != 32) return;
  if (e.data.data32[0] == atoms_[kWmDeleteWindow]) win::drivers::Close(hwnd);
}

void X11Backend::CheckConnection() {
  if (!connection_ || !xcb_connection_has_error(connection_)) return;
  LOG(ERROR) << "the connection to the X server was lost; windows are no longer shown";
  // The same order as in the destructor. The null connection_ set below is what the loops in
  // Flush, OnReadable and DrainQueuedEvents test before going on.
  watch_.reset();
  keys_.reset();
  xcb_disconnect(connection_);
  connection_ = nullptr;
  // No destroy requests are needed, as there is no server left to take them.
  windows_.clear();
  if (win::GetWindowBackend() != this) return;
  // Not from inside our own call: the replacement deletes this back end.
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<X11Backend> backend) {
        // Tested again when the task runs, since the back end may have been deleted or replaced in
        // the meantime.
        if (backend && win::GetWindowBackend() == backend.get())
          // The windows keep the sizes they were made with.
          win::SetWindowBackend(std::make_unique<win::HeadlessBackend>(
              win::HeadlessBackend::Options{.frames_outside_windows = true}));
      },
      weak_factory_.GetWeakPtr()));
}

}  // namespace platform::x11
