#include "platform/content/resource_bundle.h"

#include "platform/base/logging.h"

namespace platform::content {
namespace {

ResourceBundle*& SharedInstance() {
  static ResourceBundle* instance = nullptr;
  return instance;
}

}  // namespace

ResourceBundle::ResourceBundle(std::string locale) : locale_(std::move(locale)) {}

std::string ResourceBundle::InitSharedInstanceWithLocale(std::string_view locale) {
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
  SharedInstance() = nullptr;
}

void ResourceBundle::AddDataPackFromPath(const base::FilePath& path, ScaleFactor scale_factor) {
  data_packs_.push_back({path, scale_factor});
}

std::u16string ResourceBundle::GetLocalizedString(int message_id) const {
  auto it = strings_.find(message_id);
  return it == strings_.end() ? std::u16string() : it->second;
}

std::string_view ResourceBundle::GetRawDataResourceForScale(int resource_id,
                                                            ScaleFactor) const {
  auto it = resources_.find(resource_id);
  return it == resources_.end() ? std::string_view() : std::string_view(*it->second);
}

std::shared_ptr<const std::string> ResourceBundle::LoadDataResourceBytes(int resource_id) const {
  auto it = resources_.find(resource_id);
  return it == resources_.end() ? nullptr : it->second;
}

std::shared_ptr<const std::string> ResourceBundle::GetImageNamed(int resource_id) const {
  return LoadDataResourceBytes(resource_id);
}

void ResourceBundle::AddResourceForTesting(int resource_id, std::string data) {
  resources_[resource_id] = std::make_shared<const std::string>(std::move(data));
}

void ResourceBundle::AddLocalizedStringForTesting(int message_id, std::u16string text) {
  strings_[message_id] = std::move(text);
}

}  // namespace platform::content
