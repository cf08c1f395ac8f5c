#include "browser/win/application_info.h"

#include <v8.h>

#include "browser/win/registry_names.h"
#include "common/api/script_image.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/file_path.h"
#include "platform/base/strings.h"

namespace brivanel {

std::string ApplicationIconFile(const std::u16string& icon) {
  std::string text = platform::base::UTF16ToUTF8(icon);
  // "path,index" names a resource of a program file; only the path counts.
  const size_t comma = text.rfind(',');
  if (comma != std::string::npos) {
    std::string_view index = std::string_view(text).substr(comma + 1);
    if (!index.empty() && index.front() == '-') index.remove_prefix(1);
    if (!index.empty() && std::all_of(index.begin(), index.end(), [](char c) {
          return platform::base::IsAsciiDigit(c);
        }))
      text.resize(comma);
  }
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return !text.empty() && text.front() == '/' ? text : std::string();
}

void ResolveApplicationInfoWithIcon(const std::u16string& program, const std::u16string& name,
                                    const std::u16string& icon, PendingPromise promise) {
  v8::Isolate* isolate = promise.isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(promise.GetContext());
  const std::string file = ApplicationIconFile(icon);
  ScriptImage::Created image = file.empty()
                                   ? ScriptImage::CreateEmpty(isolate)
                                   : ScriptImage::LoadFromPath(isolate, platform::base::FilePath(file));
  if (image.wrapper.IsEmpty()) return;
  if (!file.empty() && image.image->image().IsEmpty()) {
    promise.RejectWithErrorMessage(kApplicationIconError);
    return;
  }
  v8::Local<v8::Object> info = ScriptObjectBuilder(isolate)
                                   .SetValue(kApplicationInfoIconKey, image.wrapper)
                                   .Set(kApplicationInfoNameKey, name)
                                   .Set(kApplicationInfoPathKey, program)
                                   .Build();
  if (info.IsEmpty()) return;
  promise.ResolveWithConverted(v8::Local<v8::Value>(info));
}

}  // namespace brivanel
