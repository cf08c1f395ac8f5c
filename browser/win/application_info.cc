/*
 * Settles a script promise with an application's name, program path and icon. The icon text is
 * first reduced to a file, which is loaded on the spot; without one, the program file's icon comes
 * from the loader's cache or from a load that finishes later. The promise is moved along the path
 * taken, and an empty image on any of them rejects it with the same error.
 */
#include "browser/win/application_info.h"

#include <algorithm>

#include <v8.h>

#include "browser/browser_main_stages.h"
#include "browser/file_icon_loader.h"
#include "browser/names.h"
#include "browser/win/registry_names.h"
#include "common/api/script_image.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/file_path.h"
#include "platform/base/strings.h"
#include "platform/ui/icon_theme.h"

namespace brivanel {
namespace {

namespace base = platform::base;

// Application icons are asked for at the large size, for the display at 1x.
constexpr FileIconSize kApplicationIconSize = FileIconSize::kLarge;
constexpr float kApplicationIconScale = 1.0f;

// A found icon comes first; a loaded one last.
enum class KeyOrder { kIconFirst, kIconLast };

// Keys are added in the order script will see when it enumerates the object, hence the two
// branches. The caller must have a handle scope open and the promise's context entered.
void Resolve(PendingPromise promise, v8::Local<v8::Value> icon, const std::u16string& name,
             const std::u16string& program, KeyOrder order) {
  v8::Isolate* isolate = promise.isolate();
  ScriptObjectBuilder builder(isolate);
  if (order == KeyOrder::kIconFirst) {
    builder.SetValue(kApplicationInfoIconKey, icon)
        .Set(kApplicationInfoNameKey, name)
        .Set(kApplicationInfoPathKey, program);
  } else {
    builder.Set(kApplicationInfoPathKey, program)
        .Set(kApplicationInfoNameKey, name)
        .SetValue(kApplicationInfoIconKey, icon);
  }
  v8::Local<v8::Object> info = builder.Build();
  if (info.IsEmpty()) return;
  promise.ResolveWithConverted(v8::Local<v8::Value>(info));
}

// Shared end of the cached and the loaded path: wraps the image for script, or rejects when it is
// empty.
void ResolveWithImage(PendingPromise promise, const platform::ui::Image& image,
                      const std::u16string& name, const std::u16string& program, KeyOrder order) {
  if (image.IsEmpty()) {
    promise.RejectWithErrorMessage(kFileIconNotFoundError);
    return;
  }
  v8::Isolate* isolate = promise.isolate();
  // A loader callback may arrive with no scope open, and the handles made below need one, as well
  // as the promise's context.
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(promise.GetContext());
  ScriptImage::Created created = ScriptImage::Create(isolate, image);
  if (created.wrapper.IsEmpty()) return;
  Resolve(std::move(promise), created.wrapper, name, program, order);
}

}  // namespace

// Returns an absolute path as it stands, without checking that the file exists, or the file the
// icon theme gives for a name. An empty result sends the caller on to the program file's own icon.
std::string ApplicationIconFile(const std::u16string& icon) {
  std::string text = base::UTF16ToUTF8(icon);
  // "path,index" names a resource of a program file; only the path counts.
  const size_t comma = text.rfind(',');
  // Only an optional minus and digits after the last comma count as an index: "/opt/a.png,-3"
  // becomes "/opt/a.png", while "/opt/a,b.png" keeps its comma because "b.png" is not a number.
  if (comma != std::string::npos) {
    std::string_view index = std::string_view(text).substr(comma + 1);
    if (!index.empty() && index.front() == '-') index.remove_prefix(1);
    if (!index.empty() &&
        std::all_of(index.begin(), index.end(), [](char c) { return base::IsAsciiDigit(c); }))
      text.resize(comma);
  }
  // Quotes go after the index, since in "\"/opt/a.png\",0" the closing quote is last only once
  // ",0" has been cut.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  if (!text.empty() && text.front() == '/') return text;
  if (!platform::ui::IsValidIconName(text)) return std::string();
  std::optional<base::FilePath> themed =
      platform::ui::FindThemeIcon(text, FileIconPixelSize(kApplicationIconSize));
  return themed ? themed->value() : std::string();
}

void ResolveApplicationInfoWithIcon(const std::u16string& program, IconLoadTracker* tracker,
                                    const std::u16string& name, const std::u16string& icon,
                                    PendingPromise promise) {
  v8::Isolate* isolate = promise.isolate();
  if (const std::string file = ApplicationIconFile(icon); !file.empty()) {
    v8::HandleScope scope(isolate);
    v8::Context::Scope context_scope(promise.GetContext());
    ScriptImage::Created image = ScriptImage::LoadFromPath(isolate, base::FilePath(file));
    if (image.wrapper.IsEmpty()) return;
    // A named file that yields no image rejects the promise; the program file's icon is not tried
    // in its place.
    if (image.image->image().IsEmpty()) {
      promise.RejectWithErrorMessage(kFileIconNotFoundError);
      return;
    }
    Resolve(std::move(promise), image.wrapper, name, program, KeyOrder::kIconFirst);
    return;
  }
  // No icon of its own: the program file's, as the desktop shows it.
  BrowserMainStages* stages = BrowserMainStages::Get();
  if (!stages) {
    promise.RejectWithErrorMessage(kFileIconNotFoundError);
    return;
  }
  FileIconLoader* loader = stages->GetFileIconLoader();
  const base::FilePath path(base::UTF16ToUTF8(program));
  // A cache hit settles the promise before this function returns and puts the icon key first; a
  // load puts it last.
  platform::ui::Image cached = loader->LookupIcon(path, kApplicationIconSize, kApplicationIconScale);
  if (!cached.IsEmpty()) {
    ResolveWithImage(std::move(promise), cached, name, program, KeyOrder::kIconFirst);
    return;
  }
  // The callback takes over the promise and holds its own copies of name and program, because the
  // caller's references may be gone when the load ends.
  loader->LoadIcon(path, kApplicationIconSize, kApplicationIconScale, tracker,
                   base::BindOnce(
                       [](PendingPromise promise, std::u16string name, std::u16string program,
                          platform::ui::Image image) {
                         ResolveWithImage(std::move(promise), image, name, program,
                                          KeyOrder::kIconLast);
                       },
                       std::move(promise), name, program));
}

}  // namespace brivanel
