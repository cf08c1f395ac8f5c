// The information of an application the system knows (the handler of a
// URL scheme): its icon, name and program, as a promise's answer.
#pragma once

#include <string>

namespace brivanel {

class IconLoadTracker;
class PendingPromise;

// Resolves `promise` with {icon, name, path}. `icon` is where the
// association says the icon is: an absolute path to an image file (a
// trailing ",<index>" and quotes, as the registry writes them, ignored), or
// a name looked up in the desktop's icon theme at the large size; one that
// gives no image rejects with the file-icon error. Without one (or with a
// name the theme lacks) the icon is the program file's, from the browser's
// file-icon loader: a cached one at once, else loaded on its sequence,
// the reply dropped once `tracker` is gone; an empty one rejects.
void ResolveApplicationInfoWithIcon(const std::u16string& program, IconLoadTracker* tracker,
                                    const std::u16string& name, const std::u16string& icon,
                                    PendingPromise promise);

// The image file `icon` names: an absolute path as it stands, a theme icon
// name through the icon theme; empty for nothing found.
std::string ApplicationIconFile(const std::u16string& icon);

}  // namespace brivanel
