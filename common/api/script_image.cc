/*
 * Gives script an image object backed by a native multi-scale image, and hands Windows icon
 * handles to native callers. Objects come from an image already in memory or from a path, and the
 * wrapper returned with an object is what keeps it alive. Encoders and size queries first pick the
 * stored representation nearest to a requested scale; resizing and cropping make new objects,
 * while adding a representation changes the image in place. Icon handles are made on demand and
 * stay owned by the object until it is destroyed. A small process-wide part holds the
 * application's ready query and the callbacks waiting for readiness, and the query also affects
 * how images are constructed.
 */
#include "common/api/script_image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <node_buffer.h>
#include <v8.h>

#include "common/api/image_loading.h"
#include "common/api/image_names.h"
#include "common/archive/vesk_archive.h"
#include "common/archive/vesk_cache.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/names.h"
#include "common/node/process_kind.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/net/data_url.h"
#include "platform/ui/icon_file.h"
#include "platform/ui/image_file.h"
#include "platform/ui/image_ops.h"
#include "platform/win/gdi.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace ui = platform::ui;
using platform::base::FilePath;

// Null until SetApplicationReadyQuery is called. A null query counts as ready in
// IsApplicationReady, and Initialize then leaves the supported scale factors alone.
bool (*g_app_ready_query)() = nullptr;

// The bitmap the image shows at 1x (or the nearest to it).
const ui::Bitmap* DefaultBitmap(const ui::Image& image) {
  // The result is borrowed from the representation, not copied. It is null when the image has no
  // representation, so callers test it before reading pixels.
  const ui::ImageRepresentation* rep = image.AsMultiScaleImage().GetNearest(1.0f);
  return rep ? &rep->bitmap : nullptr;
}

// The representation the image gives for `scale`.
const ui::ImageRepresentation* RepresentationFor(const ui::Image& image, float scale) {
  return image.AsMultiScaleImage().GetNearest(scale);
}

// Size in device-independent units of the representation for `scale`.
ui::Size SizeFor(const ui::Image& image, float scale) {
  const ui::ImageRepresentation* rep = RepresentationFor(image, scale);
  if (!rep) return ui::Size();
  // A stored scale of 0 counts as 1, which also keeps the division below defined. GetScaleFactors
  // reports such a representation the same way.
  const float rep_scale = rep->scale == 0.0f ? 1.0f : rep->scale;
  const auto side = [rep_scale](uint32_t pixels) {
    // The cast drops the fraction: 301 pixels at scale 2 are 150.5 units and give 150.
    return std::max(0, static_cast<int32_t>(static_cast<double>(pixels) / rep_scale));
  };
  return ui::Size(side(rep->bitmap.width()), side(rep->bitmap.height()));
}

// A property of `options` (undefined when missing, or when reading it
// failed: the exception stays pending for the caller's return).
v8::Local<v8::Value> GetKey(v8::Isolate* isolate, v8::Local<v8::Object> options,
                            std::string_view key) {
  v8::Local<v8::Value> value;
  if (!options->Get(isolate->GetCurrentContext(), platform::binding::StringToSymbol(isolate, key))
           .ToLocal(&value))
    return v8::Undefined(isolate);
  return value;
}

// False when the property does not convert to an integer. Resize uses this to tell a side that was
// left out from one that was given; AddRepresentation ignores it and keeps its initial 0.
bool GetIntKey(v8::Isolate* isolate, v8::Local<v8::Object> options, std::string_view key,
               int32_t* out) {
  return platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, key), out);
}

// The scale of an optional options argument: 1 unless it is an object whose
// scale key holds a number.
float ScaleOption(v8::Isolate* isolate, v8::Local<v8::Value> options) {
  float scale = 1.0f;
  if (!options.IsEmpty() && options->IsObject())
    platform::binding::ConvertFromV8(isolate, GetKey(isolate, options.As<v8::Object>(), kImageScaleKey),
                                     &scale);
  return scale;
}

// Takes one argument from the list, so the order of calls matters: a method with a leading
// argument of its own, such as Resize, must take that one first.
float NextScaleOption(ScriptArguments* args) {
  v8::Local<v8::Value> options;
  if (!args->TakeNext(&options)) return 1.0f;
  return ScaleOption(args->isolate(), options);
}

// A scale given as a bare number, else 1.
float NextScaleNumber(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  // GetSize and GetAspectRatio read their scale here as a plain 2, where the encoders expect an
  // object holding the scale key.
  if (!args->TakeNext(&value) || !value->IsNumber()) return 1.0f;
  return static_cast<float>(value.As<v8::Number>()->Value());
}

// The bytes are copied into memory the buffer owns, so the source may be a local vector or a
// bitmap that changes later. The handle is empty when the buffer cannot be made.
v8::Local<v8::Value> MakeBuffer(v8::Isolate* isolate, const uint8_t* data, size_t length) {
  v8::Local<v8::Object> buffer;
  if (!node::Buffer::Copy(isolate, reinterpret_cast<const char*>(data), length).ToLocal(&buffer))
    return {};
  return buffer;
}

// The file `path` names for reading: inside the archive, a real copy.
FilePath RealFileFor(const FilePath& path) {
  FilePath archive_path, inner;
  // A path outside any archive comes back unchanged. So does an archived one whose archive does
  // not open or whose copy fails, which leaves it to the caller's load to report the failure.
  if (!SplitVeskPath(path, &archive_path, &inner, false)) return path;
  std::shared_ptr<VeskArchive> archive = GetOrOpenVeskArchive(archive_path);
  FilePath copy;
  if (archive && archive->CopyFileOut(inner, &copy)) return copy;
  return path;
}

}  // namespace

void SetApplicationReadyQuery(bool (*query)()) { g_app_ready_query = query; }

// With no query installed the answer is true, so a process that never sets one is not held up.
bool IsApplicationReady() { return !g_app_ready_query || g_app_ready_query(); }

namespace {
std::vector<platform::base::OnceClosure>& ReadyCallbacks() {
  // Allocated once and never freed, so no destructor runs at process exit while queued callbacks
  // may still refer to other objects.
  static auto* callbacks = new std::vector<platform::base::OnceClosure>();
  return *callbacks;
}
}  // namespace

// Only queues: the callback runs at the next NotifyApplicationReady, even if the application is
// ready by now. Callers that must not wait test IsApplicationReady first.
void RunWhenApplicationReady(platform::base::OnceClosure callback) {
  ReadyCallbacks().push_back(std::move(callback));
}

void NotifyApplicationReady() {
  // Taken first: a callback may ask for another.
  std::vector<platform::base::OnceClosure> callbacks = std::move(ReadyCallbacks());
  // A moved-from vector has an unspecified content, so it is emptied explicitly. Callbacks added
  // during the loop below land in this list and wait for the next notification; adding to the list
  // being walked could invalidate the loop's iterators.
  ReadyCallbacks().clear();
  for (platform::base::OnceClosure& callback : callbacks) std::move(callback).Run();
}

// Returns a new icon that the caller owns and must destroy, or null for an empty bitmap, a side
// outside 1 to kMaxGdiBitmapSide, or a failed system call.
platform::win::HICON CreateIconFromBitmap(const ui::Bitmap& bitmap, int32_t width,
                                          int32_t height) {
  namespace win = platform::win;
  if (bitmap.empty() || width <= 0 || height <= 0 || width > win::kMaxGdiBitmapSide ||
      height > win::kMaxGdiBitmapSide)
    return nullptr;
  // Nearest sampling into straight 0xAARRGGBB pixels.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    // Maps a target row to a source row by integer division, so the result stays below the
    // bitmap's height. Scaling 4 rows to 2 reads rows 0 and 2; scaling 2 to 4 reads 0, 0, 1, 1.
    // The operands are widened before multiplying so that the product does not overflow 32 bits.
    const size_t sy = static_cast<size_t>(y) * bitmap.height() / static_cast<size_t>(height);
    for (int32_t x = 0; x < width; ++x) {
      const size_t sx = static_cast<size_t>(x) * bitmap.width() / static_cast<size_t>(width);
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          bitmap.ArgbAt(sy * bitmap.width() + sx);
    }
  }
  // The alpha channel carries the shape: an all-zero mask.
  win::ICONINFO info{};
  info.fIcon = win::TRUE;
  info.hbmColor = win::CreateBitmap(width, height, 1, 32, pixels.data());
  info.hbmMask = win::CreateBitmap(width, height, 1, 1, nullptr);
  win::HICON icon = nullptr;
  if (info.hbmColor && info.hbmMask) icon = win::CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps into the icon, so they are released here whether or not
  // the icon was made. Each is tested alone, as one may exist without the other.
  if (info.hbmColor) win::DeleteObject(info.hbmColor);
  if (info.hbmMask) win::DeleteObject(info.hbmMask);
  return icon;
}

// The address of this record is the class's identity: FromWrapper compares against it before it
// unwraps anything.
platform::binding::WrapperInfo ScriptImage::kWrapperInfo = {kScriptImageTypeName.data()};

ScriptImage::Created ScriptImage::Create(v8::Isolate* isolate, const ui::Image& image) {
  auto* object = new ScriptImage(isolate, image);
  v8::Local<v8::Object> wrapper;
  if (!object->GetWrapper(isolate).ToLocal(&wrapper)) {
    // Without a wrapper nothing would ever own the object.
    delete object;
    return {};
  }
  return {wrapper, object};
}

ScriptImage::Created ScriptImage::CreateEmpty(v8::Isolate* isolate) {
  return Create(isolate, ui::Image());
}

// Returns an object even when the file could not be read; its image is then empty, and the caller
// has to test for that as FromScriptValue does. The result is empty only when no wrapper could be
// made.
ScriptImage::Created ScriptImage::LoadFromPath(v8::Isolate* isolate, const FilePath& given) {
  FilePath path = given;
  // Only paths with a parent reference are rewritten. Any other path, relative ones included, is
  // used exactly as given.
  if (path.ReferencesParent()) {
    // Made absolute against the current folder, without asking whether
    // the file exists; a result too long for a Windows path keeps the
    // path as given.
    constexpr size_t kMaxPath = 260;
    FilePath current;
    if (!path.IsAbsolute() && platform::base::GetCurrentDirectory(&current))
      path = current.Append(path);
    // Resolves the parts by text alone, without following links on disk. "/app/img/../a.png"
    // pushes app and img, drops img at "..", then pushes a.png, giving "/app/a.png". A ".." with
    // nothing left to drop is ignored, so the result cannot climb above the root.
    std::vector<std::string> parts;
    for (std::string& part : path.GetComponents()) {
      if (part == "/" || part == ".") continue;
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.push_back(std::move(part));
    }
    std::string joined;
    for (const std::string& part : parts) joined += "/" + part;
    if (joined.empty()) joined = "/";
    // The path is still relative here if the current folder could not be read; the given path is
    // then kept as well.
    if (path.IsAbsolute() && joined.size() < kMaxPath) path = FilePath(joined);
    else path = given;
  }
  ScriptImage* object;
  // An icon file is not decoded here. The object keeps the path, so that GetHIcon can load from
  // the file at whatever size is asked for later.
  if (path.MatchesExtension(kIconFileExtension)) {
    object = new ScriptImage(isolate, path);
  } else {
    ui::Image image;
    PopulateImageFromPath(&image, path);
    object = new ScriptImage(isolate, image);
  }
  v8::Local<v8::Object> wrapper;
  if (!object->GetWrapper(isolate).ToLocal(&wrapper)) {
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
  // A void pointer must be cast back to the type it was stored as, so the cast goes through
  // WrappedBase before going down to ScriptImage. Casting straight to ScriptImage could give a
  // wrong address if the base does not sit at the object's start.
  void* native = platform::binding::UnwrapObject(value, &kWrapperInfo);
  return static_cast<ScriptImage*>(static_cast<WrappedBase*>(native));
}

// Accepts a path or an existing image object. A path that loads to an empty image is a failure,
// though *out has been filled by then, so callers must go by the return value. An image object
// passed in is accepted even if it is empty.
bool ScriptImage::FromScriptValue(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                  Created* out, int32_t mode) {
  // An empty handle fails silently whatever the mode is; no error text is made for it.
  if (value.IsEmpty()) return false;
  std::string error;
  FilePath path;
  if ((value->IsString() || value->IsNull()) && ConvertToFilePath(isolate, value, &path)) {
    *out = LoadFromPath(isolate, path);
    if (!out->image || out->image->image().IsEmpty())
      error = std::string(kImageLoadFailedPrefix) + path.value() + "'";
  } else if (ScriptImage* image = FromWrapper(value)) {
    *out = {value.As<v8::Object>(), image};
  } else {
    error = std::string(kImageValueTypeError);
  }
  if (error.empty()) return true;
  // Any mode other than these two reports nothing, leaving the false result as the only sign.
  if (mode == kImageErrorThrow)
    ExceptionRaiser(isolate).ThrowError(error);
  else if (mode == kImageErrorWarn)
    LOG(WARNING) << error;
  return false;
}

ScriptImage::ScriptImage(v8::Isolate* isolate, const ui::Image& image)
    : image_(image), isolate_(isolate) {
  Initialize();
}

ScriptImage::ScriptImage(v8::Isolate* isolate, const FilePath& icon_path)
    : icon_path_(icon_path), isolate_(isolate) {
  Initialize();
}

// Shared by both constructors. For an icon path the image is taken from the icon at size 256,
// which also puts that size into the cache. Memory is counted last because the count reads image_.
void ScriptImage::Initialize() {
  // Before the application is ready the browser offers resources at 1x
  // only; once ready the list is whatever was set.
  if (IsBrowserProcess() && g_app_ready_query && !g_app_ready_query())
    ui::SetSupportedScaleFactors({1.0f});
  if (!icon_path_.empty()) {
    ui::Image image;
    AddImageRepFromIconHandle(&image, GetHIcon(256));
    image_ = image;
  }
  UpdateExternalMemory();
}

// Tells V8 how much native memory hangs on the small wrapper, so that garbage collection takes it
// into account. Only the change since the last report is sent: going from 20000 bytes to 50000
// reports 30000. Only the bitmap nearest to 1x is counted, capped at the int32 maximum.
void ScriptImage::UpdateExternalMemory() {
  int32_t bytes = 0;
  if (const ui::Bitmap* bitmap = DefaultBitmap(image_))
    bytes = static_cast<int32_t>(
        std::min<size_t>(bitmap->byte_size(), std::numeric_limits<int32_t>::max()));
  isolate_->AdjustAmountOfExternalAllocatedMemory(int64_t{bytes} - reported_external_memory_);
  reported_external_memory_ = bytes;
}

ScriptImage::~ScriptImage() {
  // Takes back exactly what was reported, so that V8's total does not drift. The isolate must
  // therefore still exist when the object dies.
  isolate_->AdjustAmountOfExternalAllocatedMemory(-int64_t{reported_external_memory_});
  for (const IconCacheEntry& entry : icon_cache_)
    if (entry.handle) platform::win::DestroyIcon(entry.handle);
}

// The returned handle belongs to this object and dies with it, so callers must not destroy it or
// keep it longer. The result is null when there is no icon to give.
platform::win::HICON ScriptImage::GetHIcon(int32_t size) {
  // The cache is kept sorted by size. With sizes 16 and 48 stored, asking for 32 finds the entry
  // for 48, and inserting before it keeps the order; the same position serves as the insertion
  // point in both branches below.
  auto it = std::lower_bound(icon_cache_.begin(), icon_cache_.end(), size,
                             [](const IconCacheEntry& e, int32_t s) { return e.size < s; });
  if (it != icon_cache_.end() && it->size == size) return it->handle;
  if (!icon_path_.empty()) {
    // Cached before the load: a failure is never retried.
    it = icon_cache_.insert(it, {size, nullptr});
    // LoadImageW opens files by name and cannot look inside an archive, so an archived icon needs
    // a real copy first.
    const FilePath file = RealFileFor(icon_path_);
    const std::u16string wide = platform::base::UTF8ToUTF16(file.value());
    platform::win::HICON icon = static_cast<platform::win::HICON>(
        platform::win::LoadImageW(nullptr, wide.c_str(), platform::win::IMAGE_ICON, size, size,
                                  platform::win::LR_LOADFROMFILE));
    it->handle = icon;
    return icon;
  }
  const ui::Bitmap* bitmap = DefaultBitmap(image_);
  // Nothing is cached for an empty image, so a later call can succeed once a representation has
  // been added.
  if (!bitmap || bitmap->empty()) return nullptr;
  // The bitmap as it is, not resized: the system scales it where shown.
  platform::win::HICON icon = CreateIconFromBitmap(*bitmap, static_cast<int32_t>(bitmap->width()),
                                                   static_cast<int32_t>(bitmap->height()));
  // The requested size is only the key: asking for 16 and then 32 stores two handles made from the
  // same unscaled bitmap. A null handle from a failed creation is stored too.
  icon_cache_.insert(it, {size, icon});
  return icon;
}

std::vector<int32_t> ScriptImage::CachedIconSizesForTesting() const {
  std::vector<int32_t> sizes;
  // Sizes come out in ascending order and include those whose load failed, since their null
  // entries stay in the cache.
  for (const IconCacheEntry& entry : icon_cache_) sizes.push_back(entry.size);
  return sizes;
}

const char* ScriptImage::GetTypeName() { return kScriptImageTypeName.data(); }

ScriptImage::Builder ScriptImage::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  Builder builder = ClassBuilder(isolate);
  builder.SetMethod(kToPngMethod, &ScriptImage::EncodePng)
      .SetMethod(kToJpegMethod, &ScriptImage::EncodeJpeg)
      .SetMethod(kToBitmapMethod, &ScriptImage::CopyPixels)
      .SetMethod(kGetBitmapMethod, &ScriptImage::CopyBitmapMemory)
      .SetMethod(kGetScaleFactorsMethod, &ScriptImage::GetScaleFactors)
      .SetMethod(kGetNativeHandleMethod, &ScriptImage::ThrowNotSupported)
      .SetMethod(kToDataUrlMethod, &ScriptImage::ToDataUrl)
      .SetMethod(kIsEmptyMethod, &ScriptImage::IsEmpty)
      .SetMethod(kGetSizeMethod, &ScriptImage::GetSize)
      .SetMethod(kSetTemplateMethod, &ScriptImage::SetTemplate)
      .SetMethod(kIsTemplateMethod, &ScriptImage::IsTemplate)
      .SetProperty(kTemplateProperty, &ScriptImage::IsTemplate, &ScriptImage::SetTemplate)
      .SetMethod(kResizeMethod, &ScriptImage::Resize)
      .SetMethod(kCropMethod, &ScriptImage::Crop)
      .SetMethod(kGetAspectRatioMethod, &ScriptImage::GetAspectRatio)
      .SetMethod(kAddRepresentationMethod, &ScriptImage::AddRepresentation);
  return builder;
}

void ScriptImage::EncodePng(ScriptArguments* args) {
  const float scale = NextScaleOption(args);
  std::vector<uint8_t> bytes;
  // Without a representation the byte vector stays empty, and script receives an empty buffer, not
  // an exception.
  if (const ui::ImageRepresentation* rep = RepresentationFor(image_, scale))
    bytes = ui::EncodePng(rep->bitmap);
  args->ReturnValue(MakeBuffer(args->isolate(), bytes.data(), bytes.size()));
}

void ScriptImage::EncodeJpeg(ScriptArguments* args) {
  int32_t quality;
  // Unlike the scale of the other encoders, the quality has no default: a missing or unconvertible
  // one throws. The scale is fixed at 1 here.
  if (!args->GetNext(&quality)) return args->ThrowError();
  std::vector<uint8_t> bytes;
  if (const ui::ImageRepresentation* rep = RepresentationFor(image_, 1.0f))
    bytes = ui::EncodeJpeg(rep->bitmap, quality);
  args->ReturnValue(MakeBuffer(args->isolate(), bytes.data(), bytes.size()));
}

void ScriptImage::CopyPixels(ScriptArguments* args) {
  // The stored form is the native one: premultiplied BGRA, rows unpadded.
  const ui::ImageRepresentation* rep = RepresentationFor(image_, NextScaleOption(args));
  if (!rep) return args->ReturnValue(MakeBuffer(args->isolate(), nullptr, 0));
  args->ReturnValue(
      MakeBuffer(args->isolate(), rep->bitmap.pixels().data(), rep->bitmap.byte_size()));
}

// Gives script a copy just as CopyPixels does, so writing to the buffer does not change the image.
void ScriptImage::CopyBitmapMemory(ScriptArguments* args) { CopyPixels(args); }

std::vector<float> ScriptImage::GetScaleFactors() {
  std::vector<float> scales;
  for (const ui::ImageRepresentation& rep : image_.AsMultiScaleImage().representations())
    scales.push_back(rep.scale == 0.0f ? 1.0f : rep.scale);
  return scales;
}

// Bound to the native handle method, so that calling it raises a clear error instead of finding no
// such method.
void ScriptImage::ThrowNotSupported(ScriptArguments* args) {
  ExceptionRaiser(args->isolate()).ThrowError(kImageNotSupportedError);
}

std::string ScriptImage::ToDataUrl(ScriptArguments* args) {
  const ui::ImageRepresentation* rep = RepresentationFor(image_, NextScaleOption(args));
  // An image without a representation is passed on as an empty bitmap, so the result is whatever
  // the encoder gives for that.
  return ui::BitmapToDataUrl(rep ? rep->bitmap : ui::Bitmap());
}

bool ScriptImage::IsEmpty() { return image_.IsEmpty(); }

ui::Size ScriptImage::GetSize(ScriptArguments* args) {
  return SizeFor(image_, NextScaleNumber(args));
}

// Works on the whole-unit sizes of SizeFor: 300 by 200 gives 1.5. An image with a zero side gives
// 1, which avoids a division by zero.
float ScriptImage::GetAspectRatio(ScriptArguments* args) {
  const ui::Size size = SizeFor(image_, NextScaleNumber(args));
  if (size.width() > 0 && size.height() > 0)
    return static_cast<float>(size.width()) / static_cast<float>(size.height());
  return 1.0f;
}

// The value is dropped, so IsTemplate answers false whatever script has set. Both the methods and
// the property lead to this pair.
void ScriptImage::SetTemplate(bool) {}

bool ScriptImage::IsTemplate() { return false; }

void ScriptImage::Resize(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> first;
  if (!args->TakeNext(&first) || !first->IsObject()) return args->ThrowError();
  v8::Local<v8::Object> options = first.As<v8::Object>();
  // The scale comes from a second argument, not from the options object. It decides which
  // representation supplies the default sides and the aspect ratio.
  const ui::Size current = SizeFor(image_, NextScaleOption(args));
  int32_t given_width = 0, given_height = 0;
  const bool has_width = GetIntKey(isolate, options, kImageWidthKey, &given_width);
  const bool has_height = GetIntKey(isolate, options, kImageHeightKey, &given_height);
  // A side left out starts as the current one. It is replaced further down if the other side was
  // given, and kept if neither was.
  int64_t width = has_width ? given_width : current.width();
  int64_t height = has_height ? given_height : current.height();
  std::string quality_text;
  platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageQualityKey),
                                   &quality_text);
  // One side at or below zero is not enough to stop here; it is clamped to 0 and caught after the
  // ratio is applied. For a 200 by 100 image, a width of -5 alone becomes 0, its height works out
  // as 0, and the result is an empty image.
  if (width <= 0 && height <= 0) return args->ReturnValue(CreateEmpty(isolate).wrapper);
  width = std::max<int64_t>(width, 0);
  height = std::max<int64_t>(height, 0);
  const double aspect = current.width() > 0 && current.height() > 0
                            ? static_cast<double>(current.width()) / current.height()
                            : 1.0;
  // In doubles: a side alone on a very long image asks a huge other side,
  // which must be seen, not wrapped.
  double target_width = static_cast<double>(width), target_height = static_cast<double>(height);
  // The missing side follows the current ratio. For a 200 by 100 image the ratio is 2, so a width
  // of 50 gives a height of 25, and a height of 30 gives a width of 60. When both sides are given
  // they are used as they are and may distort the picture.
  if (has_width && !has_height) target_height = std::round(static_cast<double>(width) / aspect);
  else if (has_height && !has_width) target_width = std::round(static_cast<double>(height) * aspect);
  if (target_width <= 0 || target_height <= 0)
    return args->ReturnValue(CreateEmpty(isolate).wrapper);
  // A missing or unknown quality text selects the best quality.
  const ui::ResizeQuality quality = quality_text == kResizeQualityGood ? ui::ResizeQuality::kGood
                                    : quality_text == kResizeQualityBetter
                                        ? ui::ResizeQuality::kBetter
                                        : ui::ResizeQuality::kBest;
  std::optional<ui::Image> resized;
  // The limit is tested before the casts, because converting a double beyond the int32 range is
  // undefined. A 2000000 by 1 image asked for height 5000 would need a width of 10000000000.
  // Oversized targets and a resize that yields nothing both leave the optional empty and end in
  // the same RangeError.
  if (target_width <= ui::kMaxBitmapDimension && target_height <= ui::kMaxBitmapDimension)
    resized = ui::ResizeImage(image_, static_cast<int32_t>(target_width),
                              static_cast<int32_t>(target_height), quality);
  if (!resized) {
    isolate->ThrowException(v8::Exception::RangeError(
        platform::binding::StringToV8(isolate, kImageSizeLimitError).As<v8::String>()));
    return;
  }
  args->ReturnValue(Create(isolate, *resized).wrapper);
}

void ScriptImage::Crop(ScriptArguments* args) {
  ui::Rect rect;
  if (!args->GetNext(&rect)) return args->ThrowError();
  // Cropping makes a new object with its own wrapper and icon cache; this one is left as it is.
  args->ReturnValue(Create(args->isolate(), ui::CropImage(image_, rect)).wrapper);
}

// Adds one representation from a buffer or, failing that, from a data URL. A buffer wins when both
// are present. Input that cannot be used adds nothing and raises no error of its own here.
void ScriptImage::AddRepresentation(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> first;
  if (!args->TakeNext(&first) || !first->IsObject()) return args->ThrowError();
  v8::Local<v8::Object> options = first.As<v8::Object>();
  int32_t width = 0, height = 0;
  GetIntKey(isolate, options, kImageWidthKey, &width);
  GetIntKey(isolate, options, kImageHeightKey, &height);
  float scale = 1.0f;
  platform::binding::ConvertFromV8(isolate, GetKey(isolate, options, kImageScaleKey), &scale);
  // A copy shares the stored representations: what is added to it is added
  // to every copy of this image.
  ui::Image copy = image_;
  bool added = false;
  v8::Local<v8::Value> buffer = GetKey(isolate, options, kImageBufferKey);
  if (node::Buffer::HasInstance(buffer)) {
    // Width and height are passed on only for a buffer, and stay 0 when not given. The data URL
    // branch below goes by the media type and accepts JPEG and PNG only.
    added = AddImageRepFromBuffer(&copy, reinterpret_cast<const uint8_t*>(node::Buffer::Data(buffer)),
                                  node::Buffer::Length(buffer), width, height, scale);
  } else {
    std::string url;
    v8::Local<v8::Value> url_value = GetKey(isolate, options, kImageDataUrlKey);
    if (url_value->IsString() && platform::binding::ConvertFromV8(isolate, url_value, &url)) {
      if (std::optional<platform::net::DataUrl> data = platform::net::ParseDataUrl(url)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(data->data.data());
        if (data->mime_type == kJpegMediaType)
          added = AddImageRepFromJpeg(&copy, bytes, data->data.size(), scale);
        else if (data->mime_type == kPngMediaType)
          added = AddImageRepFromPng(&copy, bytes, data->data.size(), scale);
      }
    }
  }
  // An empty image had no representations to share with the copy, so the copy has to be taken
  // over. For an image with content the addition already shows through the shared storage.
  if (added && image_.IsEmpty()) image_ = copy;
}

}  // namespace brivanel
