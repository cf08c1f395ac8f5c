// Named engine features switched on or off for the whole process, and
// field trials forced into a group. Both are set up once at start-up (and
// again by the browser once its application has loaded).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::content {

class FeatureList {
 public:
  // Replaces the process's feature list. Both lists are comma-separated
  // feature names; white space around names and empty entries are ignored.
  // A feature named in both lists is disabled.
  static void InitInstance(std::string_view enable_features, std::string_view disable_features);
  // Null before the first InitInstance.
  static FeatureList* GetInstance();
  static void ClearInstanceForTesting();

  // The state the lists give the feature, else `default_state`; also
  // `default_state` when there is no list yet.
  static bool IsEnabled(std::string_view feature, bool default_state);

  const std::vector<std::string>& enabled_features() const { return enabled_; }
  const std::vector<std::string>& disabled_features() const { return disabled_; }

 private:
  std::vector<std::string> enabled_;
  std::vector<std::string> disabled_;
};

class FieldTrialList {
 public:
  // Forces the trials of "Trial1/Group1/Trial2/Group2/" (the last slash may
  // be missing). A malformed string (an empty name, an odd number of
  // parts) forces nothing and gives false. A trial forced again keeps its
  // first group.
  static bool CreateTrialsFromString(std::string_view trials);
  // The group a trial was forced into, or empty.
  static std::string FindFullName(std::string_view trial);
  static void ResetForTesting();
};

}  // namespace platform::content
