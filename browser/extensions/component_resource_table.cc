#include "browser/extensions/component_resource_table.h"

#include "browser/extensions/component_resource_names.h"
#include "browser/extensions/extension_names.h"
#include "browser/extensions/session_extension_system.h"
#include "platform/base/logging.h"

namespace brivanel {

namespace base = platform::base;

namespace {

const ComponentResourceTable* g_table = nullptr;

// The built-in component's pages, by path under the resources directory.
constexpr ComponentResourceEntry kComponentResources[] = {
    {"dvw/index.html", kViewerPageResourceId},
};
// What the build generates for it, under the generated-files folder.
constexpr ComponentResourceEntry kGeneratedComponentResources[] = {
    {"gen/browser/extensions/component_resources/dvw/strings.js", kViewerStringsResourceId},
};

// The viewer page's script: shows its strings and asks for its title.
constexpr std::string_view kViewerStringsScript =
    "window.viewerStrings = $i18n{viewerStringsJson};\n";

std::string Normalized(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

base::FilePath DefaultResourcesDir() {
  return SessionExtensionSystem::BuiltInComponentFolder().DirName();
}

ComponentResourceTable::Replacements ToReplacements(const base::Value::Dict& dict) {
  ComponentResourceTable::Replacements out;
  for (const auto& [key, value] : dict) {
    if (const std::string* text = value.GetIfString())
      out[key] = *text;
    else if (value.is_bool())
      out[key] = value.GetBool() ? "true" : "false";
    else if (value.is_int())
      out[key] = std::to_string(value.GetInt());
  }
  return out;
}

}  // namespace

ComponentResourceTable::ComponentResourceTable(base::FilePath resources_dir)
    : resources_dir_(resources_dir.empty() ? DefaultResourcesDir() : std::move(resources_dir)) {
  AddResourceEntries(kComponentResources, std::size(kComponentResources));
  AddResourceEntries(kGeneratedComponentResources, std::size(kGeneratedComponentResources));
  base::Value::Dict dict = BuiltInStrings();
  dict.Merge(BuiltInAdditionalData(/*enable_annotations=*/false, /*enable_printing=*/true));
  replacements_[std::string(kBuiltInComponentId)] = ToReplacements(dict);
  g_table = this;
}

ComponentResourceTable::~ComponentResourceTable() {
  if (g_table == this) g_table = nullptr;
}

// static
const ComponentResourceTable* ComponentResourceTable::Get() { return g_table; }

void ComponentResourceTable::AddResourceEntries(const ComponentResourceEntry* entries,
                                                size_t count) {
  const std::string prefix = Normalized(kGeneratedFilesFolder);
  for (size_t i = 0; i < count; ++i) {
    std::string path = Normalized(entries[i].path);
    std::string key = path;
    // Only a real parent: the folder itself, or a name that merely starts
    // with the prefix's text, stays whole.
    if (path.size() > prefix.size() + 1 && path.starts_with(prefix) && path[prefix.size()] == '/')
      key = path.substr(prefix.size() + 1);
    path_table_[key] = entries[i].resource_id;
  }
}

bool ComponentResourceTable::IsComponentResource(const base::FilePath& extension_folder,
                                                 const base::FilePath& resource_path,
                                                 int* resource_id) const {
  if (resources_dir_.empty()) return false;
  base::FilePath relative;
  if (!resources_dir_.AppendRelativePath(extension_folder, &relative)) return false;
  std::string key = Normalized(relative.Append(resource_path.value()).value());
  auto it = path_table_.find(key);
  if (it == path_table_.end()) return false;
  if (resource_id) *resource_id = it->second;
  return true;
}

const ComponentResourceTable::Replacements* ComponentResourceTable::GetTemplateReplacements(
    std::string_view extension_id) const {
  auto it = replacements_.find(extension_id);
  return it == replacements_.end() ? nullptr : &it->second;
}

base::FilePath ComponentResourceTable::GetBundleResourcePath(const base::Url& request_url,
                                                             const base::FilePath& extension_folder,
                                                             int* resource_id) const {
  *resource_id = 0;
  if (resources_dir_.empty() || !resources_dir_.IsParent(extension_folder)) return {};
  std::string path = request_url.path();
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) return {};
  base::FilePath relative(path);
  int id = 0;
  if (!IsComponentResource(extension_folder, relative, &id)) return {};
  *resource_id = id;
  return relative;
}

// static
std::optional<std::string_view> ComponentResourceTable::GetResourceData(int resource_id) {
  if (resource_id == kViewerStringsResourceId) return kViewerStringsScript;
  return std::nullopt;
}

// static
base::Value::Dict ComponentResourceTable::BuiltInStrings() {
  base::Value::Dict dict;
  for (const auto& [key, text] : kViewerStrings) dict.Set(key, text);
  return dict;
}

// static
base::Value::Dict ComponentResourceTable::BuiltInAdditionalData(bool enable_annotations,
                                                                bool enable_printing) {
  base::Value::Dict dict;
  dict.Set(kViewerAnnotationsKey, enable_annotations);
  dict.Set(kViewerPrintingKey, enable_printing);
  return dict;
}

// static
void ComponentResourceTable::AddLoadTimeDefaults(const std::string& locale, base::Value::Dict* dict) {
  std::string language = locale.empty() ? std::string("en-US") : locale;
  dict->Set(kLanguageKey, language);
  static constexpr std::string_view kRightToLeft[] = {"ar", "fa", "he", "iw", "ur", "yi", "ps", "sd"};
  std::string_view primary = std::string_view(language).substr(0, language.find_first_of("-_"));
  bool rtl = false;
  for (std::string_view code : kRightToLeft) rtl = rtl || primary == code;
  dict->Set(kTextDirectionKey, rtl ? kRightToLeftValue : kLeftToRightValue);
}

}  // namespace brivanel
