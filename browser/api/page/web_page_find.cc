// A page's find members and their result event, and its misspelling
// replacement.
#include <cstdint>
#include <limits>

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_find_names.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/script_dictionary.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"

namespace brivanel {

namespace content = platform::content;

// Runs text searches over the page's contents and hands their outcome back to script. FindInPage
// checks the text, takes the next id from find_request_counter_ and returns it, while the matches
// reach script through FindReply, which emits them under the same id so that a caller can pair the
// two. Stopping a search and replacing a misspelling are plain calls on the contents, dropped when
// the page has none.
int32_t WebPage::FindInPage(platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::u16string text;
  v8::Local<v8::Value> first = args->PeekNext();
  // The order matters: an empty handle must not be asked for its type, and GetNext converts only
  // what is already a string, so a number is refused rather than turned into text. A refused call
  // uses up no id.
  if (first.IsEmpty() || !first->IsString() || !args->GetNext(&text) || text.empty()) {
    ExceptionRaiser(isolate).ThrowError(kFindEmptyTextError);
    return 0;
  }
  // After the largest id the count starts again at 1: an id is never 0
  // or negative, and nothing overflows.
  find_request_counter_ = find_request_counter_ == std::numeric_limits<int32_t>::max()
                              ? 1
                              : find_request_counter_ + 1;
  const int32_t request_id = find_request_counter_;
  content::WebContents::FindOptions options;
  v8::Local<v8::Value> next;
  // Options are optional: without an object here the search runs with the defaults of FindOptions.
  if (args->TakeNext(&next) && next->IsObject()) {
    ScriptDictionary dictionary(isolate, next.As<v8::Object>());
    dictionary.Get(kFindForwardOption, &options.forward);
    dictionary.Get(kFindMatchCaseOption, &options.match_case);
    dictionary.Get(kFindNewSessionOption, &options.new_session);
  }
  if (content::WebContents* contents = web_contents())
    contents->Find(request_id, text, options, /*skip_delay=*/false);
  // Without contents the id is still used up and returned, though no search was started for it.
  return request_id;
}

void WebPage::StopFindInPage(content::WebContents::StopFindAction action) {
  if (content::WebContents* contents = web_contents()) contents->StopFinding(action);
}

void WebPage::ReplaceMisspelling(const std::u16string& text) {
  if (content::WebContents* contents = web_contents()) contents->ReplaceMisspelling(text);
}

void WebPage::FindReply(content::WebContents*, int request_id, int number_of_matches,
                        const platform::ui::Rect& selection_rect, int active_match_ordinal,
                        bool final_update) {
  // Only the final result of a request is the application's.
  if (!final_update || is_ending() || !web_contents() || !HasWrapper()) return;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  v8::Isolate* isolate = scope.isolate();
  NoticeScope notice(this);
  {
    v8::Local<v8::Object> result = v8::Object::New(isolate);
    ScriptDictionary dictionary(isolate, result);
    dictionary.Set(kFindRequestIdKey, static_cast<int32_t>(request_id));
    dictionary.Set(kFindMatchesKey, static_cast<int32_t>(number_of_matches));
    dictionary.Set(kFindSelectionAreaKey, RectToV8(isolate, selection_rect));
    dictionary.Set(kFindActiveMatchOrdinalKey, static_cast<int32_t>(active_match_ordinal));
    // A constant, since updates that are not final returned above.
    dictionary.Set(kFindFinalUpdateKey, true);
    Emit(kPageFoundInPageEvent, result.As<v8::Value>());
  }
}

}  // namespace brivanel
