// Fixed texts of the page's Web Cryptography API: its global names and the
// messages of the errors it rejects with.
#pragma once

#include <string_view>

#include "platform/content/renderer/document_engine_names.h"  // kSyntaxErrorName

namespace platform::content {

// The constants here are inline constexpr, so the files that include them share one definition of
// each. These four are names that script looks up, which makes their spelling and case part of the
// API.
inline constexpr std::string_view kSecureContextGlobal = "isSecureContext";
inline constexpr std::string_view kSubtleProperty = "subtle";
inline constexpr std::string_view kSubtleCryptoInterface = "SubtleCrypto";
inline constexpr std::string_view kCryptoKeyInterface = "CryptoKey";

// DOMException names the operations reject with.
inline constexpr std::string_view kNotSupportedErrorName = "NotSupportedError";
// Page code tells failures apart by comparing an error's name with these strings, so they must
// match the DOMException names of the standard letter for letter. The messages further down are
// for people to read.
inline constexpr std::string_view kInvalidAccessErrorName = "InvalidAccessError";
inline constexpr std::string_view kDataErrorName = "DataError";
inline constexpr std::string_view kOperationErrorName = "OperationError";

// Messages.
inline constexpr std::string_view kCryptoUnrecognizedAlgorithm = "Unrecognized algorithm name";
// The assertion ties the text to its length: 12 + 1 + 9 + 1 + 4 = 27 characters here. Rewording a
// message without updating its number stops the build.
static_assert(kCryptoUnrecognizedAlgorithm.size() == 27);
inline constexpr std::string_view kCryptoNotEnoughArguments = "Not enough arguments";
static_assert(kCryptoNotEnoughArguments.size() == 20);
// Followed by the member's name.
inline constexpr std::string_view kCryptoMissingMember = "A required member is missing: ";
// The 30 counts the colon and the space at the end. A name is appended straight after them, so
// without the space the two would run together.
static_assert(kCryptoMissingMember.size() == 30);
// Also the start of a message: it ends in a colon and a space, ready for a name to follow, as do
// the two below that end the same way.
inline constexpr std::string_view kCryptoBadNumber = "A number is out of its range: ";
static_assert(kCryptoBadNumber.size() == 30);
inline constexpr std::string_view kCryptoNotBufferSource =
    "Expected an ArrayBuffer or an ArrayBufferView: ";
static_assert(kCryptoNotBufferSource.size() == 47);
inline constexpr std::string_view kCryptoNotKey = "Expected a CryptoKey: ";
static_assert(kCryptoNotKey.size() == 22);
inline constexpr std::string_view kCryptoNotBigInteger = "publicExponent must be a Uint8Array";
static_assert(kCryptoNotBigInteger.size() == 35);
// The text spells out the accepted formats, so a change to that set has to be made here as well,
// together with the count below.
inline constexpr std::string_view kCryptoBadFormat = "The key format is not raw, spki, pkcs8 or jwk";
static_assert(kCryptoBadFormat.size() == 45);
inline constexpr std::string_view kCryptoBadUsage = "A key usage is not a KeyUsage value";
static_assert(kCryptoBadUsage.size() == 35);
inline constexpr std::string_view kCryptoUsagesNotSequence = "Key usages must be an array";
static_assert(kCryptoUsagesNotSequence.size() == 27);
inline constexpr std::string_view kCryptoJwkNotObject = "A JWK must be an object";
static_assert(kCryptoJwkNotObject.size() == 23);
inline constexpr std::string_view kCryptoUsageNotAllowed =
    "A key usage is not allowed for this key";
static_assert(kCryptoUsageNotAllowed.size() == 39);
inline constexpr std::string_view kCryptoUsagesEmpty = "A secret or private key needs a usage";
static_assert(kCryptoUsagesEmpty.size() == 37);
inline constexpr std::string_view kCryptoMustNotExtract = "This key type cannot be extractable";
static_assert(kCryptoMustNotExtract.size() == 35);
inline constexpr std::string_view kCryptoKeyMismatch =
    "The key does not belong to this algorithm";
static_assert(kCryptoKeyMismatch.size() == 41);
inline constexpr std::string_view kCryptoKeyUsageMissing =
    "The key's usages do not allow this operation";
static_assert(kCryptoKeyUsageMissing.size() == 44);
inline constexpr std::string_view kCryptoNotExtractable = "The key is not extractable";
static_assert(kCryptoNotExtractable.size() == 26);
inline constexpr std::string_view kCryptoFormatUnsupported =
    "This key cannot be used in this format";
static_assert(kCryptoFormatUnsupported.size() == 38);
inline constexpr std::string_view kCryptoBadKeyData = "The key data is not valid";
static_assert(kCryptoBadKeyData.size() == 25);
inline constexpr std::string_view kCryptoBadParameter =
    "A parameter of the algorithm is not valid";
static_assert(kCryptoBadParameter.size() == 41);
inline constexpr std::string_view kCryptoOperationFailed = "The operation failed";
static_assert(kCryptoOperationFailed.size() == 20);
// A complete text with no length check after it, so changing it takes one edit instead of two.
inline constexpr std::string_view kCryptoIllegalInvocation = "Illegal invocation";

}  // namespace platform::content
