// The shim's windows as real X11 windows, on plain xcb.
//
// Out: each change the shim announces becomes a request to the X server (a
// window per top-level shim window, mapped while the shim shows it, with
// its geometry, title, class, protocols, size hints, owner, states,
// decorations, opacity and background pixel).
// In: what the window manager and the user do comes back through the
// shim's drivers, as Windows would send it (a close request -> SC_CLOSE, an
// unasked configure -> a sizing or moving step, focus -> activation, state
// changes -> system commands); the monitors become the screen's displays.
//
// Everything happens on the thread that connected, which needs a
// SingleThreadTaskExecutor: xcb's descriptor is watched on its pump, and a
// task observer sends what is queued and handles what xcb has already read
// after every task (a reply read from the socket pulls events into xcb's
// queue, where a level-triggered watch never sees them).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/base/message_pump.h"
#include "platform/x11/x11_keys.h"
#include "platform/base/run_loop.h"
#include "platform/base/time.h"
#include "platform/base/timer.h"
#include "platform/base/weak_ptr.h"
#include "platform/win/backend.h"


namespace platform::x11 {

class X11Backend : public win::WindowBackend, public base::TaskObserver {
 public:
  // How long after the last unasked configure a drag counts as ended
  // (WM_EXITSIZEMOVE): window managers announce no end of a drag.
  static constexpr base::TimeDelta kSettleTime = base::TimeDelta::FromMilliseconds(150);

  // Connects to `display` (empty: $DISPLAY). Null, with the reason in
  // `error`, when no X server answers.
  static std::unique_ptr<X11Backend> Connect(const std::string& display, std::string* error);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // win::WindowBackend:
  void OnCreated(win::HWND hwnd) override;
  void OnDestroyed(win::HWND hwnd) override;
  void OnShown(win::HWND hwnd) override;
  void OnHidden(win::HWND hwnd) override;
  void OnRectChanged(win::HWND hwnd, const win::RECT& rect) override;
  void OnStylesChanged(win::HWND hwnd, win::DWORD style, win::DWORD ex_style) override;
  void OnTitleChanged(win::HWND hwnd, const std::u16string& title) override;
  void OnOwnerChanged(win::HWND hwnd, win::HWND owner) override;
  void OnBackgroundChanged(win::HWND hwnd, win::COLORREF colour) override;
  void OnOpacityChanged(win::HWND hwnd, win::BYTE alpha) override;
  void OnStateChanged(win::HWND hwnd, int32_t state) override;
  void OnTrackLimitsChanged(win::HWND hwnd) override;
  // The window manager draws the frames.
  bool FramesOutsideWindows() const override { return true; }
  uint64_t ExternalWindowId(win::HWND hwnd) const override { return XWindowFor(hwnd); }
  bool QueryPointer(win::POINT* point) override;
  bool QueryIdleMilliseconds(uint32_t* idle) override;
  // Capture (x11_capture.cc): every program's top-level windows, their
  // pixels and icons, and areas of the root window.
  bool ListCaptureWindows(std::vector<CaptureWindow>* windows) override;
  bool CapturePixels(uint64_t external_id, const win::RECT& area, int32_t* width,
                     int32_t* height, std::vector<uint32_t>* pixels) override;
  bool WindowIconPixels(uint64_t external_id, int32_t* width, int32_t* height,
                        std::vector<uint32_t>* pixels) override;

  // base::TaskObserver:
  void WillProcessTask(const base::PendingTask& task) override {}
  void DidProcessTask(const base::PendingTask& task) override { Flush(); }

  // Brings X up to the shim's state, sends the requests and handles the
  // events already read. Runs after every task; callable at any time.
  void Flush();
  // The X window showing a shim window; 0 when none.
  uint32_t XWindowFor(win::HWND hwnd) const;
  // False once the connection is lost: then nothing more is sent and, if
  // this is the shim's back end, a headless one takes its place.
  bool connected() const { return connection_ != nullptr; }

 private:
  struct Rect {
    int32_t x = 0, y = 0, width = 1, height = 1;
    bool operator==(const Rect&) const = default;
  };
  struct Window {
    uint32_t xid = 0;
    uint32_t parent = 0;          // as X last said (reparenting window managers)
    bool dirty = true;            // the shim changed since the last flush
    bool want_mapped = false;     // the shim shows it
    bool mapped = false;          // we asked X to map it
    bool seen_mapped = false;     // X said it is mapped (once)
    bool iconic = false;          // X (or our request) says iconified
    bool have_x_rect = false;
    Rect x_rect;                  // what X has, as far as we know
    Rect last_sent;               // the last geometry we asked for
    std::deque<Rect> pending;     // configures sent, not reported yet
    std::vector<uint32_t> states; // _NET_WM_STATE as last asked
    bool decorations_written = false;
    bool frameless_written = false;
    std::string hints_written;    // WM_NORMAL_HINTS bytes as last written
    bool in_drag = false;
    std::unique_ptr<base::OneShotTimer> settle;
  };

  X11Backend(xcb_connection_t* connection, int screen_number);
  bool Initialize();
  void InternAtoms();
  void ReadDisplays();

  Window* Find(win::HWND hwnd);
  win::HWND FindByXid(uint32_t xid) const;
  void MarkDirty(win::HWND hwnd);
  void SyncWindow(win::HWND hwnd, Window& w);
  Rect DesiredRect(win::HWND hwnd) const;
  void Configure(Window& w, const Rect& r);
  void WriteHints(win::HWND hwnd, Window& w, const Rect& r);
  void WriteStates(win::HWND hwnd, Window& w);
  void WriteWmHints(Window& w, bool iconic);
  bool WindowManagerInCharge(win::HWND hwnd) const;
  bool IsFullScreen(win::HWND hwnd) const;

  void OnReadable();
  void DrainQueuedEvents();
  void HandleEvent(xcb_generic_event_t* event);
  void HandleConfigure(const xcb_configure_notify_event_t& event);
  void HandleProperty(const xcb_property_notify_event_t& event);
  void HandleClientMessage(const xcb_client_message_event_t& event);
  void UserStep(win::HWND hwnd, Window& w, const Rect& reported);
  void EndDrag(win::HWND hwnd);
  void CheckConnection();

  void SetProperty(uint32_t xid, uint32_t property, uint32_t type, int format, const void* data,
                   uint32_t count);
  void DeleteProperty(uint32_t xid, uint32_t property);
  void SendToRoot(uint32_t xid, uint32_t type, uint32_t d0, uint32_t d1 = 0, uint32_t d2 = 0);
  uint32_t PixelFor(win::COLORREF colour) const;
  // Capture helpers (x11_capture.cc).
  std::vector<uint32_t> CardinalProperty(uint32_t xid, uint32_t property, uint32_t max_items);
  std::u16string WindowTitle(uint32_t xid);
  bool IsViewable(uint32_t xid);

  xcb_connection_t* connection_;
  // Keycodes to virtual keys, while connected.
  std::unique_ptr<KeyMap> keys_;
  const int screen_number_;
  uint32_t root_ = 0;
  uint32_t root_visual_ = 0;
  uint32_t masks_[3] = {0xff0000, 0x00ff00, 0x0000ff};
  uint8_t randr_event_base_ = 0;
  bool has_randr_ = false;
  // Interned once, at connection.
  enum AtomId {
    kWmProtocols, kWmDeleteWindow, kWmState, kWmChangeState, kWmClientMachine, kUtf8String,
    kNetWmName, kNetWmPid, kNetWmState, kNetWmStateAbove, kNetWmStateSkipTaskbar,
    kNetWmStateMaximizedVert, kNetWmStateMaximizedHorz, kNetWmStateFullscreen,
    kNetWmStateModal, kNetWmWindowOpacity, kMotifWmHints, kNetClientListStacking,
    kNetClientList, kNetWmIcon, kAtomCount
  };
  uint32_t atoms_[kAtomCount] = {};
  std::map<win::HWND, Window> windows_;
  bool flushing_ = false;
  std::unique_ptr<base::FdWatchController> watch_;
  base::SingleThreadTaskExecutor* executor_ = nullptr;
  // The server announces no change of its monitor list when a client sets
  // or deletes a monitor (xrandr --setmonitor): the list is read again
  // every second and given to the screen when it differs.
  base::RepeatingTimer monitor_poll_;
  base::WeakPtrFactory<X11Backend> weak_factory_{this};
};

}  // namespace platform::x11
