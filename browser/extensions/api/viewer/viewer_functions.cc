#include "browser/extensions/api/viewer/viewer_functions.h"

#include "browser/browser_client.h"
#include "browser/extensions/api/api_names.h"
#include "browser/extensions/component_resource_names.h"
#include "browser/extensions/component_resource_table.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/web_contents.h"
#include "platform/extensions/extension.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
namespace extensions = platform::extensions;
using extensions::ResponseAction;
using extensions::ResponseValue;

namespace {

ResponseAction Now(ResponseValue value) { return ResponseAction::RespondNow(std::move(value)); }

const std::string* OneTextArg(const base::Value::List& args) {
  return args.size() == 1 ? args[0].GetIfString() : nullptr;
}

ResponseAction BadText() {
  return Now(ResponseValue::BadArguments(std::string(kExpectedOneTextArgument)));
}

}  // namespace

ResponseAction ViewerSetTitleFunction::Run() {
  // The sender as the browser knows it, never as the call claims.
  content::RenderFrameHost* frame =
      content::RenderFrameHost::FromID(caller().process_id, caller().frame_routing_id);
  content::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
  if (!contents) return Now(ResponseValue::Error(std::string(kViewerNoPageError)));
  if (contents->GetContentsMimeType() != kViewerDocumentType)
    return Now(ResponseValue::BadArguments(std::string(kViewerWrongPageTypeText)));
  const std::string* title = OneTextArg(args());
  if (!title) return BadText();
  if (content::NavigationEntry* entry = contents->GetController().GetLastCommittedEntry())
    contents->UpdateTitleForEntry(entry, base::UTF8ToUTF16(*title));
  return Now(ResponseValue::NoResult());
}

ResponseAction ViewerLocalFileAccessFunction::Run() {
  const std::string* text = OneTextArg(args());
  if (!text) return BadText();
  base::Url url(*text);
  // No site is allowed to embed local files: the list is empty.
  constexpr std::array<std::string_view, 0> kAllowedSites{};
  bool allowed = false;
  if (url.is_valid() && url.SchemeIs(kViewerSecureScheme)) {
    for (std::string_view site : kAllowedSites)
      allowed = allowed || url.host() == site ||
                (url.host().size() > site.size() && url.host().ends_with(site) &&
                 url.host()[url.host().size() - site.size() - 1] == '.');
  }
  return Now(ResponseValue::OneResult(base::Value(allowed)));
}

ResponseAction ViewerFalseFunction::Run() {
  return Now(ResponseValue::OneResult(base::Value(false)));
}

ResponseAction ViewerCheckedFalseFunction::Run() {
  if (!OneTextArg(args())) return BadText();
  return Now(ResponseValue::OneResult(base::Value(false)));
}

ResponseAction GetComponentStringsFunction::Run() {
  if (args().size() != 1 || !args()[0].is_int())
    return Now(ResponseValue::BadArguments(std::string(kExpectedComponentArgument)));
  base::Value::Dict strings;
  if (args()[0].GetInt() == kBuiltInComponentValue) {
    strings = ComponentResourceTable::BuiltInStrings();
    strings.Merge(ComponentResourceTable::BuiltInAdditionalData(/*enable_annotations=*/true,
                                                                /*enable_printing=*/false));
  } else {
    LOG(WARNING) << kExpectedComponentArgument << ": " << args()[0].GetInt();
  }
  ComponentResourceTable::AddLoadTimeDefaults(BrowserClient::GetApplicationLocale(), &strings);
  return Now(ResponseValue::OneResult(base::Value(std::move(strings))));
}

ResponseAction ExtensionGetUrlFunction::Run() {
  const std::string* path = OneTextArg(args());
  if (!path || !extension()) return BadText();
  std::string_view relative = *path;
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  return Now(ResponseValue::OneResult(base::Value(extension()->GetResourceUrl(relative))));
}

}  // namespace brivanel
