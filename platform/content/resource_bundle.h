// The process's localized strings and data resources.
//
// There are no resource packs on this platform yet: the bundle records the
// locale it was asked for and the data packs added to it, and answers every
// lookup with "nothing" (an empty string, view or null pointer), but for
// the engine's own default-font strings (font_resources.h), which it knows
// in every locale. Resources registered with AddResourceForTesting are
// answered.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/content/content_client.h"

namespace platform::content {

class ResourceBundle {
 public:
  // The locale used when none is asked for.
  static constexpr std::string_view kDefaultLocale = "en-US";

  // Creates the shared bundle (replacing an earlier one) for `locale` and
  // returns the locale it loaded: `locale`, or kDefaultLocale when empty.
  static std::string InitSharedInstanceWithLocale(std::string_view locale);
  static bool HasSharedInstance();
  // CHECKs that the shared bundle exists.
  static ResourceBundle& GetSharedInstance();
  static void CleanupSharedInstance();

  const std::string& loaded_locale() const { return locale_; }

  void AddDataPackFromPath(const base::FilePath& path, ScaleFactor scale_factor);
  struct DataPack {
    base::FilePath path;
    ScaleFactor scale_factor;
  };
  const std::vector<DataPack>& data_packs() const { return data_packs_; }

  std::u16string GetLocalizedString(int message_id) const;
  std::string_view GetRawDataResourceForScale(int resource_id, ScaleFactor scale_factor) const;
  std::shared_ptr<const std::string> LoadDataResourceBytes(int resource_id) const;
  std::shared_ptr<const std::string> GetImageNamed(int resource_id) const;

  void AddResourceForTesting(int resource_id, std::string data);
  void AddLocalizedStringForTesting(int message_id, std::u16string text);

 private:
  explicit ResourceBundle(std::string locale);

  std::string locale_;
  std::vector<DataPack> data_packs_;
  std::map<int, std::shared_ptr<const std::string>> resources_;
  std::map<int, std::u16string> strings_;
};

}  // namespace platform::content
