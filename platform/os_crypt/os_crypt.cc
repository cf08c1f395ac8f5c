/*
 * Keeps one process-wide key and uses it to seal and open values with AES-256-GCM. SetKeyFolder
 * has to come first; the first operation that needs the key then reads or makes the key file
 * through KeyLocked, and the outcome, good or bad, is remembered. Operations copy the key while
 * holding the state's mutex and do the cipher work after releasing it. Both value forms go through
 * SealFramed and OpenFramed, differing in their header and in the additional data. Failures come
 * back as nullopt.
 */
#include "platform/os_crypt/os_crypt.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/base/file_util.h"
#include "platform/base/state_file.h"
#include "platform/base/logging.h"

namespace platform::os_crypt {
namespace {

// Shared by the whole process; every field is read and written with `mutex` held.
struct KeyState {
  std::mutex mutex;
  base::FilePath folder;
  // Set once loading has been tried, whether or not it gave a key. A true `loaded` with an empty
  // `key` means the key file was refused or could not be made.
  bool loaded = false;
  std::optional<std::string> key;
  std::string error;
  std::optional<bool> available_override;
  bool fail_next_encryption = false;
};

KeyState& State() {
  // Never deleted, so calls made while static objects are being destroyed at exit still find a
  // live mutex and key.
  static KeyState* const state = new KeyState;
  return *state;
}

// Reads errno on the spot, so call it before anything else can change errno.
std::string Errno(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Reads an open key file after checking that only this user can read it
// and that it holds exactly one key.
std::optional<std::string> ReadChecked(int fd, const std::string& path, std::string* error) {
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the very one read below,
  // even if the name is pointed elsewhere meanwhile.
  if (fstat(fd, &st) != 0) {
    *error = Errno("cannot inspect the key file", path);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "the key file " + path + " is not a regular file";
    return std::nullopt;
  }
  if (st.st_uid != geteuid()) {
    *error = "the key file " + path + " belongs to another user";
    return std::nullopt;
  }
  // The mask takes in the set-id and sticky bits, and the match is exact: 0640 is refused, and so
  // is the stricter 0400.
  if ((st.st_mode & 07777) != 0600) {
    *error = "the key file " + path + " must have mode 0600";
    return std::nullopt;
  }
  if (st.st_size != static_cast<off_t>(kKeySize)) {
    *error = "the key file " + path + " must hold exactly 32 bytes";
    return std::nullopt;
  }
  std::string key(kKeySize, '\0');
  size_t got = 0;
  // read may return fewer bytes than asked, so it is repeated until the key is full. An
  // interrupted call is retried; an early end of file counts as failure, so no short key gets out.
  while (got < kKeySize) {
    ssize_t n = read(fd, key.data() + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = Errno("cannot read the key file", path);
      return std::nullopt;
    }
    got += static_cast<size_t>(n);
  }
  return key;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::optional<std::string> LoadOrCreateKeyFile(const base::FilePath& folder, std::string* error) {
  const std::string path = folder.Append(kKeyFileName).value();
  // The second round is for a process that lost the race to make the key: it comes back to read
  // the winner's file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_NONBLOCK: a FIFO in the key's place must not stall start-up (it is
    // then refused as no regular file).
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      FdCloser closer{fd};
      return ReadChecked(fd, path, error);
    }
    // Only a missing file leads to making a key. A symbolic link (refused through O_NOFOLLOW) or a
    // permission error is reported instead, so an existing key is not replaced and values sealed
    // under it can still be opened.
    if (errno != ENOENT) {
      *error = Errno("cannot open the key file", path);
      return std::nullopt;
    }
    // A new key: written whole under a temporary name, then linked into
    // place, which fails if another process made one meanwhile (that one
    // is read instead). A crash never leaves a short key file behind.
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
      *error = "no random bytes for a new key";
      return std::nullopt;
    }
    // The folder is the user's alone when it is made here; one that exists
    // keeps its mode (the key file's own mode is what guards the key).
    if (!base::CreatePrivateDirectory(folder)) {
      *error = Errno("cannot make the folder of the key file", folder.value());
      return std::nullopt;
    }
    const std::string temp = path + ".new-" + std::to_string(getpid());
    // Clears what a crashed process with the same pid may have left; O_EXCL would otherwise fail
    // on it.
    unlink(temp.c_str());
    int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      *error = Errno("cannot make the key file", temp);
      return std::nullopt;
    }
    // The umask can take bits away from the mode given to open: a umask of 0200 would leave 0400,
    // which ReadChecked refuses on the next start.
    bool ok = fchmod(out, 0600) == 0;
    size_t put = 0;
    while (ok && put < kKeySize) {
      ssize_t n = write(out, key.data() + put, kKeySize - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else put += static_cast<size_t>(n);
    }
    // The contents must be on disk before the file gets its final name; otherwise a crash could
    // leave that name on an empty or partial file.
    ok = ok && fsync(out) == 0;
    close(out);
    if (!ok) {
      *error = Errno("cannot write the key file", temp);
      unlink(temp.c_str());
      return std::nullopt;
    }
    // link fails when `path` exists, whereas rename would silently replace another process's key,
    // perhaps one already in use.
    const int linked = link(temp.c_str(), path.c_str());
    // Saved because the unlink below may overwrite errno.
    const int link_errno = errno;
    // The temporary name goes in either case; after a successful link the file lives on under
    // `path`.
    unlink(temp.c_str());
    if (linked == 0) {
      // The new name on disk too, before anything is encrypted under it.
      int dir = open(folder.value().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // Best effort: the key is already in place, so failing to sync the folder is not an error.
      if (dir >= 0) {
        fsync(dir);
        close(dir);
      }
      return key;
    }
    if (link_errno != EEXIST) {
      errno = link_errno;
      *error = Errno("cannot put the key file in place", path);
      return std::nullopt;
    }
    // Someone else's key won: read it.
  }
  *error = "cannot make or read the key file " + path;
  // Reached only when both rounds found no key file on opening and yet met one when linking.
  return std::nullopt;
}

void SetKeyFolder(const base::FilePath& folder) {
  KeyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // An empty `folder` leaves the place open for a later call.
  if (s.folder.empty()) s.folder = folder;
}

namespace {
// The key, read (or made) on first use once the folder is known. Until
// then nothing is latched: an early question must not make the key
// unavailable for good. A refused or unreadable key file is logged once,
// and left as it is.
const std::optional<std::string>& KeyLocked(KeyState& s) {
  // Static because a reference to it is returned.
  static const std::optional<std::string> kNone;
  // True only for an override that holds false; an unset one does not compare equal. An override
  // of true goes on to the real key, as it can't supply one.
  if (s.available_override == false) return kNone;
  if (!s.loaded) {
    if (s.folder.empty()) {
      // `loaded` stays false here, so a call after SetKeyFolder tries again.
      s.error = "no folder for the key file";
      return s.key;
    }
    // Set before the attempt, so a failure is final too: later calls return the empty key without
    // touching the disk or logging again. The reference returned points into `s` and is good only
    // while the mutex is held.
    s.loaded = true;
    s.key = LoadOrCreateKeyFile(s.folder, &s.error);
    if (!s.key) LOG(ERROR) << "Encryption is not available: " << s.error;
  }
  return s.key;
}
}  // namespace

bool IsAvailable(std::string* error) {
  KeyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // An override answers at once, without reading or making the key file.
  if (s.available_override) {
    if (!*s.available_override && error) *error = "made unavailable for a test";
    return *s.available_override;
  }
  // Asking may create the key file as a side effect.
  const bool ok = KeyLocked(s).has_value();
  if (!ok && error) *error = s.error;
  return ok;
}

std::optional<std::string> Seal(std::string_view plaintext, std::string_view additional_data) {
  KeyState& s = State();
  std::string key;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!KeyLocked(s)) return std::nullopt;
    // A copy, so the encryption below runs without the lock and threads sealing at the same time
    // don't wait for each other.
    key = *s.key;
  }
  return SealWithKey(key, plaintext, additional_data);
}

// Opening also goes through KeyLocked, so it too can make a key file on first use; a value sealed
// under another key then simply fails to open.
std::optional<std::string> Open(std::string_view sealed, std::string_view additional_data) {
  KeyState& s = State();
  std::string key;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!KeyLocked(s)) return std::nullopt;
    key = *s.key;
  }
  return OpenWithKey(key, sealed, additional_data);
}

namespace {
// Releases the context on each early return of the two functions below.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;
const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// `header` | nonce | AES-256-GCM of `plaintext` | tag, with
// `additional_data` authenticated. Texts past what EVP takes in one call
// are refused rather than cut.
std::optional<std::string> SealFramed(std::string_view key, std::string_view header,
                                      std::string_view plaintext,
                                      std::string_view additional_data) {
  if (key.size() != kKeySize || plaintext.size() > static_cast<size_t>(INT32_MAX) ||
      additional_data.size() > static_cast<size_t>(INT32_MAX)) {
    return std::nullopt;
  }
  const size_t head = header.size();
  // GCM text is as long as its plaintext, so the size is known up front. A 5-byte text under a
  // 1-byte header takes 1 + 12 + 5 + 16 = 34 bytes: nonce at 1, ciphertext at 13, tag at 18.
  std::string out(head + kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(p, header.data(), head);
  unsigned char* nonce = p + head;
  // A fresh nonce for each value is essential: GCM loses both secrecy and authenticity when a
  // nonce repeats under one key.
  if (RAND_bytes(nonce, kNonceSize) != 1) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The order matters: cipher first, then nonce length, then key and nonce, since the length must
  // be set before the nonce is read. Additional data goes in with a null output, ahead of the
  // text, and the tag exists only after the final call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(additional_data),
                        static_cast<int>(additional_data.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nonce + kNonceSize, &len, Bytes(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), nonce + kNonceSize + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          nonce + kNonceSize + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

// The reverse of SealFramed for a value whose header is `header`.
std::optional<std::string> OpenFramed(std::string_view key, std::string_view header,
                                      std::string_view sealed, std::string_view additional_data) {
  const size_t head = header.size();
  // The length is tested first, so the subtraction below can't wrap. The shortest accepted value
  // holds an empty text: 1 + 12 + 16 = 29 bytes with the version byte, 31 with the string prefix.
  if (key.size() != kKeySize || sealed.size() < head + kNonceSize + kTagSize ||
      sealed.substr(0, head) != header || sealed.size() > static_cast<size_t>(INT32_MAX) ||
      additional_data.size() > static_cast<size_t>(INT32_MAX)) {
    return std::nullopt;
  }
  const size_t text_size = sealed.size() - head - kNonceSize - kTagSize;
  const unsigned char* nonce = Bytes(sealed) + head;
  const unsigned char* cipher = nonce + kNonceSize;
  // A copy, because the control call that sets the tag takes a non-const pointer.
  std::string tag(sealed.substr(head + kNonceSize + text_size));
  std::string out(text_size, '\0');
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(additional_data),
                        static_cast<int>(additional_data.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, cipher,
                        static_cast<int>(text_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1) {
    return std::nullopt;
  }
  int final_len = 0;
  // The tag is compared here. Until this succeeds, `out` holds unverified text, so it must not be
  // returned or used earlier; a wrong key, other additional data or a changed byte all end in
  // nullopt.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len,
                          &final_len) != 1) {
    return std::nullopt;
  }
  return out;
}

std::string_view SealedHeader() {
  // Static so that the view outlives the call. There is no terminating zero, hence the explicit
  // length.
  static const char kHeader[1] = {static_cast<char>(kSealedVersion)};
  return std::string_view(kHeader, 1);
}

}  // namespace

// Needs neither the process-wide state nor its lock; a key of the wrong length gives nullopt.
std::optional<std::string> SealWithKey(std::string_view key, std::string_view plaintext,
                                       std::string_view additional_data) {
  return SealFramed(key, SealedHeader(), plaintext, additional_data);
}

std::optional<std::string> OpenWithKey(std::string_view key, std::string_view sealed,
                                       std::string_view additional_data) {
  return OpenFramed(key, SealedHeader(), sealed, additional_data);
}

std::optional<std::string> EncryptString(std::string_view plaintext) {
  KeyState& s = State();
  std::string key;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!KeyLocked(s)) return std::nullopt;
    // Tested after the key, so a call that fails for want of a key does not use up the requested
    // failure. The flag is cleared under the same lock, so exactly one call takes it.
    if (s.fail_next_encryption) {
      s.fail_next_encryption = false;
      return std::nullopt;
    }
    key = *s.key;
  }
  // The prefix is both header and additional data, which ties the ciphertext to this form. A
  // 5-byte text becomes 3 + 12 + 5 + 16 = 36 bytes.
  return SealFramed(key, kStringPrefix, plaintext, kStringPrefix);
}

std::optional<std::string> DecryptString(std::string_view ciphertext) {
  KeyState& s = State();
  std::string key;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!KeyLocked(s)) return std::nullopt;
    key = *s.key;
  }
  // A value that starts with kOtherStringPrefix fails the header comparison and gives nullopt.
  return OpenFramed(key, kStringPrefix, ciphertext, kStringPrefix);
}

void SetAvailableForTesting(std::optional<bool> available) {
  KeyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The loaded key is left alone, so clearing the override brings it back without another read.
  // With true and no key, IsAvailable says yes while sealing still fails.
  s.available_override = available;
}

void FailNextEncryptionForTesting() {
  KeyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fail_next_encryption = true;
}

// Clears the fields one by one, as the mutex in the same struct can't be assigned over. The key
// file stays on disk, so pointing SetKeyFolder at the same folder loads the same key again.
void ResetForTesting() {
  KeyState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.folder = base::FilePath();
  s.loaded = false;
  s.key.reset();
  s.error.clear();
  s.available_override.reset();
  s.fail_next_encryption = false;
}

}  // namespace platform::os_crypt
