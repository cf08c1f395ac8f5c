/*
 * Holds two pieces of process-wide state, the current feature list and the forced field trials,
 * both guarded by one mutex. Set-up calls parse their strings before taking the lock, and lookups
 * hold it while they read.
 */
#include "platform/content/feature_list.h"

#include <algorithm>
#include <mutex>

#include "platform/base/strings.h"

namespace platform::content {
namespace {

std::mutex& Lock() {
  // Allocated once and not destroyed at exit, so code that runs during static destruction can
  // still lock it. The two holders below work the same way.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::unique_ptr<FeatureList>& Instance() {
  static std::unique_ptr<FeatureList>* instance = new std::unique_ptr<FeatureList>();
  return *instance;
}

std::map<std::string, std::string, std::less<>>& Trials() {
  static auto* trials = new std::map<std::string, std::string, std::less<>>();
  return *trials;
}

std::vector<std::string> SplitFeatures(std::string_view list) {
  // " A, ,B" gives "A" and "B".
  return base::SplitString(list, ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
}

bool Contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void FeatureList::InitInstance(std::string_view enable_features,
                               std::string_view disable_features) {
  auto list = std::make_unique<FeatureList>();
  list->enabled_ = SplitFeatures(enable_features);
  list->disabled_ = SplitFeatures(disable_features);
  std::lock_guard<std::mutex> lock(Lock());
  // Destroys the list it replaces, so a pointer from GetInstance is good only until the next
  // InitInstance or ClearInstanceForTesting.
  Instance() = std::move(list);
}

FeatureList* FeatureList::GetInstance() {
  std::lock_guard<std::mutex> lock(Lock());
  return Instance().get();
}

void FeatureList::ClearInstanceForTesting() {
  std::lock_guard<std::mutex> lock(Lock());
  Instance().reset();
}

bool FeatureList::IsEnabled(std::string_view feature, bool default_state) {
  std::lock_guard<std::mutex> lock(Lock());
  const FeatureList* list = Instance().get();
  if (!list) return default_state;
  // Tested before the enabled list, which is what lets disabling win for a name in both.
  if (Contains(list->disabled_, feature)) return false;
  if (Contains(list->enabled_, feature)) return true;
  return default_state;
}

bool FieldTrialList::CreateTrialsFromString(std::string_view trials) {
  if (trials.empty()) return true;
  // "A/1/B/2/" splits into five parts, the last one empty; dropping it leaves two pairs. "A/1/B"
  // leaves three parts and is refused.
  std::vector<std::string_view> parts =
      base::SplitStringPiece(trials, "/", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
  if (!parts.empty() && parts.back().empty()) parts.pop_back();  // the closing slash
  if (parts.empty() || parts.size() % 2 != 0) return false;
  for (std::string_view part : parts) {
    if (part.empty()) return false;
  }
  // Reached only once the whole string has passed, so a malformed one forces no trial at all.
  std::lock_guard<std::mutex> lock(Lock());
  for (size_t i = 0; i < parts.size(); i += 2) {
    // emplace leaves an existing entry as it is, so the first group stays.
    Trials().emplace(std::string(parts[i]), std::string(parts[i + 1]));
  }
  return true;
}

std::string FieldTrialList::FindFullName(std::string_view trial) {
  std::lock_guard<std::mutex> lock(Lock());
  // The map's transparent comparison takes the string_view without building a string.
  auto it = Trials().find(trial);
  return it == Trials().end() ? std::string() : it->second;
}

void FieldTrialList::ResetForTesting() {
  std::lock_guard<std::mutex> lock(Lock());
  Trials().clear();
}

}  // namespace platform::content
