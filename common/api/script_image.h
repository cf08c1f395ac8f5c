// The native image object: one platform image behind a script wrapper of
// its own class, which is how native code recognises an image among script
// values. Its methods encode, read, resize and crop the image and add
// representations to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "common/bindings/bound_method.h"
#include "platform/binding/wrapper_info.h"
#include "platform/base/file_path.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/win/types.h"

namespace brivanel {

// A Windows icon of `width` x `height` pixels showing `bitmap`, sampled to
// that size when its own differs; null for an empty bitmap, a side out of
// range, or when the icon cannot be made. The caller destroys it.
platform::win::HICON CreateIconFromBitmap(const platform::ui::Bitmap& bitmap, int32_t width,
                                          int32_t height);

// Whether the application is ready; set by the browser process (other
// kinds never ask).
void SetApplicationReadyQuery(bool (*query)());
// False only while the query set says the application is not ready yet.
bool IsApplicationReady();
// Runs `callback` when the browser process tells the application is ready
// (in the order given); never in other process kinds. Bind weak pointers:
// a callback is not taken back.
void RunWhenApplicationReady(platform::base::OnceClosure callback);
// Told by the browser process once, when the application becomes ready.
void NotifyApplicationReady();

// What a failed FromScriptValue does: raise an Error, log a warning, or
// (any other value) nothing.
enum ImageErrorMode : int32_t { kImageErrorThrow = 0, kImageErrorWarn = 1 };

class ScriptImage : public PlatformWrappable<ScriptImage> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // A new image object and its wrapper; both empty when no wrapper can be
  // made (the object is then deleted).
  struct Created {
    v8::Local<v8::Object> wrapper;
    ScriptImage* image = nullptr;
  };
  static Created Create(v8::Isolate* isolate, const platform::ui::Image& image);
  static Created CreateEmpty(v8::Isolate* isolate);
  // The image file at `path` (its scale variants too; an icon file by its
  // 256-pixel icon); an empty image when it cannot be read or decoded.
  static Created LoadFromPath(v8::Isolate* isolate, const platform::base::FilePath& path);

  // The image object behind `value`: only a live wrapper of exactly this
  // class, else null.
  static ScriptImage* FromWrapper(v8::Local<v8::Value> value);

  // An image object as it is, or a path (string, null, "") loaded with
  // LoadFromPath. `*out` is set for an image object and for every path,
  // even one that gave an empty image. False (reported by `mode`) when the
  // path gave an empty image or the value is neither.
  static bool FromScriptValue(v8::Isolate* isolate, v8::Local<v8::Value> value, Created* out,
                              int32_t mode);

  // Holds a copy of `image` and reports its pixels to the isolate as
  // external memory. The caller makes the wrapper, which then owns this.
  ScriptImage(v8::Isolate* isolate, const platform::ui::Image& image);
  // From an icon file: the image is its 256-pixel icon; further sizes are
  // loaded from the file on demand.
  ScriptImage(v8::Isolate* isolate, const platform::base::FilePath& icon_path);

  const platform::ui::Image& image() const { return image_; }

  // The icon of `size` pixels, made once per size and owned by this object
  // (a failed load stays cached as null, never retried): from the icon
  // file when the image came from one, else the image's 1x bitmap as it
  // is (the system scales it). Null for an empty image (nothing cached).
  platform::win::HICON GetHIcon(int32_t size);
  // The file the image was read from; empty for other images.
  const platform::base::FilePath& icon_path() const { return icon_path_; }
  // The sizes cached so far, ascending.
  std::vector<int32_t> CachedIconSizesForTesting() const;

  const char* GetTypeName() override;

 protected:
  ~ScriptImage() override;
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  struct IconCacheEntry {
    int32_t size;
    platform::win::HICON handle;
  };

  void Initialize();
  void UpdateExternalMemory();

  // The script methods.
  void EncodePng(ScriptArguments* args);
  void EncodeJpeg(ScriptArguments* args);
  void CopyPixels(ScriptArguments* args);
  void CopyBitmapMemory(ScriptArguments* args);
  std::vector<float> GetScaleFactors();
  void ThrowNotSupported(ScriptArguments* args);
  std::string ToDataUrl(ScriptArguments* args);
  bool IsEmpty();
  void SetTemplate(bool value);
  bool IsTemplate();
  platform::ui::Size GetSize(ScriptArguments* args);
  void Resize(ScriptArguments* args);
  void Crop(ScriptArguments* args);
  float GetAspectRatio(ScriptArguments* args);
  void AddRepresentation(ScriptArguments* args);

  platform::base::FilePath icon_path_;
  std::vector<IconCacheEntry> icon_cache_;
  platform::ui::Image image_;
  v8::Isolate* isolate_;
  int32_t reported_external_memory_ = 0;
};

}  // namespace brivanel
