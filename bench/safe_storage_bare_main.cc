// The baseline of bench/safe_storage: AES-256-GCM encryption and
// decryption of 1 MiB with the very EVP calls the OS-encryption stand-in
// makes, nothing else of the runtime. Prints the median of RUNS rounds in
// microseconds as JSON.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kSize = 1 << 20;
constexpr char kPrefix[] = "v10";

// A sealed string is 3 prefix bytes, 12 nonce bytes, the ciphertext and a 16-byte tag. GCM
// ciphertext is as long as its plaintext, so 1,048,576 bytes in give 1,048,607 out. Decrypt relies
// on these same offsets.
std::string Encrypt(const unsigned char* key, const std::string& plain) {
  std::string out(3 + 12 + plain.size() + 16, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(p, kPrefix, 3);
  RAND_bytes(p + 3, 12);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  // The cipher is set without a key first, so that the nonce length can be fixed before the second
  // init call takes the key and the nonce.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, p + 3);
  // A null output makes these three bytes associated data: the tag covers them, but they are not
  // encrypted. Decrypt has to feed the same bytes or its final call fails.
  EVP_EncryptUpdate(ctx, nullptr, &len, p, 3);
  EVP_EncryptUpdate(ctx, p + 15, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  // GCM has no bytes left to write here. The call completes the tag, which can be fetched only
  // afterwards.
  EVP_EncryptFinal_ex(ctx, p + 15 + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, p + 15 + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

bool Decrypt(const unsigned char* key, const std::string& sealed, std::string* plain) {
  // 31 is 3 + 12 + 16, the bytes that are not ciphertext. The subtraction is unsigned, so `sealed`
  // must hold at least that many.
  const size_t n = sealed.size() - 31;
  const auto* p = reinterpret_cast<const unsigned char*>(sealed.data());
  // A copy, because the control call below takes a pointer to mutable bytes and `sealed` is const.
  std::string tag = sealed.substr(15 + n);
  plain->assign(n, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, final_len = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, p + 3);
  EVP_DecryptUpdate(ctx, nullptr, &len, p, 3);
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain->data()), &len, p + 15,
                    static_cast<int>(n));
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
  // The tag is compared in this call, after `plain` has already been filled, so its content counts
  // only when the result is true.
  const bool ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain->data()) + len,
                                      &final_len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace

int main() {
  const int runs = std::getenv("RUNS") ? std::atoi(std::getenv("RUNS")) : 200;
  unsigned char key[32];
  RAND_bytes(key, sizeof(key));
  const std::string plain(kSize, 'p');
  std::vector<double> times;
  std::string back;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::string sealed = Encrypt(key, plain);
    if (!Decrypt(key, sealed, &back) || back != plain) return 1;
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count());
  }
  std::sort(times.begin(), times.end());
  // With the default 200 rounds this is the element at index 100, the upper of the two middle
  // times.
  std::printf("{\"medianUs\":%.1f}\n", times[times.size() / 2]);
  return 0;
}
