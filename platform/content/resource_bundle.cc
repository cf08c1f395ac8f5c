/*
 * Keeps one bundle for the process and answers string and data lookups from two maps keyed by id.
 * InitSharedInstanceWithLocale must run before GetSharedInstance. Strings fall back to a built-in
 * table of default font names; data has no fallback.
 */
#include "platform/content/resource_bundle.h"

#include "platform/base/logging.h"
#include "platform/content/font_resources.h"

namespace platform::content {
namespace {

// Returns the pointer by reference so that callers can replace it. Being a plain pointer, it frees
// nothing at process exit; only CleanupSharedInstance does.
ResourceBundle*& SharedInstance() {
  static ResourceBundle* instance = nullptr;
  return instance;
}

// The fonts of a Debian system with the DejaVu and Noto families, by
// generic family, in the script order of kDefaultFontScripts.
constexpr std::u16string_view kDefaultFontNames[] = {
    // standard
    u"DejaVu Serif", u"Noto Naskh Arabic", u"DejaVu Serif", u"DejaVu Serif",
    u"Noto Serif CJK SC", u"Noto Serif CJK TC", u"Noto Serif CJK JP",
    // fixed
    u"DejaVu Sans Mono", u"DejaVu Sans Mono", u"DejaVu Sans Mono", u"DejaVu Sans Mono",
    u"Noto Sans Mono CJK SC", u"Noto Sans Mono CJK TC", u"Noto Sans Mono CJK JP",
    // serif
    u"DejaVu Serif", u"Noto Naskh Arabic", u"DejaVu Serif", u"DejaVu Serif",
    u"Noto Serif CJK SC", u"Noto Serif CJK TC", u"Noto Serif CJK JP",
    // sans-serif
    u"DejaVu Sans", u"Noto Sans Arabic", u"DejaVu Sans", u"DejaVu Sans",
    u"Noto Sans CJK SC", u"Noto Sans CJK TC", u"Noto Sans CJK JP",
    // cursive
    u"URW Chancery L", u"Noto Naskh Arabic", u"URW Chancery L", u"URW Chancery L",
    u"Noto Sans CJK SC", u"Noto Sans CJK TC", u"Noto Sans CJK JP",
};
// Five families of seven scripts make 35 entries. Position alone ties a name to its id, so a new
// script needs an entry in each family, at the same place.
static_assert(std::size(kDefaultFontNames) == kDefaultFontResourceCount);

}  // namespace

std::u16string_view DefaultFontResourceName(int resource_id) {
  // The id's offset is the table index: kDefaultFontResourceFirst + 22 is the second sans-serif
  // entry, "Noto Sans Arabic". Ids on either side of the range give an empty view.
  const int index = resource_id - kDefaultFontResourceFirst;
  if (index < 0 || index >= kDefaultFontResourceCount) return {};
  return kDefaultFontNames[index];
}

ResourceBundle::ResourceBundle(std::string locale) : locale_(std::move(locale)) {}

std::string ResourceBundle::InitSharedInstanceWithLocale(std::string_view locale) {
  // The earlier bundle is destroyed with its packs and registered resources, so references from
  // GetSharedInstance must not be kept across this call.
  CleanupSharedInstance();
  SharedInstance() = new ResourceBundle(std::string(locale.empty() ? kDefaultLocale : locale));
  return SharedInstance()->locale_;
}

bool ResourceBundle::HasSharedInstance() { return SharedInstance() != nullptr; }

ResourceBundle& ResourceBundle::GetSharedInstance() {
  CHECK(SharedInstance()) << "no resource bundle";
  return *SharedInstance();
}

void ResourceBundle::CleanupSharedInstance() {
  delete SharedInstance();
  // Reset so that HasSharedInstance turns false and a repeated cleanup deletes null, which is
  // harmless.
  SharedInstance() = nullptr;
}

void ResourceBundle::AddDataPackFromPath(const base::FilePath& path, ScaleFactor scale_factor) {
  data_packs_.push_back({path, scale_factor});
}

std::u16string ResourceBundle::GetLocalizedString(int message_id) const {
  auto it = strings_.find(message_id);
  // Registered strings come first, so one can stand in for a default font name.
  if (it != strings_.end()) return it->second;
  return std::u16string(DefaultFontResourceName(message_id));
}

// The scale is ignored. The view points into the stored string, so it must not be kept once the id
// is registered again or the bundle goes.
std::string_view ResourceBundle::GetRawDataResourceForScale(int resource_id,
                                                            ScaleFactor) const {
  auto it = resources_.find(resource_id);
  return it == resources_.end() ? std::string_view() : std::string_view(*it->second);
}

std::shared_ptr<const std::string> ResourceBundle::LoadDataResourceBytes(int resource_id) const {
  auto it = resources_.find(resource_id);
  // Shares ownership, so the bytes outlast the bundle. Null means unknown, which differs from a
  // registered empty resource.
  return it == resources_.end() ? nullptr : it->second;
}

std::shared_ptr<const std::string> ResourceBundle::GetImageNamed(int resource_id) const {
  return LoadDataResourceBytes(resource_id);
}

void ResourceBundle::AddResourceForTesting(int resource_id, std::string data) {
  // A repeated id gets a new string; holders of the old pointer keep the old bytes.
  resources_[resource_id] = std::make_shared<const std::string>(std::move(data));
}

void ResourceBundle::AddLocalizedStringForTesting(int message_id, std::u16string text) {
  strings_[message_id] = std::move(text);
}

}  // namespace platform::content
