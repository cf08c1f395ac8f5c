// The salt from which pages' media-device ids are derived: one per session,
// kept in the session's preferences (so an on-disk session keeps it across
// restarts), replaced when the application clears that kind of storage.
// The salt's text is 32 upper-case hexadecimal digits: 128 bits from the
// system's random source.
#pragma once

#include <string>

namespace platform::prefs {
class PrefRegistry;
class PrefService;
}  // namespace platform::prefs

namespace brivanel {

class DeviceIdSalt {
 public:
  static void RegisterPref(platform::prefs::PrefRegistry* registry);
  // Writes a new salt into the preference of `prefs`.
  static void Reset(platform::prefs::PrefService* prefs);
  static std::string GenerateSalt();

  // Generates and writes a salt when the preference is empty.
  explicit DeviceIdSalt(platform::prefs::PrefService* prefs);
  ~DeviceIdSalt();
  DeviceIdSalt(const DeviceIdSalt&) = delete;
  DeviceIdSalt& operator=(const DeviceIdSalt&) = delete;

  // Read through from the preference: a reset is seen at once.
  std::string GetSalt() const;

 private:
  platform::prefs::PrefService* const prefs_;
};

}  // namespace brivanel
