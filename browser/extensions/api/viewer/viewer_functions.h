// The document viewer's private functions and the extension's own URL
// function and component strings.
#pragma once

#include "platform/extensions/extension_function.h"

namespace brivanel {

// (title): sets the title of the calling viewer page's current entry.
class ViewerSetTitleFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
// (url): whether a site may embed local files; the list of such sites is
// empty here, so always false.
class ViewerLocalFileAccessFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
class ViewerFalseFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
// (feature name): false.
class ViewerCheckedFalseFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
// (component): the component's localised strings and the locale's
// defaults.
class GetComponentStringsFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};
// (path): the URL of the calling extension's resource.
class ExtensionGetUrlFunction : public platform::extensions::ExtensionFunction {
 public:
  platform::extensions::ResponseAction Run() override;
};

}  // namespace brivanel
