// The functions that do nothing in this runtime: each logs its line and
// answers at once with a fixed value, whatever its arguments.
#pragma once

#include <memory>
#include <string_view>

#include "browser/extensions/api/api_names.h"
#include "platform/extensions/extension_function.h"

namespace brivanel {

// One class serves the whole table below: what differs between functions is data given to the
// constructor, not an override.
class InertExtensionFunction : public platform::extensions::ExtensionFunction {
 public:
  // The shape a caller gets back: no value at all, or an empty value of the type its callback can
  // read without a type check failing.
  enum class Answer { kNoResult, kFalse, kEmptyText, kEmptyList, kEmptyDictionary };

  InertExtensionFunction(std::string_view message, Answer answer)
      : message_(message), answer_(answer) {}

  platform::extensions::ResponseAction Run() override;

 private:
  // A view, not a copy: the text passed to the constructor must outlive this object. The table's
  // messages are compile-time constants, so they meet this.
  std::string_view message_;
  Answer answer_;
};

// One row holds what is needed to build and name one such function.
struct InertFunctionEntry {
  ExtensionFunctionName function;
  std::string_view message;
  InertExtensionFunction::Answer answer;
};

// A new do-nothing function needs a row here and the count below raised with it.
inline constexpr InertFunctionEntry kInertFunctions[] = {
    {kSetUpdateUrlDataFunction, kSetUpdateUrlDataMessage, InertExtensionFunction::Answer::kNoResult},
    {kTabsHighlightFunction, kTabsHighlightMessage, InertExtensionFunction::Answer::kNoResult},
    {kIsAllowedIncognitoAccessFunction, kIsAllowedIncognitoAccessMessage,
     InertExtensionFunction::Answer::kFalse},
    {kTabsMoveFunction, kTabsMoveMessage, InertExtensionFunction::Answer::kNoResult},
    {kTabsGroupFunction, kTabsGroupMessage, InertExtensionFunction::Answer::kNoResult},
    {kTabsUngroupFunction, kTabsUngroupMessage, InertExtensionFunction::Answer::kNoResult},
    {kTabsDiscardFunction, kTabsDiscardMessage, InertExtensionFunction::Answer::kNoResult},
    {kOpenOptionsPageFunction, kOpenOptionsPageMessage, InertExtensionFunction::Answer::kNoResult},
    {kSetUninstallUrlFunction, kSetUninstallUrlMessage, InertExtensionFunction::Answer::kNoResult},
    {kTabsDetectLanguageFunction, kTabsDetectLanguageMessage,
     InertExtensionFunction::Answer::kEmptyText},
    {kTabsCaptureVisibleTabFunction, kTabsCaptureVisibleTabMessage,
     InertExtensionFunction::Answer::kEmptyText},
    {kGetViewsFunction, kGetViewsMessage, InertExtensionFunction::Answer::kEmptyList},
    {kGetContextsFunction, kGetContextsMessage, InertExtensionFunction::Answer::kEmptyList},
    {kGetPackageDirectoryEntryFunction, kGetPackageDirectoryEntryMessage,
     InertExtensionFunction::Answer::kEmptyDictionary},
    {kRestartAfterDelayFunction, kRestartAfterDelayMessage,
     InertExtensionFunction::Answer::kNoResult},
};
// Stops the build when a row is added or dropped without the count being changed on purpose.
static_assert(std::size(kInertFunctions) == 15);

}  // namespace brivanel
