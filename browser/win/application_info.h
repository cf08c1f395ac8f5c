// The information of an application the system knows (the handler of a
// URL scheme): its icon, name and program, as a promise's answer.
#pragma once

#include <string>

namespace brivanel {

class PendingPromise;

// Resolves `promise` with {icon, name, path}. `icon` is where the
// association says the icon is: an absolute path to an image file (a
// trailing ",<index>" and quotes, as the registry writes them, ignored) is
// loaded, and one that gives no image rejects with the icon error. A theme
// icon name, or no icon, gives an empty image: the icon theme is not looked
// up here.
void ResolveApplicationInfoWithIcon(const std::u16string& program, const std::u16string& name,
                                    const std::u16string& icon, PendingPromise promise);

// The image file `icon` names, or empty for a theme name or nothing.
std::string ApplicationIconFile(const std::u16string& icon);

}  // namespace brivanel
