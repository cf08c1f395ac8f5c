// Sealing small secrets under a key that only this user can read: the
// runtime's stand-in for the operating system's encryption service. The
// key is 32 random bytes in a file of the user-data folder, made 0600
// with O_EXCL on first use; a key file owned by someone else, readable
// by others or of another size is refused (nothing is sealed or opened,
// and the caller learns why). Values are sealed with AES-256-GCM:
//
//   version (1 byte, 1) | nonce (12 random bytes) | ciphertext | tag (16)
//
// with additional data the caller chooses (so a sealed value moved to
// another record no longer opens). Strings encrypted for the application's
// own storage use the versioned form
//
//   "v10" | nonce (12 random bytes) | ciphertext | tag (16)
//
// with the prefix as additional data. Thread-safe; the key is read once,
// and a refused key file is logged once and never replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/file_path.h"

namespace platform::os_crypt {

inline constexpr std::string_view kKeyFileName = "Safe Storage Key";
inline constexpr size_t kKeySize = 32;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;
inline constexpr unsigned char kSealedVersion = 1;
inline constexpr size_t kSealedOverhead = 1 + kNonceSize + kTagSize;
// The version prefix of strings encrypted for storage, and the other one
// readers accept as a prefix (nothing here makes it: it never decrypts).
inline constexpr std::string_view kStringPrefix = "v10";
inline constexpr std::string_view kOtherStringPrefix = "v11";
static_assert(kStringPrefix.size() == 3 && kOtherStringPrefix.size() == 3);
inline constexpr size_t kStringOverhead = kStringPrefix.size() + kNonceSize + kTagSize;

// Where the key file is (the user-data folder). The first call wins; later
// calls with another folder are ignored (a process has one key).
void SetKeyFolder(const base::FilePath& folder);
// Whether a key is at hand (made or read now if need be); `error` says
// why not.
bool IsAvailable(std::string* error = nullptr);

// Nullopt when no key is at hand.
std::optional<std::string> Seal(std::string_view plaintext, std::string_view additional_data);
// Nullopt when no key is at hand, or `sealed` is not a value sealed with
// this key and this additional data.
std::optional<std::string> Open(std::string_view sealed, std::string_view additional_data);

// The versioned string form above. Nullopt when no key is at hand, when
// encryption fails, or (decryption) when `ciphertext` is not a string
// encrypted under this key with the "v10" prefix.
std::optional<std::string> EncryptString(std::string_view plaintext);
std::optional<std::string> DecryptString(std::string_view ciphertext);

// The pieces above, for callers with a key of their own (tests, a later
// module with its own key). `key` must be kKeySize bytes.
std::optional<std::string> SealWithKey(std::string_view key, std::string_view plaintext,
                                       std::string_view additional_data);
std::optional<std::string> OpenWithKey(std::string_view key, std::string_view sealed,
                                       std::string_view additional_data);
// Reads the key file in `folder`, making it when there is none. Nullopt
// with `error` set when it is refused or cannot be made.
std::optional<std::string> LoadOrCreateKeyFile(const base::FilePath& folder, std::string* error);

// Tests: forget the folder and key (and the overrides below).
void ResetForTesting();
// Tests: answer IsAvailable with `available` whatever the key (nullopt:
// the key decides again). An unavailable override also makes every
// operation on the process-wide key fail.
void SetAvailableForTesting(std::optional<bool> available);
// Tests: the next EncryptString fails once.
void FailNextEncryptionForTesting();

}  // namespace platform::os_crypt
