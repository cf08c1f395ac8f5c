#include "common/api/script_image.h"

#include <algorithm>
#include <limits>

#include <v8.h>

#include "common/bindings/names.h"

namespace brivanel {
namespace {

// The pixel bytes the image holds for its 1x look (or the nearest to it).
int32_t DefaultBitmapBytes(const platform::ui::Image& image) {
  const platform::ui::ImageRepresentation* rep = image.AsMultiScaleImage().GetNearest(1.0f);
  if (!rep) return 0;
  return static_cast<int32_t>(
      std::min<size_t>(rep->bitmap.byte_size(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

platform::binding::WrapperInfo ScriptImage::kWrapperInfo = {kScriptImageTypeName.data()};

ScriptImage::Created ScriptImage::Create(v8::Isolate* isolate, const platform::ui::Image& image) {
  auto* object = new ScriptImage(isolate, image);
  v8::Local<v8::Object> wrapper;
  if (!object->GetWrapper(isolate).ToLocal(&wrapper)) {
    // Without a wrapper nothing would ever own the object.
    delete object;
    return {};
  }
  return {wrapper, object};
}

ScriptImage* ScriptImage::FromWrapper(v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject()) return nullptr;
  // An exact match of the class record: the record of a foreign object with
  // two internal fields is never followed.
  if (platform::binding::WrapperInfo::From(value.As<v8::Object>()) != &kWrapperInfo)
    return nullptr;
  void* native = platform::binding::UnwrapObject(value, &kWrapperInfo);
  return static_cast<ScriptImage*>(static_cast<WrappedBase*>(native));
}

ScriptImage::ScriptImage(v8::Isolate* isolate, const platform::ui::Image& image)
    : image_(image), isolate_(isolate) {
  int32_t bytes = DefaultBitmapBytes(image_);
  isolate_->AdjustAmountOfExternalAllocatedMemory(int64_t{bytes} - reported_external_memory_);
  reported_external_memory_ = bytes;
}

ScriptImage::~ScriptImage() {
  isolate_->AdjustAmountOfExternalAllocatedMemory(-int64_t{reported_external_memory_});
}

const char* ScriptImage::GetTypeName() { return kScriptImageTypeName.data(); }

}  // namespace brivanel
