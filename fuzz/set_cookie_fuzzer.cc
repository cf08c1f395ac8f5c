// Feeds arbitrary text to the Set-Cookie parser and the store: neither may
// crash or hang; whatever cookie a line makes is canonical and writes back
// as a Cookie pair without CR, LF, NUL or ';' that could split the header;
// and the store never holds two cookies of one name, domain and path.
//
//   make fuzz-smoke          (a bounded run, as `make test` does)
//   build-fuzz/fuzz/set_cookie_fuzzer -max_len=4096
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/cookies/canonical_cookie.h"
#include "platform/net/cookies/cookie_store.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::net;
  if (size < 1) return 0;
  // The first byte picks the URL; the rest is Set-Cookie lines, one per
  // line break.
  static const char* const kUrls[] = {"https://a.b.x.test/p/q", "http://x.test/", "http://127.0.0.1/",
                                      "https://co.uk/", "http://localhost/d/"};
  const platform::base::Url url(kUrls[data[0] % 5]);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  cookies::CookieStore store(nullptr);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    CookieInclusionStatus status;
    std::optional<CanonicalCookie> cookie =
        cookies::CreateFromLine(url, line, platform::base::Time::Now(), &status);
    Check(cookie.has_value() == status.IsInclude());
    if (cookie) {
      Check(cookie->IsCanonical());
      const std::string pair = cookies::CookieLinePair(*cookie);
      Check(pair.find_first_of(std::string_view("\r\n\0;", 4)) == std::string::npos);
    }
    store.SetCookieLine(url, line, CookieOptions::MakeAllInclusive());
  }
  const std::vector<CanonicalCookie> all = store.GetAllCookies();
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) Check(!all[i].IsEquivalent(all[j]));
  return 0;
}
