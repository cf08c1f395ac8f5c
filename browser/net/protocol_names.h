// Fixed texts of the application's protocols: the protocol object's class,
// members and errors, the answer's keys, the stream contract, the fixed
// response header and the protocol test hooks.
#pragma once

#include <array>
#include <string_view>

namespace brivanel {

// ---- The protocol object ------------------------------------------------------

inline constexpr std::string_view kProtocolTypeName = "Protocol";
static_assert(kProtocolTypeName.size() == 8);
inline constexpr std::string_view kProtocolConstructorError = "Protocol objects cannot be created";
static_assert(kProtocolConstructorError.size() == 34);
inline constexpr std::string_view kGetStandardSchemesFunction = "getStandardSchemes";
static_assert(kGetStandardSchemesFunction.size() == 18);
// The module's function that answers the default session's protocol object
// (an Error before ready).
inline constexpr std::string_view kDefaultProtocolFunction = "_defaultProtocol";
// The module's list of the members above, for its script.
inline constexpr std::string_view kProtocolMemberNamesFunction = "_memberNames";
inline constexpr std::string_view kProtocolBeforeReadyError =
    "The protocol methods can only be used after the app is ready";

// Members, in binding order.
inline constexpr std::string_view kRegisterStringProtocolMember = "registerStringProtocol";
inline constexpr std::string_view kRegisterBufferProtocolMember = "registerBufferProtocol";
inline constexpr std::string_view kRegisterFileProtocolMember = "registerFileProtocol";
inline constexpr std::string_view kRegisterHttpProtocolMember = "registerHttpProtocol";
inline constexpr std::string_view kRegisterStreamProtocolMember = "registerStreamProtocol";
inline constexpr std::string_view kRegisterProtocolMember = "registerProtocol";
inline constexpr std::string_view kUnregisterProtocolMember = "unregisterProtocol";
inline constexpr std::string_view kIsProtocolRegisteredMember = "isProtocolRegistered";
inline constexpr std::string_view kIsProtocolHandledMember = "isProtocolHandled";
inline constexpr std::string_view kInterceptStringProtocolMember = "interceptStringProtocol";
inline constexpr std::string_view kInterceptBufferProtocolMember = "interceptBufferProtocol";
inline constexpr std::string_view kInterceptFileProtocolMember = "interceptFileProtocol";
inline constexpr std::string_view kInterceptHttpProtocolMember = "interceptHttpProtocol";
inline constexpr std::string_view kInterceptStreamProtocolMember = "interceptStreamProtocol";
inline constexpr std::string_view kInterceptProtocolMember = "interceptProtocol";
inline constexpr std::string_view kUninterceptProtocolMember = "uninterceptProtocol";
inline constexpr std::string_view kIsProtocolInterceptedMember = "isProtocolIntercepted";
inline constexpr std::array<std::string_view, 17> kProtocolMembers = {
    kRegisterStringProtocolMember,  kRegisterBufferProtocolMember, kRegisterFileProtocolMember,
    kRegisterHttpProtocolMember,    kRegisterStreamProtocolMember, kRegisterProtocolMember,
    kUnregisterProtocolMember,      kIsProtocolRegisteredMember,   kIsProtocolHandledMember,
    kInterceptStringProtocolMember, kInterceptBufferProtocolMember, kInterceptFileProtocolMember,
    kInterceptHttpProtocolMember,   kInterceptStreamProtocolMember, kInterceptProtocolMember,
    kUninterceptProtocolMember,     kIsProtocolInterceptedMember,
};

// What a completion function receives for the failure codes 1 to 4.
inline constexpr std::string_view kSchemeRegisteredError = "A scheme is already registered";
static_assert(kSchemeRegisteredError.size() == 30);
inline constexpr std::string_view kSchemeNotRegisteredError = "The scheme has not been registered";
static_assert(kSchemeNotRegisteredError.size() == 34);
inline constexpr std::string_view kSchemeInterceptedError = "A scheme is already intercepted";
static_assert(kSchemeInterceptedError.size() == 31);
inline constexpr std::string_view kSchemeNotInterceptedError =
    "The scheme has not been intercepted";
static_assert(kSchemeNotInterceptedError.size() == 35);
inline constexpr std::string_view kProtocolCallbackDeprecation =
    "Protocol callbacks are deprecated: read the boolean result instead";
static_assert(kProtocolCallbackDeprecation.size() == 66);
inline constexpr std::string_view kProtocolCallbackWarningType = "DeprecatedCallbackWarning";
static_assert(kProtocolCallbackWarningType.size() == 25);
inline constexpr std::string_view kIsProtocolHandledDeprecation =
    "protocol.isProtocolHandled() is deprecated: use isProtocolRegistered() or "
    "isProtocolIntercepted(), which answer synchronously.";
static_assert(kIsProtocolHandledDeprecation.size() == 126);
inline constexpr std::string_view kIsProtocolHandledWarningType =
    "IsProtocolHandledDeprecatedWarning";
static_assert(kIsProtocolHandledWarningType.size() == 34);
// The built-in schemes is-handled also answers true for.
inline constexpr std::array<std::string_view, 8> kBuiltInHandledSchemes = {
    "about", "blob", "data", "file", "http", "https", "ws", "wss",
};

// ---- Requests and answers ---------------------------------------------------------

inline constexpr std::string_view kAnswerErrorKey = "error";
static_assert(kAnswerErrorKey.size() == 5);
inline constexpr std::string_view kAnswerStatusCodeKey = "statusCode";
static_assert(kAnswerStatusCodeKey.size() == 10);
inline constexpr std::string_view kAnswerCharsetKey = "charset";
static_assert(kAnswerCharsetKey.size() == 7);
inline constexpr std::string_view kAnswerMimeTypeKey = "mimeType";
static_assert(kAnswerMimeTypeKey.size() == 8);
inline constexpr std::string_view kAnswerHeadersKey = "headers";
static_assert(kAnswerHeadersKey.size() == 7);
inline constexpr std::string_view kAnswerDataKey = "data";
static_assert(kAnswerDataKey.size() == 4);
inline constexpr std::string_view kAnswerPathKey = "path";
static_assert(kAnswerPathKey.size() == 4);
inline constexpr std::string_view kAnswerUrlKey = "url";
static_assert(kAnswerUrlKey.size() == 3);
inline constexpr std::string_view kAnswerMethodKey = "method";
static_assert(kAnswerMethodKey.size() == 6);
inline constexpr std::string_view kAnswerUploadDataKey = "uploadData";
static_assert(kAnswerUploadDataKey.size() == 10);
inline constexpr std::string_view kAnswerSessionKey = "session";
static_assert(kAnswerSessionKey.size() == 7);
inline constexpr std::string_view kAnswerReferrerKey = "referrer";
// An element of a request's upload data: its bytes.
inline constexpr std::string_view kUploadBytesKey = "bytes";

// What an answer starts from.
inline constexpr std::string_view kDefaultAnswerMimeType = "text/html";
inline constexpr std::string_view kDefaultAnswerCharset = "utf-8";
inline constexpr std::string_view kContentTypeHeader = "Content-Type";
static_assert(kContentTypeHeader.size() == 12);

// Every memory and file body carries this header.
inline constexpr std::string_view kProtocolResponseHeaderName = "X-Brivanel-Protocol-Handler";
static_assert(kProtocolResponseHeaderName.size() == 27);
inline constexpr std::string_view kProtocolResponseHeaderValue = "1";
static_assert(kProtocolResponseHeaderValue.size() == 1);

// A stream answer: a Node.js readable stream.
inline constexpr std::string_view kStreamSubscribeMethod = "on";
static_assert(kStreamSubscribeMethod.size() == 2);
inline constexpr std::string_view kStreamUnsubscribeMethod = "removeListener";
static_assert(kStreamUnsubscribeMethod.size() == 14);
inline constexpr std::string_view kStreamReadMethod = "read";
inline constexpr std::string_view kStreamDestroyMethod = "destroy";
inline constexpr std::string_view kStreamEndEvent = "end";
inline constexpr std::string_view kStreamErrorEvent = kAnswerErrorKey;
inline constexpr std::string_view kStreamReadableEvent = "readable";

// ---- Request-body pipe elements ---------------------------------------------------

inline constexpr std::string_view kPipeHandleHolderTypeName = "PipeHandleHolder";
// A read of a pipe element that cannot give the whole body: no getter (read
// already), a failed getter, a pipe that ends early, or a body longer than
// a Node.js buffer holds.
inline constexpr std::string_view kPipeBodyReadError = "Failed to read the body";
static_assert(kPipeBodyReadError.size() == 23);
inline constexpr std::string_view kPipeBodyNotFoundError = "Could not find the pipe handle";
static_assert(kPipeBodyNotFoundError.size() == 30);

// ---- Test hooks ---------------------------------------------------------------------

// request(url, {session, method, headers, body, paced}) -> promise of
// {head, body, completion, redirects}; paced: {read(n), abort(),
// pipeCapacity(), done}.
inline constexpr std::string_view kProtocolRequestFunction = "request";
inline constexpr std::string_view kReadPipeBodyFunction = "readPipeBody";
inline constexpr std::string_view kRequestSessionKey = "session";
inline constexpr std::string_view kRequestMethodKey = "method";
inline constexpr std::string_view kRequestHeadersKey = "headers";
inline constexpr std::string_view kRequestBodyKey = "body";
inline constexpr std::string_view kRequestPacedKey = "paced";
// Which factories serve the load: a navigation's (true) or, by default, a
// page's sub-resource map; `worker` the map of a worker.
inline constexpr std::string_view kRequestNavigationKey = "navigation";
inline constexpr std::string_view kRequestWorkerKey = "worker";
// The page's web-security flag (default true).
inline constexpr std::string_view kRequestWebSecurityKey = "webSecurity";
// The URL of the document a sub-resource load is for (none: no document).
inline constexpr std::string_view kRequestDocumentUrlKey = "documentUrl";
// The sub-resource map starts with the platform's plain-file factory.
inline constexpr std::string_view kRequestPlatformFileKey = "platformFile";
// Every redirect is followed on the loader that sent it, the ones to
// another scheme too (which the protocol loader refuses).
inline constexpr std::string_view kRequestFollowAllKey = "followAll";
inline constexpr std::string_view kRequestPageKey = "page";
// Body elements: {bytes}, {file, offset, length}, {pipe}, {chunks}.
inline constexpr std::string_view kRequestBytesElement = "bytes";
inline constexpr std::string_view kRequestFileElement = "file";
inline constexpr std::string_view kRequestPipeElement = "pipe";
inline constexpr std::string_view kRequestChunksElement = "chunks";
inline constexpr std::string_view kRequestOffsetKey = "offset";
inline constexpr std::string_view kRequestLengthKey = "length";
// A pipe element's getter tells this size instead of its bytes' own.
inline constexpr std::string_view kRequestReportedSizeKey = "reportedSize";
inline constexpr std::string_view kRequestReadMember = "read";
inline constexpr std::string_view kRequestAbortMember = "abort";
inline constexpr std::string_view kRequestPipeCapacityMember = "pipeCapacity";
inline constexpr std::string_view kRequestDoneMember = "done";
inline constexpr std::string_view kRequestArgumentError = "Invalid request options";
inline constexpr std::string_view kRequestReadPendingError = "A read is already waiting";
inline constexpr std::string_view kResultHeadKey = "head";
inline constexpr std::string_view kResultBodyKey = "body";
inline constexpr std::string_view kResultCompletionKey = "completion";
inline constexpr std::string_view kResultRedirectsKey = "redirects";
// Keys of the result's records.
inline constexpr std::string_view kHeadStatusCodeKey = "statusCode";
inline constexpr std::string_view kHeadStatusLineKey = "statusLine";
inline constexpr std::string_view kHeadHeadersKey = "headers";
inline constexpr std::string_view kHeadMimeTypeKey = "mimeType";
inline constexpr std::string_view kHeadCharsetKey = "charset";
inline constexpr std::string_view kHeadContentLengthKey = "contentLength";
inline constexpr std::string_view kRedirectUrlKey = "url";
inline constexpr std::string_view kRedirectMethodKey = "method";
inline constexpr std::string_view kCompletionCodeKey = "code";
inline constexpr std::string_view kCompletionNameKey = "name";
inline constexpr std::string_view kCompletionEncodedDataLengthKey = "encodedDataLength";
inline constexpr std::string_view kCompletionEncodedBodyLengthKey = "encodedBodyLength";
inline constexpr std::string_view kCompletionDecodedBodyLengthKey = "decodedBodyLength";

}  // namespace brivanel
