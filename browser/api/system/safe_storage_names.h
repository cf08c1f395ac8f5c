// Fixed texts of the safe-storage module: its name, its public name on
// require('brivanel'), its functions, its errors, and the test hooks that
// switch the encryption off and fail one encryption.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kSafeStorageModule = "brivanel_safe_storage";
inline constexpr std::string_view kSafeStoragePublicName = "safeStorage";

// The functions, in the order they are set.
inline constexpr std::string_view kDecryptStringFunction = "decryptString";
static_assert(kDecryptStringFunction.size() == 13);
inline constexpr std::string_view kEncryptStringFunction = "encryptString";
static_assert(kEncryptStringFunction.size() == 13);
inline constexpr std::string_view kIsEncryptionAvailableFunction = "isEncryptionAvailable";
static_assert(kIsEncryptionAvailableFunction.size() == 21);
inline constexpr std::string_view kIgnoreStorageFlagFunction = "setUsePlainTextEncryption";
static_assert(kIgnoreStorageFlagFunction.size() == 25);

// Encryption unavailable, before the application is ready (both).
inline constexpr std::string_view kSafeStorageNotReadyError =
    "Encryption is not available until app is ready";
static_assert(kSafeStorageNotReadyError.size() == 46);
// Encryption unavailable once the application is ready.
inline constexpr std::string_view kDecryptUnavailableError =
    "Decryption is not available: the key for safe storage could not be read nor made in the "
    "user-data folder.";
static_assert(kDecryptUnavailableError.size() == 105);
inline constexpr std::string_view kEncryptUnavailableError =
    "Encryption is not available: no key for safe storage could be read or made in the "
    "user-data folder.";
static_assert(kEncryptUnavailableError.size() == 99);
inline constexpr std::string_view kDecryptNotBufferError =
    "The value to decrypt must be a Buffer made by the encryption.";
static_assert(kDecryptNotBufferError.size() == 61);
inline constexpr std::string_view kDecryptBadPrefixError =
    "The buffer to decrypt does not begin with a known version prefix (\"v10\" or \"v11\"), so "
    "it was not made by this encryption";
static_assert(kDecryptBadPrefixError.size() == 120);
inline constexpr std::string_view kDecryptFailedError =
    "Decryption failed: the buffer is damaged or was made with another user's key";
static_assert(kDecryptFailedError.size() == 76);
inline constexpr std::string_view kEncryptFailedError =
    "Encryption failed: the string could not be encrypted for safe storage.";
static_assert(kEncryptFailedError.size() == 70);

// Test hooks: safeStorageSetAvailable(true | false | null) overrides the
// key's availability (null: the key decides again);
// safeStorageFailNextEncryption() makes the next encryption fail once.
inline constexpr std::string_view kSafeStorageSetAvailableHook = "safeStorageSetAvailable";
inline constexpr std::string_view kSafeStorageFailNextEncryptionHook =
    "safeStorageFailNextEncryption";

}  // namespace brivanel
