// The fixed texts of the image module and the image object.
#pragma once

#include <string_view>

namespace brivanel {

// The module's registration name and the object it puts on its exports.
inline constexpr std::string_view kImageModuleName = "brivanel_common_image";
inline constexpr std::string_view kImageModuleExportKey = "imageSource";
static_assert(kImageModuleExportKey.size() == 11);

// The creators, in the order they are set.
inline constexpr std::string_view kCreateEmptyFunction = "createEmpty";
static_assert(kCreateEmptyFunction.size() == 11);
inline constexpr std::string_view kCreateFromPathFunction = "createFromPath";
static_assert(kCreateFromPathFunction.size() == 14);
inline constexpr std::string_view kCreateFromPixelsFunction = "createFromPixels";
static_assert(kCreateFromPixelsFunction.size() == 16);
inline constexpr std::string_view kCreateFromBufferFunction = "createFromBuffer";
static_assert(kCreateFromBufferFunction.size() == 16);
inline constexpr std::string_view kCreateFromDataUrlFunction = "createFromDataURL";
static_assert(kCreateFromDataUrlFunction.size() == 17);
inline constexpr std::string_view kCreateFromStringFunction = "createFromNamedImage";
static_assert(kCreateFromStringFunction.size() == 20);
inline constexpr std::string_view kCreateThumbnailFunction = "createThumbnailFromPath";
static_assert(kCreateThumbnailFunction.size() == 23);

// The creators' errors.
inline constexpr std::string_view kImageNotBufferError = "The data must be in a Buffer";
static_assert(kImageNotBufferError.size() == 28);
inline constexpr std::string_view kImageWidthMissingError = "width is required";
static_assert(kImageWidthMissingError.size() == 17);
inline constexpr std::string_view kImageHeightMissingError = "height is required";
static_assert(kImageHeightMissingError.size() == 18);
inline constexpr std::string_view kImageBufferLengthError = "Wrong buffer length";
static_assert(kImageBufferLengthError.size() == 19);
// A RangeError for a size no bitmap may have (nothing is allocated).
inline constexpr std::string_view kImageSizeLimitError = "Image size is past the bitmap limits";

// The option keys.
inline constexpr std::string_view kImageScaleKey = "scaleFactor";
static_assert(kImageScaleKey.size() == 11);
inline constexpr std::string_view kImageWidthKey = "width";
static_assert(kImageWidthKey.size() == 5);
inline constexpr std::string_view kImageHeightKey = "height";
static_assert(kImageHeightKey.size() == 6);
inline constexpr std::string_view kImageQualityKey = "quality";
static_assert(kImageQualityKey.size() == 7);
inline constexpr std::string_view kImageBufferKey = "buffer";
static_assert(kImageBufferKey.size() == 6);
inline constexpr std::string_view kImageDataUrlKey = "dataURL";
static_assert(kImageDataUrlKey.size() == 7);
// The two named resize qualities; any other text is the best.
inline constexpr std::string_view kResizeQualityGood = "good";
inline constexpr std::string_view kResizeQualityBetter = "better";
inline constexpr std::string_view kPngMediaType = "image/png";
static_assert(kPngMediaType.size() == 9);
inline constexpr std::string_view kJpegMediaType = "image/jpeg";

// The image object's methods, in the order they are bound.
inline constexpr std::string_view kToPngMethod = "toPNG";
inline constexpr std::string_view kToJpegMethod = "toJPEG";
inline constexpr std::string_view kToBitmapMethod = "toBitmap";
inline constexpr std::string_view kGetBitmapMethod = "getBitmap";
inline constexpr std::string_view kGetScaleFactorsMethod = "getScaleFactors";
inline constexpr std::string_view kGetNativeHandleMethod = "getNativeHandle";
inline constexpr std::string_view kToDataUrlMethod = "toDataURL";
inline constexpr std::string_view kIsEmptyMethod = "isEmpty";
inline constexpr std::string_view kGetSizeMethod = "getSize";
inline constexpr std::string_view kSetTemplateMethod = "setTemplate";
inline constexpr std::string_view kIsTemplateMethod = "isTemplate";
inline constexpr std::string_view kTemplateProperty = "template";
inline constexpr std::string_view kResizeMethod = "resize";
inline constexpr std::string_view kCropMethod = "crop";
inline constexpr std::string_view kGetAspectRatioMethod = "getAspectRatio";
inline constexpr std::string_view kAddRepresentationMethod = "addRepresentation";
// What the native-handle method raises: there is no native handle here.
inline constexpr std::string_view kImageNotSupportedError = "Not implemented";
static_assert(kImageNotSupportedError.size() == 15);

// FromScriptValue's errors: a path that gave no image (the path and a
// closing "'" follow), and a value that is neither image nor path.
inline constexpr std::string_view kImageLoadFailedPrefix = "Failed to load image from path '";
static_assert(kImageLoadFailedPrefix.size() == 32);
inline constexpr std::string_view kImageValueTypeError = "The value is neither an image nor a file path";
static_assert(kImageValueTypeError.size() == 45);

// The icon-file extension, compared without case.
inline constexpr std::string_view kIconFileExtension = ".ico";
static_assert(kIconFileExtension.size() == 4);
// A base name that matches this carries a scale suffix of its own.
inline constexpr std::string_view kScaleSuffixPattern = "*@*x";
static_assert(kScaleSuffixPattern.size() == 4);

}  // namespace brivanel
