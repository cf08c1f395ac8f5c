// The native image object: one platform image behind a script wrapper of
// its own class, which is how native code recognises an image among script
// values.
#pragma once

#include <cstdint>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "common/bindings/bound_method.h"
#include "platform/binding/wrapper_info.h"
#include "platform/ui/image.h"

namespace brivanel {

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

  // Holds a copy of `image` and reports its pixels to the isolate as
  // external memory. The caller makes the wrapper, which then owns this.
  ScriptImage(v8::Isolate* isolate, const platform::ui::Image& image);

  const platform::ui::Image& image() const { return image_; }

  const char* GetTypeName() override;

 protected:
  ~ScriptImage() override;

 private:
  platform::ui::Image image_;
  v8::Isolate* isolate_;
  int32_t reported_external_memory_ = 0;
};

}  // namespace brivanel
