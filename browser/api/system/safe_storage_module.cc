/*
 * Offers scripts string encryption through platform::os_crypt, with the ciphertext carried in
 * Node.js buffers. Both conversions ask first whether encryption is available, then check their
 * input, then call os_crypt. A failure they detect is raised as a script exception through the
 * raiser, and the empty value returned beside it is not a result.
 */
#include "browser/api/system/safe_storage_module.h"

#include <string>

#include <node_buffer.h>
#include <v8.h>

#include "browser/api/system/safe_storage_names.h"
#include "browser/app_lifecycle.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/node/linked_module.h"
#include "platform/os_crypt/os_crypt.h"

namespace brivanel {
namespace {

namespace os_crypt = platform::os_crypt;

// A missing lifecycle counts as not ready. The answer only picks the wording of an error; whether
// encryption works is decided by os_crypt alone.
bool IsReady() {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  return lifecycle && lifecycle->is_ready();
}

bool IsEncryptionAvailable() { return os_crypt::IsAvailable(); }

v8::Local<v8::Value> EncryptString(ExceptionRaiser raiser, std::string plaintext) {
  if (!os_crypt::IsAvailable()) {
    raiser.ThrowError(IsReady() ? kEncryptUnavailableError : kSafeStorageNotReadyError);
    return v8::Local<v8::Value>();
  }
  std::optional<std::string> ciphertext = os_crypt::EncryptString(plaintext);
  if (!ciphertext) {
    raiser.ThrowError(kEncryptFailedError);
    return v8::Local<v8::Value>();
  }
  v8::Local<v8::Object> buffer;
  // The bytes are copied because ciphertext is a local that ends with this call, while the buffer
  // lives on in script.
  if (!node::Buffer::Copy(raiser.isolate(), ciphertext->data(), ciphertext->size())
           .ToLocal(&buffer))
    return v8::Local<v8::Value>();
  return buffer;
}

std::string DecryptString(ExceptionRaiser raiser, v8::Local<v8::Value> value) {
  if (!os_crypt::IsAvailable()) {
    raiser.ThrowError(IsReady() ? kDecryptUnavailableError : kSafeStorageNotReadyError);
    return std::string();
  }
  if (!node::Buffer::HasInstance(value)) {
    raiser.ThrowError(kDecryptNotBufferError);
    return std::string();
  }
  // This view borrows the buffer's memory, so value must stay alive until decryption is done.
  const std::string_view bytes(node::Buffer::Data(value), node::Buffer::Length(value));
  // Nothing stored decrypts to nothing.
  if (bytes.empty()) return std::string();
  // Size is tested first, so a two-byte "v1" is refused before any comparison. The prefix is only
  // checked here and stays in the bytes handed to os_crypt.
  if (bytes.size() < os_crypt::kStringPrefix.size() ||
      (bytes.substr(0, 3) != os_crypt::kStringPrefix &&
       bytes.substr(0, 3) != os_crypt::kOtherStringPrefix)) {
    raiser.ThrowError(kDecryptBadPrefixError);
    return std::string();
  }
  std::optional<std::string> plaintext = os_crypt::DecryptString(bytes);
  if (!plaintext) {
    raiser.ThrowError(kDecryptFailedError);
    return std::string();
  }
  // The move is spelled out because returning the content of an optional would otherwise copy it.
  return std::move(*plaintext);
}

// Only one form of storage is kept here: the flag changes nothing.
void IgnoreStorageFlag(v8::Local<v8::Value>) {}

void InitSafeStorageModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kDecryptStringFunction, &DecryptString);
  SetModuleFunction(exports, kEncryptStringFunction, &EncryptString);
  SetModuleFunction(exports, kIsEncryptionAvailableFunction, &IsEncryptionAvailable);
  SetModuleFunction(exports, kIgnoreStorageFlagFunction, &IgnoreStorageFlag);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterSafeStorageModule, kSafeStorageModule, InitSafeStorageModule)

}  // namespace brivanel
