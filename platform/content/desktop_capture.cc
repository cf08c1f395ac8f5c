/*
 * Lists screens and windows, captures their pixels and turns them into thumbnails. Each capturer
 * describes its sources with an id that its CaptureSource later resolves, so a window capturer has
 * to list before it captures. DesktopMediaList drives one capturer: a posted task calls Refresh,
 * which rebuilds the sources, and then tells an observer or runs a closure. Pixels arrive as
 * packed ARGB words and pass through FromArgb, whether captured, filled with one colour or taken
 * from an icon.
 */
#include "platform/content/desktop_capture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/ui/image_ops.h"
#include "platform/ui/screen.h"
#include "platform/win/backend.h"
#include "platform/win/gdi.h"
#include "platform/win/shim.h"

namespace platform::content {
namespace {

namespace win = platform::win;

// Kinds that tests switched off, shared by the whole process. The set is never deleted, so it
// stays usable while other statics are destroyed at exit.
std::set<DesktopCapturer::Kind>& UnavailableKinds() {
  static auto* kinds = new std::set<DesktopCapturer::Kind>();
  return *kinds;
}

// Another program's windows get ids the shim never hands out as window
// handles, so no id names both.
constexpr int64_t kForeignWindowIdBase = int64_t{0x7f} << 48;

// Unpacks 0xAARRGGBB words into R, G, B, A bytes: 0xff336699 becomes 33 66 99 ff. A word count
// that differs from width times height gives an empty bitmap, which keeps the loop and the
// bitmap's reader within the data.
ui::Bitmap FromArgb(int32_t width, int32_t height, const std::vector<uint32_t>& argb) {
  if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height)) return {};
  std::vector<uint8_t> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgba[i * 4] = argb[i] >> 16 & 0xff;
    rgba[i * 4 + 1] = argb[i] >> 8 & 0xff;
    rgba[i * 4 + 2] = argb[i] & 0xff;
    rgba[i * 4 + 3] = argb[i] >> 24;
  }
  std::optional<ui::Bitmap> bitmap = ui::Bitmap::FromRgba(width, height, rgba);
  return bitmap ? std::move(*bitmap) : ui::Bitmap();
}

// A COLORREF holds red in its low byte, so red and blue trade places: 0x00112233 becomes the
// opaque word 0xff332211. The size is checked before the pixel vector is allocated.
ui::Bitmap Fill(int32_t width, int32_t height, win::COLORREF colour) {
  if (width <= 0 || height <= 0 || !ui::BitmapByteSize(width, height)) return {};
  const uint32_t argb = 0xff000000u | (colour & 0xff) << 16 | (colour & 0xff00) | (colour >> 16 & 0xff);
  return FromArgb(width, height, std::vector<uint32_t>(size_t(width) * height, argb));
}

// Both id fields carry the same number, so a window can be found by either.
DesktopMediaId WindowId(int64_t id) {
  DesktopMediaId media;
  media.type = DesktopMediaId::Type::kWindow;
  media.id = id;
  media.window_id = id;
  return media;
}

int64_t HandleId(win::HWND hwnd) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(hwnd)); }

class ScreenCapturer : public DesktopCapturer {
 public:
  Kind kind() const override { return Kind::kScreen; }

  // A screen's id is its index in the display list, and CaptureSource looks it up in the list as
  // it is at that time. Bounds are in DIPs and are converted to pixels, as source sizes require.
  bool GetSourceList(std::vector<DesktopCaptureSource>* sources) override {
    const std::vector<ui::Display>& displays = ui::Screen::GetScreen()->GetAllDisplays();
    for (size_t i = 0; i < displays.size(); ++i) {
      DesktopCaptureSource source;
      source.id.type = DesktopMediaId::Type::kScreen;
      source.id.id = static_cast<int64_t>(i);
      source.title = displays.size() == 1 ? u"Entire screen"
                                          : u"Screen " + base::UTF8ToUTF16(std::to_string(i + 1));
      source.size = ui::Screen::DIPToScreenRect(displays[i], displays[i].bounds()).size();
      sources->push_back(std::move(source));
    }
    return true;
  }

  ui::Bitmap CaptureSource(const DesktopCaptureSource& source) override {
    const std::vector<ui::Display>& displays = ui::Screen::GetScreen()->GetAllDisplays();
    // Displays may have been removed since the listing; an index past the end yields an empty
    // bitmap.
    if (source.id.id < 0 || static_cast<size_t>(source.id.id) >= displays.size()) return {};
    const ui::Display& display = displays[static_cast<size_t>(source.id.id)];
    const ui::Rect pixels = ui::Screen::DIPToScreenRect(display, display.bounds());
    const win::RECT area{pixels.x(), pixels.y(), pixels.right(), pixels.bottom()};
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    // Window 0 with an area reads that part of the screen; WindowCapturer passes a window's id and
    // an empty area instead.
    if (win::GetWindowBackend()->CapturePixels(0, area, &width, &height, &argb))
      return FromArgb(width, height, argb);
    // Nothing to read: the desktop's colour.
    return Fill(pixels.width(), pixels.height(), win::GetSysColor(win::COLOR_BACKGROUND));
  }

  // Follows the order of GetSourceList, so the source with id 0 is DISPLAY1.
  bool GetScreenDeviceNames(std::vector<std::string>* names) override {
    const size_t count = ui::Screen::GetScreen()->GetAllDisplays().size();
    for (size_t i = 0; i < count; ++i) names->push_back("\\\\.\\DISPLAY" + std::to_string(i + 1));
    return true;
  }
};

class WindowCapturer : public DesktopCapturer {
 public:
  Kind kind() const override { return Kind::kWindow; }

  // If the backend can list windows, its answer is final, even when empty; the shim's own windows
  // are walked only when it cannot.
  bool GetSourceList(std::vector<DesktopCaptureSource>* sources) override {
    std::vector<win::WindowBackend::CaptureWindow> external;
    if (win::GetWindowBackend()->ListCaptureWindows(&external)) {
      for (const auto& w : external) {
        DesktopCaptureSource source;
        // A window with a shim handle keeps that handle as its id, so GetWindowIcon can reach it.
        // Otherwise the backend's id is merged into the base: 5 becomes 0x7f000000000005.
        source.id = WindowId(w.hwnd ? HandleId(w.hwnd)
                                    : kForeignWindowIdBase | static_cast<int64_t>(w.external_id));
        source.title = w.title;
        source.size = ui::Size(w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
        external_ids_[source.id.id] = w.external_id;
        sources->push_back(std::move(source));
      }
      return true;
    }
    const win::HWND taskbar = win::GetTaskbarWindow();
    for (win::HWND hwnd : win::TopLevelWindowsInZOrder()) {
      if (hwnd == taskbar || !win::IsWindowVisible(hwnd)) continue;
      DesktopCaptureSource source;
      source.id = WindowId(HandleId(hwnd));
      // The extra element makes room for the terminating null. Resizing to the count actually
      // copied drops it again, and also fits a title that became shorter between the two calls.
      const int32_t length = win::GetWindowTextLengthW(hwnd);
      std::u16string title(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
      title.resize(static_cast<size_t>(win::GetWindowTextW(hwnd, title.data(), length + 1)));
      source.title = std::move(title);
      win::RECT rect{};
      win::GetWindowRect(hwnd, &rect);
      source.size = ui::Size(rect.right - rect.left, rect.bottom - rect.top);
      sources->push_back(std::move(source));
    }
    return true;
  }

  ui::Bitmap CaptureSource(const DesktopCaptureSource& source) override {
    // An id recorded by GetSourceList goes to the backend, and a failed capture there stays empty
    // instead of becoming a colour fill. Other ids are taken as shim handles.
    auto it = external_ids_.find(source.id.id);
    if (it != external_ids_.end()) {
      int32_t width = 0, height = 0;
      std::vector<uint32_t> argb;
      if (win::GetWindowBackend()->CapturePixels(it->second, {}, &width, &height, &argb))
        return FromArgb(width, height, argb);
      return {};
    }
    // Nothing is painted: a window shows its background colour.
    win::HWND hwnd = reinterpret_cast<win::HWND>(static_cast<intptr_t>(source.id.id));
    // White is used when the window has no background brush.
    win::COLORREF colour = 0xffffff;
    if (win::HBRUSH brush = win::GetWindowBackgroundBrush(hwnd)) win::GetBrushColor(brush, &colour);
    return Fill(source.size.width(), source.size.height(), colour);
  }

 private:
  // From source id to the backend's window id, filled while listing.
  std::map<int64_t, uint64_t> external_ids_;
};

}  // namespace

DesktopCaptureOptions DesktopCaptureOptions::CreateDefault() { return {}; }

bool IsAlternativeScreenCapturerSupported() { return true; }

// Callers must expect null here, as from the two factories below.
std::unique_ptr<DesktopCapturer> CreateCombinedCapturer(const DesktopCaptureOptions&) {
  return nullptr;
}

std::unique_ptr<DesktopCapturer> CreateScreenCapturer(const DesktopCaptureOptions&) {
  if (UnavailableKinds().count(DesktopCapturer::Kind::kScreen)) return nullptr;
  return std::make_unique<ScreenCapturer>();
}

std::unique_ptr<DesktopCapturer> CreateWindowCapturer(const DesktopCaptureOptions&) {
  if (UnavailableKinds().count(DesktopCapturer::Kind::kWindow)) return nullptr;
  return std::make_unique<WindowCapturer>();
}

// The setting outlasts the test that made it until it is called again with false. Capturers
// already created are unaffected.
void SetCapturerUnavailableForTesting(DesktopCapturer::Kind kind, bool unavailable) {
  if (unavailable)
    UnavailableKinds().insert(kind);
  else
    UnavailableKinds().erase(kind);
}

ui::Image GetWindowIcon(const DesktopMediaId& id) {
  ui::Image image;
  if (id.type != DesktopMediaId::Type::kWindow) return image;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  // The id alone tells where the icon comes from, so no capturer or earlier listing is needed.
  // Clearing the base bits gives back the backend's id.
  if ((id.id & kForeignWindowIdBase) == kForeignWindowIdBase) {
    if (win::GetWindowBackend()->WindowIconPixels(static_cast<uint64_t>(id.id & ~kForeignWindowIdBase),
                                                   &width, &height, &argb))
      image.AddRepresentation(FromArgb(width, height, argb), 1.0f);
    return image;
  }
  win::HWND hwnd = reinterpret_cast<win::HWND>(static_cast<intptr_t>(id.id));
  // The window may have been destroyed since it was listed.
  if (!win::IsWindow(hwnd)) return image;
  auto icon = reinterpret_cast<win::HICON>(win::SendMessageW(hwnd, win::WM_GETICON, win::ICON_BIG, 0));
  win::IconBits bits;
  if (icon && win::GetIconBitsForTesting(icon, &bits) && !bits.pixels.empty())
    image.AddRepresentation(FromArgb(bits.width, bits.height, bits.pixels), 1.0f);
  return image;
}

// The smaller ratio wins so that both sides fit: 1920x1080 into 300x300 scales by 0.15625 to
// 300x169. Small bitmaps are enlarged by the same rule. The lower limit matters for thin ones:
// 1000x2 into 100x100 would round to a height of 0.
ui::Bitmap ScaleToFit(const ui::Bitmap& bitmap, const ui::Size& size) {
  if (bitmap.empty() || size.IsEmpty()) return {};
  const double scale = std::min(double(size.width()) / bitmap.width(),
                                double(size.height()) / bitmap.height());
  const int32_t width = std::max(1, static_cast<int32_t>(std::lround(bitmap.width() * scale)));
  const int32_t height = std::max(1, static_cast<int32_t>(std::lround(bitmap.height() * scale)));
  std::optional<ui::Bitmap> scaled =
      ui::ResizeBitmap(bitmap, width, height, ui::ResizeQuality::kGood);
  return scaled ? std::move(*scaled) : ui::Bitmap();
}

DesktopMediaList::DesktopMediaList(Type type, std::unique_ptr<DesktopCapturer> capturer)
    : type_(type), capturer_(std::move(capturer)) {}

DesktopMediaList::~DesktopMediaList() = default;

// Clears first, so a failure leaves the list empty. A source whose capture fails is still listed,
// with an empty thumbnail; without a thumbnail size nothing is captured at all.
bool DesktopMediaList::Refresh(bool thumbnails) {
  sources_.clear();
  std::vector<DesktopCaptureSource> listed;
  if (!capturer_ || !capturer_->GetSourceList(&listed)) return false;
  for (const DesktopCaptureSource& entry : listed) {
    Source source{entry.id, entry.title, {}};
    if (thumbnails && !thumbnail_size_.IsEmpty()) {
      ui::Bitmap thumbnail = ScaleToFit(capturer_->CaptureSource(entry), thumbnail_size_);
      if (!thumbnail.empty()) source.thumbnail.AddRepresentation(std::move(thumbnail), 1.0f);
    }
    sources_.push_back(std::move(source));
  }
  return true;
}

// Posts a single pass. The weak pointer turns the task into a no-op if the list is destroyed
// before it runs.
void DesktopMediaList::StartUpdating(Observer* observer) {
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<DesktopMediaList> list, Observer* observer) {
        if (list) list->RunObserved(observer);
      },
      weak_factory_.GetWeakPtr(), observer));
}

// Refresh has captured the thumbnails before the first call to the observer, so OnSourceAdded can
// already read them.
void DesktopMediaList::RunObserved(Observer* observer) {
  if (!Refresh(true)) {
    observer->OnSourceListFailed();
    return;
  }
  base::WeakPtr<DesktopMediaList> self = weak_factory_.GetWeakPtr();
  for (int i = 0; i < GetSourceCount() && self; ++i) observer->OnSourceAdded(i);
  for (int i = 0; self && i < GetSourceCount(); ++i) observer->OnSourceThumbnailChanged(i);
}

// If the list is destroyed before the task runs, `done` is dropped without being run. Nothing
// touches the list after `done`, so the closure may delete it.
void DesktopMediaList::Update(base::OnceClosure done, bool refresh_thumbnails) {
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
      [](base::WeakPtr<DesktopMediaList> list, base::OnceClosure done, bool thumbnails) {
        if (!list) return;
        list->Refresh(thumbnails);
        std::move(done).Run();
      },
      weak_factory_.GetWeakPtr(), std::move(done), refresh_thumbnails));
}

}  // namespace platform::content
