// The shell's taskbar list: a window's taskbar button (tab), progress,
// overlay icon, thumbnail toolbar buttons, thumbnail clip and tooltip, as
// the runtime reaches them through the COM interface ITaskbarList3. State
// only, on the shim's thread; the shell's side is read with
// GetTaskbarButtonForTesting, and a user's click on a thumbnail button comes
// in through drivers::ClickThumbnailButton.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/types.h"

namespace platform::win {

using ULONG = uint32_t;
using ULONGLONG = uint64_t;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
static_assert(sizeof(GUID) == 16);
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

inline constexpr CLSID CLSID_TaskbarList = {
    0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
inline constexpr IID IID_ITaskbarList3 = {
    0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

enum TBPFLAG : int32_t {
  TBPF_NOPROGRESS = 0,
  TBPF_INDETERMINATE = 0x1,
  TBPF_NORMAL = 0x2,
  TBPF_ERROR = 0x4,
  TBPF_PAUSED = 0x8,
};

// THUMBBUTTON.dwMask bits and dwFlags values.
constexpr DWORD THB_BITMAP = 0x1;
constexpr DWORD THB_ICON = 0x2;
constexpr DWORD THB_TOOLTIP = 0x4;
constexpr DWORD THB_FLAGS = 0x8;
constexpr DWORD THBF_ENABLED = 0x0;
constexpr DWORD THBF_DISABLED = 0x1;
constexpr DWORD THBF_DISMISSONCLICK = 0x2;
constexpr DWORD THBF_NOBACKGROUND = 0x4;
constexpr DWORD THBF_HIDDEN = 0x8;
constexpr DWORD THBF_NONINTERACTIVE = 0x10;

struct THUMBBUTTON {
  DWORD dwMask;
  UINT iId;
  UINT iBitmap;
  HICON hIcon;
  WCHAR szTip[260];
  DWORD dwFlags;
};
static_assert(sizeof(THUMBBUTTON) == 552);
// The shell takes at most this many thumbnail buttons per window.
constexpr UINT kMaxThumbnailButtons = 7;

// Every method but AddRef, Release and HrInit fails with E_FAIL before
// HrInit succeeded, and with E_INVALIDARG for a handle that is not a window.
class ITaskbarList3 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT HrInit() = 0;
  virtual HRESULT AddTab(HWND hwnd) = 0;
  virtual HRESULT DeleteTab(HWND hwnd) = 0;
  virtual HRESULT ActivateTab(HWND hwnd) = 0;
  virtual HRESULT SetActiveAlt(HWND hwnd) = 0;
  virtual HRESULT MarkFullscreenWindow(HWND hwnd, BOOL fullscreen) = 0;
  // A value moves a window without progress, or with indeterminate
  // progress, to TBPF_NORMAL, as the shell does.
  virtual HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) = 0;
  virtual HRESULT SetProgressState(HWND hwnd, TBPFLAG state) = 0;
  // 1 to kMaxThumbnailButtons buttons, once per window; later changes go
  // through ThumbBarUpdateButtons (by iId; an unknown id is E_INVALIDARG).
  virtual HRESULT ThumbBarAddButtons(HWND hwnd, UINT count, THUMBBUTTON* buttons) = 0;
  virtual HRESULT ThumbBarUpdateButtons(HWND hwnd, UINT count, THUMBBUTTON* buttons) = 0;
  // The shell keeps its own copy of the icon; null clears the overlay.
  virtual HRESULT SetOverlayIcon(HWND hwnd, HICON icon, LPCWSTR description) = 0;
  virtual HRESULT SetThumbnailTooltip(HWND hwnd, LPCWSTR tip) = 0;
  // Null clears the clip.
  virtual HRESULT SetThumbnailClip(HWND hwnd, RECT* clip) = 0;

 protected:
  virtual ~ITaskbarList3() = default;
};

// CLSID_TaskbarList with IID_ITaskbarList3 and the jump list's classes
// (jump_list.h), in-process, are known: anything else is
// REGDB_E_CLASSNOTREG or E_NOINTERFACE.
HRESULT CoCreateInstance(const CLSID& clsid, void* outer, DWORD context, const IID& iid,
                         void** object);

// --- The shim's own controls -------------------------------------------------

enum class TaskbarListFailure {
  kNone,
  kCreate,  // CoCreateInstance answers REGDB_E_CLASSNOTREG
  kInit,    // HrInit answers E_FAIL
  kCalls,   // every other method answers E_FAIL
};
void SetTaskbarListFailureForTesting(TaskbarListFailure failure);
// Taskbar-list objects not yet released.
int LiveTaskbarListCount();

struct ThumbnailButtonState {
  UINT id = 0;
  DWORD flags = THBF_ENABLED;
  std::u16string tooltip;
  std::optional<IconBits> icon;
};
struct TaskbarButtonState {
  // Set by AddTab (true) and DeleteTab (false); unset when neither was
  // called and the shell decides by itself.
  std::optional<bool> tab;
  bool active = false;
  bool fullscreen = false;
  TBPFLAG progress_state = TBPF_NOPROGRESS;
  ULONGLONG completed = 0;
  ULONGLONG total = 0;
  std::optional<IconBits> overlay;
  std::u16string overlay_description;
  bool buttons_added = false;
  std::vector<ThumbnailButtonState> buttons;
  std::optional<RECT> clip;
  std::u16string tooltip;
};
// False when no taskbar-list call reached the window.
bool GetTaskbarButtonForTesting(HWND hwnd, TaskbarButtonState* state);

namespace drivers {
// A user's click on a thumbnail toolbar button, as the shell delivers it:
// only to a button added to the window that is neither hidden, disabled
// nor non-interactive (WM_COMMAND with THBN_CLICKED, drivers.h).
bool ClickThumbnailButton(HWND hwnd, UINT button_id);
}  // namespace drivers

}  // namespace platform::win
