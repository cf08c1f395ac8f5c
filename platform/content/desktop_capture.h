// Screens and windows that can be captured, as lists with thumbnails. The
// screens are the toolkit screen's displays; the windows are the window
// system's top-level windows where it lists its own (X11: every program's),
// else the shim's visible top-level windows. Thumbnails are the pixels the
// window system gives (X11: the root window cut to the monitor, each
// window's own), else a fill in the window's background colour; each keeps
// its aspect inside the size asked. Lists run on the UI thread and report
// on later tasks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/desktop_media_id.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace platform::content {

struct DesktopCaptureOptions {
  // Screens through the capturer that knows each screen's device name (so
  // their display ids can be told).
  bool allow_alternative_screen_capturer = true;
  static DesktopCaptureOptions CreateDefault();
};
// Whether that screen capturer works here.
bool IsAlternativeScreenCapturerSupported();

// One capturable source as a capturer lists it.
struct DesktopCaptureSource {
  DesktopMediaId id;
  std::u16string title;
  ui::Size size;  // in pixels
};

class DesktopCapturer {
 public:
  enum class Kind { kScreen, kWindow, kCombined };
  virtual ~DesktopCapturer() = default;
  virtual Kind kind() const = 0;
  // False when the list cannot be read.
  virtual bool GetSourceList(std::vector<DesktopCaptureSource>* sources) = 0;
  // The source's image at its own size; empty when it cannot be captured.
  virtual ui::Bitmap CaptureSource(const DesktopCaptureSource& source) = 0;
  virtual bool IsUsable() const { return true; }
  // Screens only: their device names, in the order they are listed.
  virtual bool GetScreenDeviceNames(std::vector<std::string>* names) { return false; }
};

// A capturer for both kinds at once; none here.
std::unique_ptr<DesktopCapturer> CreateCombinedCapturer(const DesktopCaptureOptions& options);
std::unique_ptr<DesktopCapturer> CreateScreenCapturer(const DesktopCaptureOptions& options);
std::unique_ptr<DesktopCapturer> CreateWindowCapturer(const DesktopCaptureOptions& options);
// Tests take a kind's capturer away (so no capturer is given for it).
void SetCapturerUnavailableForTesting(DesktopCapturer::Kind kind, bool unavailable);

// The icon of the program of a window source; empty when it has none.
ui::Image GetWindowIcon(const DesktopMediaId& id);

// `bitmap` scaled to fit `size` with its aspect kept (at least a pixel a
// side); empty for an empty bitmap or size.
ui::Bitmap ScaleToFit(const ui::Bitmap& bitmap, const ui::Size& size);

class DesktopMediaList {
 public:
  enum class Type { kScreen, kWindow };

  struct Source {
    DesktopMediaId id;
    std::u16string name;
    ui::Image thumbnail;
  };

  // What a list that updates itself reports.
  class Observer {
   public:
    virtual void OnSourceAdded(int index) = 0;
    virtual void OnSourceThumbnailChanged(int index) = 0;
    virtual void OnSourceListFailed() = 0;

   protected:
    virtual ~Observer() = default;
  };

  DesktopMediaList(Type type, std::unique_ptr<DesktopCapturer> capturer);
  ~DesktopMediaList();

  Type type() const { return type_; }
  void SetThumbnailSize(const ui::Size& size) { thumbnail_size_ = size; }
  // Whether another program keeps the list (a picker of the system's): then
  // it reports through its observer only. Never here.
  bool IsSourceListDelegated() const { return false; }
  // Lists on a later task and reports each source, then each thumbnail,
  // to `observer` (which must outlive the list), or the failure.
  void StartUpdating(Observer* observer);
  // Lists on a later task, then runs `done` (also after a failure, with
  // the list empty).
  void Update(base::OnceClosure done, bool refresh_thumbnails);

  int GetSourceCount() const { return static_cast<int>(sources_.size()); }
  const Source& GetSource(int index) const { return sources_[static_cast<size_t>(index)]; }
  DesktopCapturer* capturer() const { return capturer_.get(); }

 private:
  bool Refresh(bool thumbnails);
  void RunObserved(Observer* observer);

  Type type_;
  std::unique_ptr<DesktopCapturer> capturer_;
  ui::Size thumbnail_size_;
  std::vector<Source> sources_;
  base::WeakPtrFactory<DesktopMediaList> weak_factory_{this};
};

}  // namespace platform::content
