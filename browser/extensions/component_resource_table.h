// The built-in component's files as resources: which relative paths of a
// component folder under the resources directory are served from the
// runtime's own data (by resource id), and the template replacements of its
// pages. Built once on the UI thread before any session loads an
// extension; only read afterwards (from any thread).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/base/values.h"

namespace brivanel {

struct ComponentResourceEntry {
  const char* path;
  int resource_id;
};

class ComponentResourceTable {
 public:
  using Replacements = std::map<std::string, std::string>;

  // Over the resources directory the component folders live in (the
  // executable's "resources" folder when empty).
  explicit ComponentResourceTable(platform::base::FilePath resources_dir = {});
  ~ComponentResourceTable();
  ComponentResourceTable(const ComponentResourceTable&) = delete;
  ComponentResourceTable& operator=(const ComponentResourceTable&) = delete;

  // The process's table (the extensions browser client's), or null.
  static const ComponentResourceTable* Get();

  // Whether `resource_path` of the folder `extension_folder` is one of the
  // table's; `resource_id` gets its id.
  bool IsComponentResource(const platform::base::FilePath& extension_folder,
                           const platform::base::FilePath& resource_path, int* resource_id) const;
  const Replacements* GetTemplateReplacements(std::string_view extension_id) const;
  // The relative path the request names when it is a component resource of
  // `extension_folder` (its id in `resource_id`), else empty with id 0.
  platform::base::FilePath GetBundleResourcePath(const platform::base::Url& request_url,
                                                 const platform::base::FilePath& extension_folder,
                                                 int* resource_id) const;
  // The data of a resource id; nothing for an unknown id.
  static std::optional<std::string_view> GetResourceData(int resource_id);

  // Adds `count` entries; a path under the generated-files folder is keyed
  // without that folder. A later entry of the same key replaces the id.
  void AddResourceEntries(const ComponentResourceEntry* entries, size_t count);

  const std::map<std::string, int>& path_table() const { return path_table_; }
  const platform::base::FilePath& resources_dir() const { return resources_dir_; }

  // The built-in component's strings and the data its pages take.
  static platform::base::Value::Dict BuiltInStrings();
  static platform::base::Value::Dict BuiltInAdditionalData(bool enable_annotations,
                                                           bool enable_printing);
  // The defaults every page with strings takes for `locale`: its language
  // and text direction.
  static void AddLoadTimeDefaults(const std::string& locale, platform::base::Value::Dict* dict);

 private:
  platform::base::FilePath resources_dir_;
  std::map<std::string, int> path_table_;
  std::map<std::string, Replacements, std::less<>> replacements_;
};

}  // namespace brivanel
