// Lists the screens and windows that can be captured, with thumbnails,
// display ids and, when asked, the window's application icon. A lister
// keeps its wrapper alive from its creation until it has delivered (the
// success or failure method the script layer puts on it); every run
// delivers exactly once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/desktop_capture.h"

namespace platform::binding {
class DisposableGlobal;
}

namespace brivanel {

// Runs the update callback once a source and a thumbnail have been seen
// (or at the first source when no thumbnail is awaited), the failure
// callback on a failure; each at most once.
class CaptureListListener : public platform::content::DesktopMediaList::Observer {
 public:
  CaptureListListener(platform::base::OnceClosure update, platform::base::OnceClosure failure,
                      bool thumbnail_awaited);
  ~CaptureListListener() override;

  void OnSourceAdded(int index) override;
  void OnSourceThumbnailChanged(int index) override;
  void OnSourceListFailed() override;

 private:
  platform::base::OnceClosure update_;
  platform::base::OnceClosure failure_;
  bool source_seen_ = false;
  bool thumbnail_seen_;
};

class CaptureSourceLister : public PlatformWrappable<CaptureSourceLister> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  const char* GetTypeName() override;

  void StartListing(platform::binding::ScriptArguments* args);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  struct Entry {
    platform::content::DesktopMediaList::Source source;
    std::string display_id;
    bool fetch_icon = false;
  };

  CaptureSourceLister();
  ~CaptureSourceLister() override;

  void StartList(platform::content::DesktopMediaList::Type type,
                 std::unique_ptr<platform::content::DesktopCapturer> capturer,
                 const platform::ui::Size& thumbnail_size);
  void OnListUpdated(platform::content::DesktopMediaList* list);
  void DeliverSources();
  void DeliverFailure();
  void Deliver(bool success);

  std::unique_ptr<platform::binding::DisposableGlobal> pin_;
  std::unique_ptr<CaptureListListener> window_listener_;
  std::unique_ptr<CaptureListListener> screen_listener_;
  std::unique_ptr<platform::content::DesktopMediaList> window_list_;
  std::unique_ptr<platform::content::DesktopMediaList> screen_list_;
  std::vector<Entry> sources_;
  bool windows_pending_ = false;
  bool screens_pending_ = false;
  bool fetch_window_icons_ = false;
  bool map_display_ids_ = false;
  platform::base::WeakPtrFactory<CaptureSourceLister> weak_factory_{this};
};

void RegisterCaptureSourceListerModule();

}  // namespace brivanel
