/*
 * Turns the answer kind picked at construction into an immediate response, after logging the
 * message. Nothing is read from the call's arguments and nothing is stored, so one class can stand
 * behind many function names.
 */
#include "browser/extensions/api/inert_functions.h"

#include "platform/base/logging.h"

namespace brivanel {

namespace base = platform::base;
namespace extensions = platform::extensions;

extensions::ResponseAction InertExtensionFunction::Run() {
  LOG(INFO) << message_;
  switch (answer_) {
    case Answer::kNoResult:
      return extensions::ResponseAction::RespondNow(extensions::ResponseValue::NoResult());
    case Answer::kFalse:
      return extensions::ResponseAction::RespondNow(
          extensions::ResponseValue::OneResult(base::Value(false)));
    case Answer::kEmptyText:
      return extensions::ResponseAction::RespondNow(
          extensions::ResponseValue::OneResult(base::Value(std::string())));
    case Answer::kEmptyList:
      return extensions::ResponseAction::RespondNow(
          extensions::ResponseValue::OneResult(base::Value(base::Value::List())));
    case Answer::kEmptyDictionary:
      return extensions::ResponseAction::RespondNow(
          extensions::ResponseValue::OneResult(base::Value(base::Value::Dict())));
  }
  // Each enumerator returns above, so only a value outside Answer gets here; without this line
  // that path would end without a return value.
  return extensions::ResponseAction::RespondNow(extensions::ResponseValue::NoResult());
}

}  // namespace brivanel
