/*
 * Creates a session's random salt and keeps it in the session's preferences. RegisterPref must
 * have run on the registry before an object is constructed, because the constructor reads the
 * preference to decide whether a salt is needed.
 */
#include "browser/device_id_salt.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "browser/names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {

void DeviceIdSalt::RegisterPref(platform::prefs::PrefRegistry* registry) {
  registry->RegisterPref(kDeviceIdSaltPreference, platform::base::Value(std::string()));
}

std::string DeviceIdSalt::GenerateSalt() {
  uint8_t bytes[16];
  size_t filled = 0;
  while (filled < sizeof(bytes)) {
    // A call may return fewer bytes than asked: after 10 of 16, the next asks for the remaining 6.
    // A signal's interruption is simply retried.
    ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    // A salt that is not random would let sessions' device ids be told
    // apart: there is no going on without one.
    CHECK(got > 0) << "getrandom failed: errno " << errno;
    filled += static_cast<size_t>(got);
  }
  return platform::base::HexEncode(bytes, sizeof(bytes));
}

void DeviceIdSalt::Reset(platform::prefs::PrefService* prefs) {
  prefs->Set(kDeviceIdSaltPreference, platform::base::Value(GenerateSalt()));
}

// The preference service is held by raw pointer and must outlive this object.
DeviceIdSalt::DeviceIdSalt(platform::prefs::PrefService* prefs) : prefs_(prefs) {
  if (GetSalt().empty()) Reset(prefs_);
}

DeviceIdSalt::~DeviceIdSalt() = default;

std::string DeviceIdSalt::GetSalt() const { return prefs_->GetString(kDeviceIdSaltPreference); }

}  // namespace brivanel
