// The native image object: one platform image behind a script wrapper of
// its own class, which is how native code recognises an image among script
// values.
#pragma once

#include <cstdint>
#include <map>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "common/bindings/bound_method.h"
#include "platform/binding/wrapper_info.h"
#include "platform/base/file_path.h"
#include "platform/ui/image.h"
#include "platform/win/types.h"

namespace brivanel {

// A Windows icon of `width` x `height` pixels showing `bitmap`, sampled to
// that size when its own differs; null for an empty bitmap, a side out of
// range, or when the icon cannot be made. The caller destroys it.
platform::win::HICON CreateIconFromBitmap(const platform::ui::Bitmap& bitmap, int32_t width,
                                          int32_t height);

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

  // The image object behind `value`: only a live wrapper of exactly this
  // class, else null.
  static ScriptImage* FromWrapper(v8::Local<v8::Value> value);

  // What a failed FromScriptValue does: raise an Error, or log a warning.
  enum class FailureMode : int32_t { kRaise = 0, kWarn = 1 };
  // The image object `value` is, or a new one made from the image file at
  // the path text `value` is (inside an archive too). On failure `*out` is
  // left alone and, by `mode`, an Error is raised or a warning logged, each
  // quoting the value; answers whether an image was obtained.
  static bool FromScriptValue(v8::Isolate* isolate, v8::Local<v8::Value> value, Created* out,
                              FailureMode mode);

  // Holds a copy of `image` and reports its pixels to the isolate as
  // external memory. The caller makes the wrapper, which then owns this.
  ScriptImage(v8::Isolate* isolate, const platform::ui::Image& image);

  const platform::ui::Image& image() const { return image_; }

  // The image as an icon of `size` x `size` pixels, kept per size: made on
  // the first request from the file the image was read from, else from the
  // image's representation nearest in size. Owned by this object; null when
  // no icon can be made.
  platform::win::HICON GetHIcon(int32_t size);
  // The file the image was read from; empty for other images.
  const platform::base::FilePath& icon_path() const { return icon_path_; }

  const char* GetTypeName() override;

 protected:
  ~ScriptImage() override;

 private:
  platform::ui::Image image_;
  platform::base::FilePath icon_path_;
  std::map<int32_t, platform::win::HICON> icons_;
  v8::Isolate* isolate_;
  int32_t reported_external_memory_ = 0;
};

}  // namespace brivanel
