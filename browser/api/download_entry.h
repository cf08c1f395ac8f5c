// The script object of one download item: forwards the item's progress as
// events, lets script pause, resume and cancel it, and keeps the save path
// and save-dialog options script sets before the target is chosen (the
// download delegate reads them). At most one per item, found again through
// a weak link on the item. Pinned from creation until the item is done or
// destroyed. UI thread.
#pragma once

#include <v8-forward.h>
#include <v8-persistent-handle.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "common/records/file_dialog_options.h"
#include "platform/base/file_path.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/download/download_item.h"

namespace brivanel {

class DownloadEntry : public PlatformWrappable<DownloadEntry>,
                      public EventSourceMixin<DownloadEntry>,
                      public platform::content::DownloadItem::Observer {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The item's entry and its wrapper, made and pinned on first use; an
  // empty wrapper when none can be made.
  static std::pair<v8::Local<v8::Object>, DownloadEntry*> FromOrCreate(
      v8::Isolate* isolate, platform::content::DownloadItem* item);
  // The item's entry, or null; never creates.
  static DownloadEntry* FromItem(platform::content::DownloadItem* item);
  // From here on no entry emits: script is going away.
  static void StopEventsForExit();

  void StoreSavePath(const platform::base::FilePath& path) { save_path_ = path; }
  platform::base::FilePath StoredSavePath() const { return save_path_; }
  void StoreDialogOptions(const FileDialogOptions& options) { dialog_options_ = options; }
  FileDialogOptions StoredDialogOptions() const { return dialog_options_; }

  const char* GetTypeName() override;

  // DownloadItem::Observer:
  void OnDownloadUpdated(platform::content::DownloadItem* item) override;
  void OnDownloadDestroyed(platform::content::DownloadItem* item) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  DownloadEntry(v8::Isolate* isolate, platform::content::DownloadItem* item);
  ~DownloadEntry() override;

  // The item, or null after raising the item-gone error.
  platform::content::DownloadItem* Item(v8::Isolate* isolate);
  void Pause(v8::Isolate* isolate);
  v8::Local<v8::Value> IsPaused(v8::Isolate* isolate);
  void Resume(v8::Isolate* isolate);
  v8::Local<v8::Value> CanResume(v8::Isolate* isolate);
  void Cancel(v8::Isolate* isolate);
  v8::Local<v8::Value> GetCurrentSpeed(v8::Isolate* isolate);
  v8::Local<v8::Value> GetReceivedBytes(v8::Isolate* isolate);
  v8::Local<v8::Value> GetTotalBytes(v8::Isolate* isolate);
  v8::Local<v8::Value> GetPercentComplete(v8::Isolate* isolate);
  v8::Local<v8::Value> GetMimeType(v8::Isolate* isolate);
  v8::Local<v8::Value> HasUserGesture(v8::Isolate* isolate);
  v8::Local<v8::Value> DefaultFileName(v8::Isolate* isolate);
  v8::Local<v8::Value> GetContentDisposition(v8::Isolate* isolate);
  v8::Local<v8::Value> GetUrl(v8::Isolate* isolate);
  v8::Local<v8::Value> GetUrlChain(v8::Isolate* isolate);
  v8::Local<v8::Value> GetState(v8::Isolate* isolate);
  v8::Local<v8::Value> IsDone(v8::Isolate* isolate);
  void SetSavePath(ScriptArguments* args);
  v8::Local<v8::Value> GetSavePath(v8::Isolate* isolate);
  void SetDialogOptions(ScriptArguments* args);
  v8::Local<v8::Value> GetDialogOptions(v8::Isolate* isolate);
  v8::Local<v8::Value> GetLastModified(v8::Isolate* isolate);
  v8::Local<v8::Value> GetEtag(v8::Isolate* isolate);
  v8::Local<v8::Value> GetStartTime(v8::Isolate* isolate);
  v8::Local<v8::Value> GetEndTime(v8::Isolate* isolate);
  void EmitState(std::string_view event);

  // Lets the pin go before the isolate does (an entry still alive then is
  // deleted after it, when no handle may be touched).
  class IsolateWatch : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit IsolateWatch(DownloadEntry* entry) : entry_(entry) {}
    void OnBeforeDispose(v8::Isolate*) override { entry_->pin_.Reset(); }
    void OnDisposed() override { disposed_ = true; }
    bool disposed() const { return disposed_; }

   private:
    DownloadEntry* entry_;
    bool disposed_ = false;
  };
  IsolateWatch isolate_watch_{this};
  v8::Global<v8::Object> pin_;
  platform::base::FilePath save_path_;
  FileDialogOptions dialog_options_;
  platform::content::DownloadItem* item_;
  v8::Isolate* isolate_;
  platform::base::WeakPtrFactory<DownloadEntry> weak_factory_{this};
};

// The state text script sees for an item state.
std::string_view DownloadStateText(platform::content::DownloadState state);
// Seconds since the Unix epoch of an item time; 0 for the null time.
double DownloadTimeToSeconds(platform::base::Time time);

}  // namespace brivanel
