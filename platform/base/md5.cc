/*
 * Hashes the input with one OpenSSL call and spells the digest out as hex; if that call fails, the
 * result is an empty string.
 */
#include "platform/base/md5.h"

#include <openssl/evp.h>

namespace platform::base {

std::string MD5HexDigest(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: byte 0x3f gives '3', then 'f'.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace platform::base
