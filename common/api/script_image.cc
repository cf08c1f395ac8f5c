#include "common/api/script_image.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <v8.h>

#include "common/archive/vesk_cache.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/names.h"
#include "platform/base/logging.h"
#include "platform/ui/image_file.h"
#include "platform/win/gdi.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

// The pixel bytes the image holds for its 1x look (or the nearest to it).
int32_t DefaultBitmapBytes(const platform::ui::Image& image) {
  const platform::ui::ImageRepresentation* rep = image.AsMultiScaleImage().GetNearest(1.0f);
  if (!rep) return 0;
  return static_cast<int32_t>(
      std::min<size_t>(rep->bitmap.byte_size(), std::numeric_limits<int32_t>::max()));
}

// The image in the file at `path`, which may lie inside an archive.
platform::ui::Image ReadImageFile(const platform::base::FilePath& path) {
  std::string bytes;
  if (!ReadFileMaybeFromVesk(path, &bytes)) return {};
  return platform::ui::DecodePngImage(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The representation to make a `size`-pixel icon of: the smallest at least
// that wide, else the widest.
const platform::ui::Bitmap* BitmapForIcon(const platform::ui::Image& image, int32_t size) {
  const platform::ui::Bitmap* best = nullptr;
  for (const platform::ui::ImageRepresentation& rep : image.AsMultiScaleImage().representations()) {
    const platform::ui::Bitmap& bitmap = rep.bitmap;
    if (!best) {
      best = &bitmap;
      continue;
    }
    const bool fits = bitmap.width() >= static_cast<uint32_t>(size);
    const bool best_fits = best->width() >= static_cast<uint32_t>(size);
    if (fits ? (!best_fits || bitmap.width() < best->width())
             : (!best_fits && bitmap.width() > best->width()))
      best = &bitmap;
  }
  return best;
}

// The value as the error text shows it; never runs script.
std::string DescribeValue(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::Local<v8::String> text;
  if (!value->ToDetailString(isolate->GetCurrentContext()).ToLocal(&text)) return {};
  std::string out;
  platform::binding::ConvertFromV8(isolate, text, &out);
  return out;
}

}  // namespace

platform::win::HICON CreateIconFromBitmap(const platform::ui::Bitmap& bitmap, int32_t width,
                                          int32_t height) {
  namespace win = platform::win;
  if (bitmap.empty() || width <= 0 || height <= 0 || width > win::kMaxGdiBitmapSide ||
      height > win::kMaxGdiBitmapSide)
    return nullptr;
  // Nearest sampling into 0xAARRGGBB pixels; the source is RGBA bytes.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  const std::vector<uint8_t>& source = bitmap.pixels();
  for (int32_t y = 0; y < height; ++y) {
    const size_t sy = static_cast<size_t>(y) * bitmap.height() / static_cast<size_t>(height);
    for (int32_t x = 0; x < width; ++x) {
      const size_t sx = static_cast<size_t>(x) * bitmap.width() / static_cast<size_t>(width);
      const uint8_t* p = &source[(sy * bitmap.width() + sx) * platform::ui::kBytesPerPixel];
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  // The alpha channel carries the shape: an all-zero mask.
  win::ICONINFO info{};
  info.fIcon = win::TRUE;
  info.hbmColor = win::CreateBitmap(width, height, 1, 32, pixels.data());
  info.hbmMask = win::CreateBitmap(width, height, 1, 1, nullptr);
  win::HICON icon = nullptr;
  if (info.hbmColor && info.hbmMask) icon = win::CreateIconIndirect(&info);
  if (info.hbmColor) win::DeleteObject(info.hbmColor);
  if (info.hbmMask) win::DeleteObject(info.hbmMask);
  return icon;
}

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

bool ScriptImage::FromScriptValue(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                  Created* out, FailureMode mode) {
  if (value.IsEmpty()) return false;
  if (ScriptImage* image = FromWrapper(value)) {
    *out = {value.As<v8::Object>(), image};
    return true;
  }
  platform::base::FilePath path;
  if (value->IsString() && ConvertToFilePath(isolate, value, &path)) {
    const platform::ui::Image image = ReadImageFile(path);
    if (!image.IsEmpty()) {
      Created created = Create(isolate, image);
      if (created.image) {
        created.image->icon_path_ = path;
        *out = created;
        return true;
      }
    }
  }
  const std::string message =
      std::string(kImageFromValueError) + "\"" + DescribeValue(isolate, value) + "\"";
  if (mode == FailureMode::kRaise)
    ExceptionRaiser(isolate).ThrowError(message);
  else
    LOG(WARNING) << message;
  return false;
}

platform::win::HICON ScriptImage::GetHIcon(int32_t size) {
  if (size <= 0) return nullptr;
  auto it = icons_.find(size);
  if (it != icons_.end()) return it->second;
  platform::win::HICON icon = nullptr;
  if (!icon_path_.empty()) {
    // The file first: an icon file may hold a size of its own.
    const platform::ui::Image from_file = ReadImageFile(icon_path_);
    if (const platform::ui::Bitmap* bitmap = BitmapForIcon(from_file, size))
      icon = CreateIconFromBitmap(*bitmap, size, size);
  }
  if (!icon) {
    if (const platform::ui::Bitmap* bitmap = BitmapForIcon(image_, size))
      icon = CreateIconFromBitmap(*bitmap, size, size);
  }
  if (icon) icons_[size] = icon;
  return icon;
}

ScriptImage::ScriptImage(v8::Isolate* isolate, const platform::ui::Image& image)
    : image_(image), isolate_(isolate) {
  int32_t bytes = DefaultBitmapBytes(image_);
  isolate_->AdjustAmountOfExternalAllocatedMemory(int64_t{bytes} - reported_external_memory_);
  reported_external_memory_ = bytes;
}

ScriptImage::~ScriptImage() {
  for (const auto& [size, icon] : icons_) platform::win::DestroyIcon(icon);
  isolate_->AdjustAmountOfExternalAllocatedMemory(-int64_t{reported_external_memory_});
}

const char* ScriptImage::GetTypeName() { return kScriptImageTypeName.data(); }

}  // namespace brivanel
