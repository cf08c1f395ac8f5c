/*
 * Lets code in the process claim keyboard shortcuts for the whole desktop and hear when they are
 * pressed. GlobalAcceleratorListener maps each shortcut to the one observer holding it and leaves
 * the claim itself to a backend chosen once, in its constructor: X11 key grabs where an X server
 * answers, otherwise the shim's hot keys. With X11, a separate thread waits for presses and posts
 * them to a task runner; the shim delivers them as messages to a hidden window. Both ways end in
 * OnPressed, which finds the observer. The registration map has no lock, so registering,
 * unregistering and OnPressed belong on one thread.
 */
#include "platform/ui/global_accelerator_listener.h"

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/win/hotkeys.h"
#include "platform/win/shim.h"

namespace platform::ui {
namespace {

// --- X11 ---------------------------------------------------------------------

// The keysym of a key code's unshifted key on a US layout; 0 for codes that
// have none.
uint32_t KeysymOf(uint16_t code) {
  // Letters map to the lower-case keysym: VK_C is 2 past VK_A and gives 'c'. In the same way VK_F5
  // gives 0xffbe + 4, which is 0xffc2.
  if (code >= VK_A && code <= VK_Z) return 'a' + (code - VK_A);
  if (code >= VK_0 && code <= VK_9) return code;  // '0'..'9'
  if (code >= VK_F1 && code <= VK_F24) return 0xffbe + (code - VK_F1);
  if (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) return 0xffb0 + (code - VK_NUMPAD0);
  struct Entry {
    uint16_t code;
    uint32_t keysym;
  };
  static constexpr Entry kTable[] = {
      {VK_BACK, 0xff08},       {VK_TAB, 0xff09},          {VK_CLEAR, 0xff0b},
      {VK_RETURN, 0xff0d},     {VK_PAUSE, 0xff13},        {VK_CAPITAL, 0xffe5},
      {VK_ESCAPE, 0xff1b},     {VK_SPACE, 0x20},          {VK_PRIOR, 0xff55},
      {VK_NEXT, 0xff56},       {VK_END, 0xff57},          {VK_HOME, 0xff50},
      {VK_LEFT, 0xff51},       {VK_UP, 0xff52},           {VK_RIGHT, 0xff53},
      {VK_DOWN, 0xff54},       {VK_SELECT, 0xff60},       {VK_PRINT, 0xff61},
      {VK_EXECUTE, 0xff62},    {VK_SNAPSHOT, 0xff61},     {VK_INSERT, 0xff63},
      {VK_DELETE, 0xffff},     {VK_HELP, 0xff6a},         {VK_APPS, 0xff67},
      {VK_MULTIPLY, 0xffaa},   {VK_ADD, 0xffab},          {VK_SEPARATOR, 0xffac},
      {VK_SUBTRACT, 0xffad},   {VK_DECIMAL, 0xffae},      {VK_DIVIDE, 0xffaf},
      {VK_NUMLOCK, 0xff7f},    {VK_SCROLL, 0xff14},       {VK_OEM_1, ';'},
      {VK_OEM_PLUS, '='},      {VK_OEM_COMMA, ','},       {VK_OEM_MINUS, '-'},
      {VK_OEM_PERIOD, '.'},    {VK_OEM_2, '/'},           {VK_OEM_3, '`'},
      {VK_OEM_4, '['},         {VK_OEM_5, '\\'},          {VK_OEM_6, ']'},
      {VK_OEM_7, '\''},        {VK_OEM_102, 0xfd1e},
      {VK_VOLUME_MUTE, 0x1008ff12},      {VK_VOLUME_DOWN, 0x1008ff11},
      {VK_VOLUME_UP, 0x1008ff13},        {VK_MEDIA_NEXT_TRACK, 0x1008ff17},
      {VK_MEDIA_PREV_TRACK, 0x1008ff16}, {VK_MEDIA_STOP, 0x1008ff15},
      {VK_MEDIA_PLAY_PAUSE, 0x1008ff14},
  };
  for (const Entry& e : kTable)
    if (e.code == code) return e.keysym;
  return 0;
}

constexpr uint32_t kNumLockKeysym = 0xff7f;
constexpr uint32_t kScrollLockKeysym = 0xff14;
constexpr uint32_t kAltKeysym = 0xffe9;    // Alt_L
constexpr uint32_t kSuperKeysym = 0xffeb;  // Super_L
constexpr uint32_t kLevel3Keysym = 0xfe03; // ISO_Level3_Shift (AltGr)
// X's error when another client already holds the grab: an expected refusal, so Grab returns false
// without logging it.
constexpr uint8_t kBadAccess = 10;

// Claims shortcuts as key grabs on the root window. Grab and Ungrab run on the caller's thread
// while thread_ waits for events on the same connection, so grabbed_ and symbols_ each have their
// own mutex.
class X11HotKeys : public GlobalAcceleratorListener::Backend {
 public:
  // Null when no X server answers.
  static std::unique_ptr<X11HotKeys> Connect() {
    // A failed Open leaves whatever it made to the destructor, which checks each piece before
    // releasing it.
    auto hotkeys = std::unique_ptr<X11HotKeys>(new X11HotKeys());
    if (!hotkeys->Open()) return nullptr;
    return hotkeys;
  }

  ~X11HotKeys() override {
    // The thread uses connection_ and symbols_, so it must be joined before either is released.
    if (thread_.joinable()) {
      // Our own client message to our own window ends the thread's wait.
      xcb_client_message_event_t stop = {};
      stop.response_type = XCB_CLIENT_MESSAGE;
      stop.format = 32;
      stop.window = window_;
      stop.type = XCB_ATOM_NONE;
      // An empty event mask sends the message to the client that created window_, which is this
      // one; without the flush it could stay in the output buffer and join() would wait for ever.
      xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&stop));
      xcb_flush(connection_);
      thread_.join();
    }
    if (symbols_) xcb_key_symbols_free(symbols_);
    if (connection_) xcb_disconnect(connection_);
  }

  bool Grab(const Accelerator& accelerator) override {
    uint16_t modifiers;
    std::vector<xcb_keycode_t> keycodes;
    if (!Translate(accelerator, &modifiers, &keycodes)) return false;
    std::vector<xcb_void_cookie_t> cookies;
    // A grab matches modifiers exactly, so each lock state needs its own. With Control as 4 and
    // lock bits 2 and 16, Ctrl+A is grabbed with 4, 6, 20 and 22. All are queued before the first
    // check, which saves waiting for each in turn.
    for (xcb_keycode_t keycode : keycodes)
      for (uint16_t variant : lock_variants_)
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers | variant,
                                               keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    // Goes on after a refusal so that every request's outcome is collected and every error freed.
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        if (error->error_code != kBadAccess)
          LOG(WARNING) << "key grab failed with X error " << int{error->error_code};
        refused = true;
        free(error);
      }
    }
    if (refused) {
      // Some variants may be ours now: the shortcut is all or nothing. An
      // ungrab never touches another client's grab.
      for (xcb_keycode_t keycode : keycodes)
        for (uint16_t variant : lock_variants_)
          xcb_ungrab_key(connection_, keycode, root_, modifiers | variant);
      xcb_flush(connection_);
      return false;
    }
    // The lock bits are left out of the map key, as WaitForPresses removes them from a press
    // before looking it up.
    std::lock_guard<std::mutex> guard(lock_);
    for (xcb_keycode_t keycode : keycodes) grabbed_[{keycode, modifiers}] = accelerator;
    return true;
  }

  void Ungrab(const Accelerator& accelerator) override {
    uint16_t modifiers;
    std::vector<xcb_keycode_t> keycodes;
    if (!Translate(accelerator, &modifiers, &keycodes)) return;
    // Ungrabs have no reply, but the server handles one client's requests in order, so the reply
    // to the focus request sent after them shows they are done.
    for (xcb_keycode_t keycode : keycodes)
      for (uint16_t variant : lock_variants_)
        xcb_ungrab_key(connection_, keycode, root_, modifiers | variant);
    // Done once the server has it: another program may grab it right away.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::lock_guard<std::mutex> guard(lock_);
    for (xcb_keycode_t keycode : keycodes) grabbed_.erase({keycode, modifiers});
  }

 private:
  X11HotKeys() = default;

  bool Open() {
    // xcb_connect returns an object even on failure, and it must still be disconnected, which the
    // destructor does.
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (!screen) return false;
    root_ = screen->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
    if (!symbols_) return false;
    // Needs symbols_, and runs before thread_ starts, so MaskOf may use symbols_ without
    // symbols_lock_.
    ReadModifierMasks();
    // Off-screen, input-only and never mapped: its one use is as the address for the stop message.
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection_);
    runner_ = base::GetThreadTaskRunner(base::ThreadId::kUI);
    if (!runner_) runner_ = base::SingleThreadTaskRunner::GetCurrentDefault();
    // Started last, since the thread reads window_, ignored_ and runner_ without a lock.
    thread_ = std::thread([this] { WaitForPresses(); });
    return true;
  }

  // The modifier bit a key is mapped to, or 0.
  uint16_t MaskOf(const xcb_get_modifier_mapping_reply_t* mapping, uint32_t keysym) {
    xcb_keycode_t* wanted = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (!wanted) return 0;
    uint16_t mask = 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
    const int per = mapping->keycodes_per_modifier;
    // The mapping is eight rows of `per` key codes, a row for each modifier bit. With four codes a
    // row, a match at index 17 is in row 4 and gives 1 << 4, which is 16.
    for (int modifier = 0; modifier < 8 && !mask; ++modifier)
      for (int i = 0; i < per && !mask; ++i)
        for (xcb_keycode_t* k = wanted; *k != XCB_NO_SYMBOL; ++k)
          if (codes[modifier * per + i] == *k && *k != 0) mask = 1 << modifier;
    free(wanted);
    return mask;
  }

  void ReadModifierMasks() {
    xcb_get_modifier_mapping_reply_t* mapping = xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (mapping) {
      num_lock_ = MaskOf(mapping, kNumLockKeysym);
      scroll_lock_ = MaskOf(mapping, kScrollLockKeysym);
      alt_ = MaskOf(mapping, kAltKeysym);
      super_ = MaskOf(mapping, kSuperKeysym);
      level3_ = MaskOf(mapping, kLevel3Keysym);
      free(mapping);
    }
    // The usual assignments where the server's map says nothing.
    if (!alt_) alt_ = XCB_MOD_MASK_1;
    if (!super_) super_ = XCB_MOD_MASK_4;
    if (!level3_) level3_ = XCB_MOD_MASK_5;
    // Every combination of the lock keys' bits, none first.
    std::vector<uint16_t> locks = {XCB_MOD_MASK_LOCK};
    // A zero or repeated bit would only double the variants with duplicates. Two distinct bits
    // give 4 variants and three give 8.
    for (uint16_t mask : {num_lock_, scroll_lock_})
      if (mask && std::find(locks.begin(), locks.end(), mask) == locks.end()) locks.push_back(mask);
    lock_variants_.clear();
    for (uint32_t subset = 0; subset < (1u << locks.size()); ++subset) {
      uint16_t variant = 0;
      for (size_t i = 0; i < locks.size(); ++i)
        if (subset & (1u << i)) variant |= locks[i];
      lock_variants_.push_back(variant);
    }
    ignored_ = 0;
    for (uint16_t mask : locks) ignored_ |= mask;
  }

  // The X modifiers and key codes of a shortcut; false when X cannot say
  // it (no key for it here, a modifier X has no bit for, or a lock key's
  // bit, which every grab leaves free).
  bool Translate(const Accelerator& accelerator, uint16_t* modifiers,
                 std::vector<xcb_keycode_t>* keycodes) {
    if (accelerator.modifiers() & EF_FUNCTION_DOWN) return false;
    uint16_t mods = 0;
    if (accelerator.IsShiftDown()) mods |= XCB_MOD_MASK_SHIFT;
    if (accelerator.IsCtrlDown()) mods |= XCB_MOD_MASK_CONTROL;
    if (accelerator.IsAltDown()) mods |= alt_;
    if (accelerator.IsCmdDown()) mods |= super_;
    if (accelerator.modifiers() & EF_ALTGR_DOWN) mods |= level3_;
    // WaitForPresses strips these bits, so a shortcut that needed one would never be found in
    // grabbed_.
    if (mods & ignored_) return false;
    uint32_t keysym = KeysymOf(accelerator.key_code());
    if (!keysym) return false;
    xcb_keycode_t* codes;
    {
      std::lock_guard<std::mutex> guard(symbols_lock_);
      codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    }
    if (!codes) return false;
    keycodes->clear();
    // One keysym can sit on several keys, and all of them are grabbed; a key code listed twice is
    // kept once.
    for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k)
      if (std::find(keycodes->begin(), keycodes->end(), *k) == keycodes->end())
        keycodes->push_back(*k);
    free(codes);
    *modifiers = mods;
    return !keycodes->empty();
  }

  // The listener's thread: key presses of our grabs go to the UI thread.
  void WaitForPresses() {
    // A null event means the connection has broken, which ends the thread as well.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
      // The top bit marks events made by xcb_send_event, as the stop message is; dropping it lets
      // the kinds compare.
      const uint8_t kind = event->response_type & 0x7f;
      if (kind == XCB_CLIENT_MESSAGE &&
          reinterpret_cast<xcb_client_message_event_t*>(event)->window == window_) {
        free(event);
        return;
      }
      if (kind == XCB_KEY_PRESS) {
        // The low eight bits of state are Shift to Mod5. With ignored_ at 0x12 and Num Lock on as
        // 0x10, Ctrl+A arrives as 0x14 and becomes 0x04, as Grab stored it.
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Buttons and lock keys are not part of a shortcut.
        const uint16_t mods = press->state & 0xff & ~ignored_;
        bool found = false;
        Accelerator accelerator;
        {
          std::lock_guard<std::mutex> guard(lock_);
          auto it = grabbed_.find({press->detail, mods});
          if (it != grabbed_.end()) {
            accelerator = it->second;
            found = true;
          }
        }
        if (found) {
          // The shortcut is copied into the task, so the task touches neither grabbed_ nor this
          // object; OnPressed drops it if the shortcut has been unregistered by then.
          runner_->PostTask(base::BindOnce(
              [](Accelerator pressed) { GlobalAcceleratorListener::GetInstance()->OnPressed(pressed); },
              accelerator));
        }
      } else if (kind == XCB_MAPPING_NOTIFY) {
        // Later shortcuts find their keys in the new map; those held keep
        // the key codes they were grabbed with.
        std::lock_guard<std::mutex> guard(symbols_lock_);
        xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
      }
      free(event);
    }
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;
  // Read on the UI thread, refreshed on the listener's.
  std::mutex symbols_lock_;
  xcb_key_symbols_t* symbols_ = nullptr;
  // Set in Open and fixed from then on, which is why these masks, ignored_ and lock_variants_ need
  // no lock.
  uint16_t num_lock_ = 0, scroll_lock_ = 0, alt_ = 0, super_ = 0, level3_ = 0;
  uint16_t ignored_ = XCB_MOD_MASK_LOCK;
  std::vector<uint16_t> lock_variants_;
  std::shared_ptr<base::SingleThreadTaskRunner> runner_;
  std::thread thread_;
  // (key code, modifiers) -> shortcut; read by the listener's thread.
  std::mutex lock_;
  std::map<std::pair<xcb_keycode_t, uint16_t>, Accelerator> grabbed_;
};

// --- The shim's hot keys -----------------------------------------------------

constexpr char16_t kHotKeyWindowClass[] = u"BrivanelGlobalHotKeys";

// Claims shortcuts through RegisterHotKey and receives them as WM_HOTKEY in its own window. Each
// shortcut held has an id in ids_, which serves to unregister it and to recognise its message.
class ShimHotKeys : public GlobalAcceleratorListener::Backend {
 public:
  ~ShimHotKeys() override {
    if (window_) win::DestroyWindow(window_);
  }

  bool Grab(const Accelerator& accelerator) override {
    win::UINT modifiers = 0;
    if (!Translate(accelerator, &modifiers)) return false;
    if (!window_ && !MakeWindow()) return false;
    const int32_t id = next_id_;
    if (!win::RegisterHotKey(window_, id, modifiers | win::MOD_NOREPEAT, accelerator.key_code()))
      return false;
    // A refused shortcut does not use up its id. Ids run from 1 to 0xBFFF and then start at 1
    // again.
    next_id_ = next_id_ == kLastId ? 1 : next_id_ + 1;
    ids_[accelerator] = id;
    return true;
  }

  void Ungrab(const Accelerator& accelerator) override {
    auto it = ids_.find(accelerator);
    if (it == ids_.end()) return;
    win::UnregisterHotKey(window_, it->second);
    ids_.erase(it);
  }

 private:
  // Application hot-key ids are 0x0000 to 0xBFFF.
  static constexpr int32_t kLastId = 0xBFFF;

  static bool Translate(const Accelerator& accelerator, win::UINT* modifiers) {
    return HotKeyModifiersOf(accelerator, modifiers);
  }

  static win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM w_param,
                                 win::LPARAM l_param) {
    if (message != win::WM_HOTKEY) return win::DefWindowProcW(hwnd, message, w_param, l_param);
    // The id names the shortcut; the modifiers and key in l_param say the
    // same.
    auto* self = reinterpret_cast<ShimHotKeys*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
    // Null until MakeWindow has stored the pointer.
    if (!self) return 0;
    for (const auto& [accelerator, id] : self->ids_) {
      if (id != static_cast<int32_t>(w_param)) continue;
      GlobalAcceleratorListener::GetInstance()->OnPressed(accelerator);
      // Leave the loop at once: the observer may have registered or unregistered shortcuts, which
      // changes ids_.
      break;
    }
    return 0;
  }

  bool MakeWindow() {
    win::WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &WindowProc;
    window_class.lpszClassName = kHotKeyWindowClass;
    win::RegisterClassExW(&window_class);  // fails harmlessly once registered
    // Never shown: it only receives WM_HOTKEY.
    window_ = win::CreateWindowExW(0, kHotKeyWindowClass, u"", win::WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, nullptr, nullptr);
    if (!window_) return false;
    // Lets the static WindowProc find this object, which destroys the window in its destructor and
    // so outlives it.
    win::SetWindowLongPtrW(window_, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
    return true;
  }

  win::HWND window_ = nullptr;
  int32_t next_id_ = 1;
  std::map<Accelerator, int32_t> ids_;
};

}  // namespace

// Fn and AltGr have no bit among the hot-key modifiers, so a shortcut with either is refused, and
// *modifiers is then left unwritten.
bool HotKeyModifiersOf(const Accelerator& accelerator, uint32_t* modifiers) {
  if (accelerator.modifiers() & (EF_FUNCTION_DOWN | EF_ALTGR_DOWN)) return false;
  uint32_t mods = 0;
  if (accelerator.IsShiftDown()) mods |= win::MOD_SHIFT;
  if (accelerator.IsCtrlDown()) mods |= win::MOD_CONTROL;
  if (accelerator.IsAltDown()) mods |= win::MOD_ALT;
  if (accelerator.IsCmdDown()) mods |= win::MOD_WIN;
  *modifiers = mods;
  return true;
}

GlobalAcceleratorListener* GlobalAcceleratorListener::GetInstance() {
  // Lives as long as the process: presses posted from the X11 thread may
  // arrive at any time.
  static GlobalAcceleratorListener* instance = new GlobalAcceleratorListener();
  return instance;
}

GlobalAcceleratorListener::GlobalAcceleratorListener() {
  const char* display = getenv("DISPLAY");
  // An empty DISPLAY counts as unset and goes straight to the shim, without the warning.
  if (display && *display) {
    if (std::unique_ptr<X11HotKeys> x11 = X11HotKeys::Connect()) {
      backend_ = std::move(x11);
      uses_x11_ = true;
      return;
    }
    LOG(WARNING) << "no X server answered: global shortcuts are the headless stand-in's";
  }
  backend_ = std::make_unique<ShimHotKeys>();
}

GlobalAcceleratorListener::~GlobalAcceleratorListener() = default;

bool GlobalAcceleratorListener::RegisterAccelerator(const Accelerator& accelerator,
                                                    Observer* observer) {
  auto it = registered_.find(accelerator);
  // Registering again for the same observer succeeds without a second grab and is not counted: one
  // UnregisterAccelerator releases it. Another observer is refused.
  if (it != registered_.end()) return it->second == observer;
  if (!backend_->Grab(accelerator)) return false;
  registered_[accelerator] = observer;
  return true;
}

void GlobalAcceleratorListener::UnregisterAccelerator(const Accelerator& accelerator,
                                                      Observer* observer) {
  auto it = registered_.find(accelerator);
  if (it == registered_.end() || it->second != observer) return;
  registered_.erase(it);
  backend_->Ungrab(accelerator);
}

void GlobalAcceleratorListener::UnregisterAccelerators(Observer* observer) {
  // Copies first, because UnregisterAccelerator erases from registered_ and would invalidate the
  // loop over it.
  std::vector<Accelerator> mine;
  for (const auto& [accelerator, holder] : registered_)
    if (holder == observer) mine.push_back(accelerator);
  for (const Accelerator& accelerator : mine) UnregisterAccelerator(accelerator, observer);
}

void GlobalAcceleratorListener::OnPressed(const Accelerator& accelerator) {
  auto it = registered_.find(accelerator);
  if (it == registered_.end()) return;
  it->second->OnKeyPressed(it->first);
}

}  // namespace platform::ui
