/*
 * Turns command-line switches into the process's feature list and forced field trials, and fills
 * the sandbox record. The first two dereference the current process's command line, so it must be
 * initialised before either is called.
 */
#include "app/startup_support.h"

#include <string>

#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/content/feature_list.h"
#include "platform/content/sandbox.h"

namespace brivanel {

namespace content = platform::content;

void InitializeFeatureList() {
  const platform::base::CommandLine& command_line = *platform::base::CommandLine::ForCurrentProcess();
  std::string enable = command_line.GetSwitchValueASCII(content::kEnableFeaturesSwitch);
  std::string disable = command_line.GetSwitchValueASCII(content::kDisableFeaturesSwitch);
  // Appending keeps what the switch disabled: a value of A becomes A followed by the fixed names,
  // separated by commas.
  for (std::string_view feature : kAlwaysDisabledFeatures) {
    disable += ',';
    disable += feature;
  }
  content::FeatureList::InitInstance(enable, disable);
}

void InitializeFieldTrials() {
  const std::string trials =
      platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(
          content::kForceFieldTrialsSwitch);
  // A value that cannot be parsed is only logged; start-up goes on.
  if (!content::FieldTrialList::CreateTrialsFromString(trials)) {
    LOG(ERROR) << "invalid --" << content::kForceFieldTrialsSwitch << " value: " << trials;
  }
}

void PrepareSandboxRecord(content::SandboxInterfaceInfo* info, uint64_t starting_mitigations) {
  info->broker_services = content::SandboxFactory::GetBrokerServices();
  // Without broker services the record gets target services instead, and starting_mitigations goes
  // unused.
  if (info->broker_services) {
    info->broker_services->SetStartingMitigations(starting_mitigations);
    info->broker_services->RatchetDownMitigations(kBrowserMitigations);
  } else {
    info->target_services = content::SandboxFactory::GetTargetServices();
  }
}

}  // namespace brivanel
