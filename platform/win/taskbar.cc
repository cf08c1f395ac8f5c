/*
 * Keeps an in-memory model of each window's taskbar button and offers it through a
 * reference-counted ITaskbarList3 object. CoCreateInstance makes the object, HrInit must succeed
 * on it, and the per-window methods then pass through Change, which edits a copy of the button
 * state and stores it only on success. The state is shared by all objects and outlives them, so
 * releasing a list undoes nothing. The test reader and the click driver look at that same state.
 */
#include "platform/win/taskbar.h"

#include "platform/win/jump_list.h"

#include <algorithm>
#include <map>

#include "platform/base/strings.h"
#include "platform/win/drivers.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {

namespace {

struct TaskbarState {
  TaskbarListFailure failure = TaskbarListFailure::kNone;
  int live = 0;
  // Entries are not removed when their window is destroyed, so a reader that needs a living window
  // has to check IsWindow itself.
  std::map<HWND, TaskbarButtonState> buttons;
};

TaskbarState& T() {
  static TaskbarState* state = new TaskbarState();
  return *state;
}

std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Reads the icon's bits at the time of the call, so the stored state holds no HICON. Empty when
// the handle yields no bits, which callers turn into E_INVALIDARG.
std::optional<IconBits> BitsOf(HICON icon) {
  IconBits bits;
  if (!GetIconBitsForTesting(icon, &bits)) return std::nullopt;
  return bits;
}

// Accepts exactly one state: a combination such as TBPF_NORMAL | TBPF_ERROR (0x6) equals none of
// the values and is refused.
bool KnownProgressState(TBPFLAG state) {
  return state == TBPF_NOPROGRESS || state == TBPF_INDETERMINATE || state == TBPF_NORMAL ||
         state == TBPF_ERROR || state == TBPF_PAUSED;
}

// Takes the fields a button's mask names.
bool ApplyButton(const THUMBBUTTON& in, ThumbnailButtonState* out) {
  // A field whose mask bit is missing keeps its former value, which is what lets an update change
  // only the flags, say. False means an unreadable icon; `out` may then be half changed, so
  // callers work on a list they can discard.
  if (in.dwMask & THB_ICON) {
    // The mask bit with a null icon removes the icon, unlike a missing mask bit, which keeps it.
    if (in.hIcon) {
      auto bits = BitsOf(in.hIcon);
      if (!bits) return false;
      out->icon = std::move(bits);
    } else {
      out->icon.reset();
    }
  }
  if (in.dwMask & THB_TOOLTIP) {
    // The search stops at the array's end, so a tip that fills all 260 characters without a
    // terminator is taken whole.
    const WCHAR* end = std::find(in.szTip, in.szTip + 260, u'\0');
    out->tooltip.assign(in.szTip, end);
  }
  if (in.dwMask & THB_FLAGS) out->flags = in.dwFlags;
  return true;
}

// The object starts with one reference, owned by whoever created it. The destructor is private, so
// it dies only through Release, and `live` follows construction and destruction.
class TaskbarList : public ITaskbarList3 {
 public:
  TaskbarList() { ++T().live; }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT HrInit() override {
    internal::LogCall("ITaskbarList3::HrInit", "");
    if (T().failure == TaskbarListFailure::kInit) return E_FAIL;
    initialised_ = true;
    return S_OK;
  }
  HRESULT AddTab(HWND hwnd) override {
    return Change("AddTab", hwnd, [](TaskbarButtonState& s) {
      s.tab = true;
      return S_OK;
    });
  }
  HRESULT DeleteTab(HWND hwnd) override {
    return Change("DeleteTab", hwnd, [](TaskbarButtonState& s) {
      s.tab = false;
      s.active = false;
      return S_OK;
    });
  }
  HRESULT ActivateTab(HWND hwnd) override {
    HRESULT hr = Change("ActivateTab", hwnd, [](TaskbarButtonState& s) {
      s.active = true;
      return S_OK;
    });
    // Runs only after the change was stored, so a refused call leaves the previously active window
    // active. Afterwards no other window's entry is active.
    if (SUCCEEDED(hr))
      for (auto& [other, state] : T().buttons)
        if (other != hwnd) state.active = false;
    return hr;
  }
  HRESULT SetActiveAlt(HWND hwnd) override { return ActivateTab(hwnd); }
  HRESULT MarkFullscreenWindow(HWND hwnd, BOOL fullscreen) override {
    return Change("MarkFullscreenWindow", hwnd, [&](TaskbarButtonState& s) {
      s.fullscreen = fullscreen != FALSE;
      return S_OK;
    });
  }
  HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) override {
    return Change("SetProgressValue", hwnd, [&](TaskbarButtonState& s) {
      s.completed = completed;
      s.total = total;
      // TBPF_ERROR and TBPF_PAUSED are kept, so a new value moves the bar without hiding either
      // condition.
      if (s.progress_state == TBPF_NOPROGRESS || s.progress_state == TBPF_INDETERMINATE)
        s.progress_state = TBPF_NORMAL;
      return S_OK;
    });
  }
  HRESULT SetProgressState(HWND hwnd, TBPFLAG state) override {
    return Change("SetProgressState", hwnd, [&](TaskbarButtonState& s) {
      if (!KnownProgressState(state)) return E_INVALIDARG;
      s.progress_state = state;
      return S_OK;
    });
  }
  HRESULT ThumbBarAddButtons(HWND hwnd, UINT count, THUMBBUTTON* buttons) override {
    return Change("ThumbBarAddButtons", hwnd, [&](TaskbarButtonState& s) {
      if (!buttons) return E_POINTER;
      // `buttons_added` is set only once the whole list was accepted, so a refused first attempt
      // may be repeated, while a second successful add is not possible.
      if (count == 0 || count > kMaxThumbnailButtons || s.buttons_added) return E_INVALIDARG;
      std::vector<ThumbnailButtonState> list(count);
      for (UINT i = 0; i < count; ++i) {
        list[i].id = buttons[i].iId;
        if (!ApplyButton(buttons[i], &list[i])) return E_INVALIDARG;
      }
      s.buttons = std::move(list);
      s.buttons_added = true;
      return S_OK;
    });
  }
  HRESULT ThumbBarUpdateButtons(HWND hwnd, UINT count, THUMBBUTTON* buttons) override {
    return Change("ThumbBarUpdateButtons", hwnd, [&](TaskbarButtonState& s) {
      if (!buttons) return E_POINTER;
      if (!s.buttons_added || count == 0 || count > kMaxThumbnailButtons) return E_INVALIDARG;
      std::vector<ThumbnailButtonState> list = s.buttons;  // all or nothing
      for (UINT i = 0; i < count; ++i) {
        // Buttons are matched by id, not position, and those not named stay as they are. If one id
        // occurs twice in the call, the later entry is applied on top of the earlier one.
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const ThumbnailButtonState& b) { return b.id == buttons[i].iId; });
        if (it == list.end() || !ApplyButton(buttons[i], &*it)) return E_INVALIDARG;
      }
      s.buttons = std::move(list);
      return S_OK;
    });
  }
  HRESULT SetOverlayIcon(HWND hwnd, HICON icon, LPCWSTR description) override {
    return Change("SetOverlayIcon", hwnd, [&](TaskbarButtonState& s) {
      // The description goes with the icon, so no text is left describing an overlay that is gone.
      if (!icon) {
        s.overlay.reset();
        s.overlay_description.clear();
        return S_OK;
      }
      auto bits = BitsOf(icon);
      if (!bits) return E_INVALIDARG;
      s.overlay = std::move(bits);
      s.overlay_description = Text(description);
      return S_OK;
    });
  }
  HRESULT SetThumbnailTooltip(HWND hwnd, LPCWSTR tip) override {
    return Change("SetThumbnailTooltip", hwnd, [&](TaskbarButtonState& s) {
      s.tooltip = Text(tip);
      return S_OK;
    });
  }
  HRESULT SetThumbnailClip(HWND hwnd, RECT* clip) override {
    return Change("SetThumbnailClip", hwnd, [&](TaskbarButtonState& s) {
      if (clip)
        s.clip = *clip;
      else
        s.clip.reset();
      return S_OK;
    });
  }

 private:
  ~TaskbarList() override { --T().live; }

  // The common path of the window methods. `f` edits a copy and its result decides whether the
  // copy replaces the stored state, so a failure halfway through `f` changes nothing.
  template <typename F>
  HRESULT Change(const char* name, HWND hwnd, F&& f) {
    internal::LogCall((std::string("ITaskbarList3::") + name).c_str(), HandleText(hwnd));
    // Logging comes before this check, so refused calls appear in the log as well. E_FAIL also
    // takes precedence over the invalid-window answer.
    if (!initialised_ || T().failure == TaskbarListFailure::kCalls) return E_FAIL;
    if (!IsWindow(hwnd)) return E_INVALIDARG;
    // Looking the window up creates a default entry, which remains even if `f` then refuses.
    // GetTaskbarButtonForTesting therefore finds a window whose only call failed.
    TaskbarButtonState next = T().buttons[hwnd];
    HRESULT hr = f(next);
    if (SUCCEEDED(hr)) T().buttons[hwnd] = std::move(next);
    return hr;
  }

  ULONG refs_ = 1;
  bool initialised_ = false;
};

}  // namespace

HRESULT CoCreateInstance(const CLSID& clsid, void* outer, DWORD context, const IID& iid,
                         void** object) {
  internal::LogCall("CoCreateInstance", base::StringPrintf("0x%x", context));
  if (!object) return E_POINTER;
  *object = nullptr;
  // Decided before the taskbar failure is looked at, so kCreate does not affect the jump list's
  // classes.
  if (clsid == CLSID_DestinationList || clsid == CLSID_EnumerableObjectCollection ||
      clsid == CLSID_ShellLink) {
    if (outer || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    return CoCreateJumpListObject(clsid, iid, object);
  }
  if (!(clsid == CLSID_TaskbarList) || outer || !(context & CLSCTX_INPROC_SERVER) ||
      T().failure == TaskbarListFailure::kCreate)
    return REGDB_E_CLASSNOTREG;
  // Reached only for the right class in the right context, so a wrong interface is told apart from
  // an unknown class.
  if (!(iid == IID_ITaskbarList3)) return E_NOINTERFACE;
  *object = static_cast<ITaskbarList3*>(new TaskbarList());
  return S_OK;
}

// The failure is read on each call, not at creation, so kInit and kCalls also affect objects that
// already exist.
void SetTaskbarListFailureForTesting(TaskbarListFailure failure) { T().failure = failure; }
int LiveTaskbarListCount() { return T().live; }

bool GetTaskbarButtonForTesting(HWND hwnd, TaskbarButtonState* state) {
  auto it = T().buttons.find(hwnd);
  if (it == T().buttons.end()) return false;
  if (state) *state = it->second;
  return true;
}

namespace drivers {
bool ClickThumbnailButton(HWND hwnd, UINT button_id) {
  auto it = T().buttons.find(hwnd);
  if (it == T().buttons.end() || !it->second.buttons_added || !IsWindow(hwnd)) return false;
  for (const ThumbnailButtonState& b : it->second.buttons) {
    if (b.id != button_id) continue;
    // One of these bits is enough to refuse: together they are 0x19, so THBF_DISMISSONCLICK (0x2)
    // alone still lets the click through.
    if (b.flags & (THBF_HIDDEN | THBF_DISABLED | THBF_NONINTERACTIVE)) return false;
    return ThumbnailButtonClick(hwnd, static_cast<WORD>(button_id));
  }
  return false;
}
}  // namespace drivers

namespace internal {
// Objects still held keep working on an empty state.
void ResetTaskbarListForTesting() {
  // The destructors of objects still held will lower this count later; starting again from 0 would
  // take it below zero.
  const int live = T().live;
  T() = TaskbarState();
  T().live = live;
}
}  // namespace internal

}  // namespace platform::win
