// Fixed texts of the net module: the module and its functions, the request
// object (its method, events and the keys of its dictionaries), the request
// options, the upload writer, and the errors each of them raises. The
// built-in scripts and the tests read them all from here.
#pragma once

#include <cstdint>
#include <string_view>

namespace brivanel {

// The load-option bit of a request that goes around the application's
// protocol handlers: no platform option, only the browser's intercepting
// factories read it. The net module sets it from a request option, and a
// request an HTTP-kind handler answered with carries it, so that the
// handler does not answer its own request again. Never taken from a
// renderer.
inline constexpr uint32_t kLoadOptionBypassCustomProtocols = 0x40000000;

// The linked module and its functions (browser and utility processes).
inline constexpr std::string_view kNetModule = "brivanel_net";
inline constexpr std::string_view kNetPublicName = "net";
inline constexpr std::string_view kIsOnlineFunction = "isOnline";
static_assert(kIsOnlineFunction.size() == 8);
inline constexpr std::string_view kIsValidHeaderNameFunction = "isValidHeaderName";
static_assert(kIsValidHeaderNameFunction.size() == 17);
inline constexpr std::string_view kIsValidHeaderValueFunction = "isValidHeaderValue";
static_assert(kIsValidHeaderValueFunction.size() == 18);
inline constexpr std::string_view kCreateUrlLoaderFunction = "createURLLoader";
static_assert(kCreateUrlLoaderFunction.size() == 15);
inline constexpr std::string_view kFileUrlToPathFunction = "fileURLToFilePath";
static_assert(kFileUrlToPathFunction.size() == 17);
// Host resolution, spelled as the session's method; its promise resolves
// with the addresses under kResolvedEndpointsKey.
inline constexpr std::string_view kNetResolveHostFunction = "resolveHost";
static_assert(kNetResolveHostFunction.size() == 11);
inline constexpr std::string_view kResolvedEndpointsKey = "endpoints";
static_assert(kResolvedEndpointsKey.size() == 9);
// The public object's own names: net.request (the loader creation under
// its everyday name) and the online getter.
inline constexpr std::string_view kNetRequestFunction = "request";
inline constexpr std::string_view kNetOnlineProperty = "online";

// A URL that is no file URL the platform can turn into a path.
inline constexpr std::string_view kNotAFileUrlError = "Only a file URL converts to a path";
static_assert(kNotAFileUrlError.size() == 34);
// A request in a utility process that the browser gave no network access.
inline constexpr std::string_view kNoNetworkAccessError = "This process has no network access";

// The request object: its type name, its one method and its events.
inline constexpr std::string_view kUrlLoaderTypeName = "ScriptUrlLoaderRequest";
static_assert(kUrlLoaderTypeName.size() == 22);
inline constexpr std::string_view kUrlLoaderCancelMethod = "cancel";
inline constexpr std::string_view kResponseStartedEvent = "response-started";
static_assert(kResponseStartedEvent.size() == 16);
inline constexpr std::string_view kRedirectEvent = "redirect";
static_assert(kRedirectEvent.size() == 8);
inline constexpr std::string_view kUploadProgressEvent = "upload-progress";
static_assert(kUploadProgressEvent.size() == 15);
inline constexpr std::string_view kDownloadProgressEvent = "download-progress";
static_assert(kDownloadProgressEvent.size() == 17);
inline constexpr std::string_view kDataEvent = "data";
static_assert(kDataEvent.size() == 4);
inline constexpr std::string_view kCompleteEvent = "complete";
static_assert(kCompleteEvent.size() == 8);
inline constexpr std::string_view kErrorEvent = "error";
static_assert(kErrorEvent.size() == 5);
inline constexpr std::string_view kLoginEvent = "login";
static_assert(kLoginEvent.size() == 5);

// The response dictionary and its raw-header entries.
inline constexpr std::string_view kResponseStatusCodeKey = "statusCode";
static_assert(kResponseStatusCodeKey.size() == 10);
inline constexpr std::string_view kStatusMessageKey = "statusMessage";
inline constexpr std::string_view kHttpVersionKey = "httpVersion";
inline constexpr std::string_view kResponseHeadersKey = "headers";
static_assert(kResponseHeadersKey.size() == 7);
inline constexpr std::string_view kRawHeadersKey = "rawHeaders";
inline constexpr std::string_view kRawHeaderNameKey = "key";
static_assert(kRawHeaderNameKey.size() == 3);
inline constexpr std::string_view kRawHeaderValueKey = "value";
static_assert(kRawHeaderValueKey.size() == 5);
inline constexpr std::string_view kMimeTypeKey = "mimeType";

// The request options, in the order they are read.
inline constexpr std::string_view kRequestMethodOption = "method";
static_assert(kRequestMethodOption.size() == 6);
inline constexpr std::string_view kRequestUrlOption = "url";
static_assert(kRequestUrlOption.size() == 3);
inline constexpr std::string_view kRequestReferrerOption = "referrer";
static_assert(kRequestReferrerOption.size() == 8);
inline constexpr std::string_view kRequestReferrerPolicyOption = "referrerPolicy";
static_assert(kRequestReferrerPolicyOption.size() == 14);
inline constexpr std::string_view kRequestOriginOption = "origin";
static_assert(kRequestOriginOption.size() == 6);
inline constexpr std::string_view kRequestUserActivationOption = "hasUserActivation";
static_assert(kRequestUserActivationOption.size() == 17);
inline constexpr std::string_view kRequestModeOption = "mode";
static_assert(kRequestModeOption.size() == 4);
inline constexpr std::string_view kRequestDestinationOption = "destination";
static_assert(kRequestDestinationOption.size() == 11);
inline constexpr std::string_view kRequestCredentialsOption = "credentials";
static_assert(kRequestCredentialsOption.size() == 11);
inline constexpr std::string_view kRequestExtraHeadersOption = "extraHeaders";
static_assert(kRequestExtraHeadersOption.size() == 12);
inline constexpr std::string_view kRequestCacheOption = "cache";
static_assert(kRequestCacheOption.size() == 5);
inline constexpr std::string_view kRequestSessionCookiesOption = "useSessionCookies";
static_assert(kRequestSessionCookiesOption.size() == 17);
inline constexpr std::string_view kRequestBypassProtocolsOption = "bypassCustomProtocolHandlers";
static_assert(kRequestBypassProtocolsOption.size() == 28);
inline constexpr std::string_view kRequestBodyOption = "body";
static_assert(kRequestBodyOption.size() == 4);
inline constexpr std::string_view kRequestSessionOption = "session";
static_assert(kRequestSessionOption.size() == 7);
inline constexpr std::string_view kRequestPartitionOption = "partition";
static_assert(kRequestPartitionOption.size() == 9);

// Creation errors ("Invalid URL" as it stands).
inline constexpr std::string_view kNotADictionaryError = "Expected a dictionary";
static_assert(kNotADictionaryError.size() == 21 && kNotADictionaryError.ends_with("ctionary"));
inline constexpr std::string_view kInvalidUrlError = "Invalid URL";
inline constexpr std::string_view kInvalidHeaderError = "Invalid header name or value";
static_assert(kInvalidHeaderError.size() == 28);
// A method that is no RFC 9110 token: it would be written into the
// request line as it stands.
inline constexpr std::string_view kInvalidMethodError = "Invalid HTTP method";

// The upload writer handed to a body function.
inline constexpr std::string_view kUploadWriterTypeName = "ChunkedUploadWriter";
inline constexpr std::string_view kUploadWriteMethod = "write";
inline constexpr std::string_view kUploadDoneMethod = "done";
inline constexpr std::string_view kChunkNotBufferError = "The chunk must be a buffer.";
static_assert(kChunkNotBufferError.size() == 27);
inline constexpr std::string_view kWritePendingError = "Only one chunk may be written at a time";
static_assert(kWritePendingError.size() == 39);
inline constexpr std::string_view kUploadNotOpenError = "The upload is not open to writes";
static_assert(kUploadNotOpenError.size() == 32);
inline constexpr std::string_view kUploadWriteFailedPrefix = "Upload write failed ";
static_assert(kUploadWriteFailedPrefix.size() == 20);
inline constexpr std::string_view kUploadReadAfterEndLog =
    "An upload body was asked for again after it ended.";
static_assert(kUploadReadAfterEndLog.size() == 50);

}  // namespace brivanel
