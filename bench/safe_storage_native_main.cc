// The native side of bench/safe_storage: encryption and decryption of
// 1 MiB through the OS-encryption stand-in (key file in a fresh folder).
// Prints the median of RUNS rounds in microseconds as JSON.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/scoped_temp_dir.h"
#include "platform/os_crypt/os_crypt.h"

int main() {
  const int runs = std::getenv("RUNS") ? std::atoi(std::getenv("RUNS")) : 200;
  platform::base::ScopedTempDir dir;
  if (!dir.CreateUniqueTempDir()) return 1;
  platform::os_crypt::SetKeyFolder(dir.GetPath());
  if (!platform::os_crypt::IsAvailable()) return 1;
  const std::string plain(1 << 20, 'p');
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::optional<std::string> sealed = platform::os_crypt::EncryptString(plain);
    std::optional<std::string> back = sealed ? platform::os_crypt::DecryptString(*sealed) : std::nullopt;
    if (!back || *back != plain) return 1;
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count());
  }
  std::sort(times.begin(), times.end());
  std::printf("{\"medianUs\":%.1f}\n", times[times.size() / 2]);
  return 0;
}
