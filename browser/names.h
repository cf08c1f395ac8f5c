// Fixed texts of the application lifecycle and the browser client: the
// relauncher's command line. Every user reads them from here.
#pragma once

#include <string_view>

#include "common/node/names.h"
#include "platform/content/names.h"

namespace brivanel {

// Element 1 of the relauncher's command line: the process-type switch with
// the relauncher type, so that the main delegate runs the relauncher.
inline constexpr std::string_view kRelauncherTypeArgument = "--type=relauncher";
static_assert(kRelauncherTypeArgument.substr(0, 2) == "--" &&
              kRelauncherTypeArgument.substr(2, platform::content::kProcessTypeSwitch.size()) ==
                  platform::content::kProcessTypeSwitch &&
              kRelauncherTypeArgument.substr(2 + platform::content::kProcessTypeSwitch.size()) ==
                  std::string_view("=relauncher") &&
              kRelauncherTypeArgument.ends_with(kRelauncherProcessType));
// Element 2: tells the relauncher's start-up what it is.
inline constexpr std::string_view kRelauncherSwitch = "--relauncher";
static_assert(kRelauncherSwitch.size() == 12);
// Divides the relauncher's own arguments from the program it starts. It is
// the command line's end of switches, so nothing after it (the target's own
// switches included) is read as a switch of the relauncher.
inline constexpr std::string_view kRelauncherArgumentSeparator = "--";
// A relauncher argument: "<read fd>,<write fd>", the descriptors of the
// handshake. The relauncher's parent is gone when the first reaches end of
// file; the relauncher writes one byte on the second once it waits.
inline constexpr std::string_view kRelaunchPipesSwitch = "brivanel-relaunch-pipes";
// The descriptors the front end gives the relauncher.
inline constexpr int kRelaunchParentPipeFd = 3;
inline constexpr int kRelaunchReadyPipeFd = 4;

}  // namespace brivanel
