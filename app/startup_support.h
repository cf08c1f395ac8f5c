// Small start-up steps: the feature list, forced field trials and the
// sandbox record handed to the engine's main function.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/content/names.h"

namespace platform::content {
struct SandboxInterfaceInfo;
}

namespace brivanel {

// Engine features the runtime always switches off, in this order.
inline constexpr std::array<std::string_view, 3> kAlwaysDisabledFeatures = {
    platform::content::kBackForwardCacheFeature,
    platform::content::kSpareRendererProcessFeature,
    platform::content::kBackgroundTimerThrottlingFeature,
};

// The mitigations the browser's broker services are lowered to.
inline constexpr uint64_t kBrowserMitigations = 0x403;

// Builds the process's feature list from the enable- and disable-features
// switches, with kAlwaysDisabledFeatures added to the disabled ones.
void InitializeFeatureList();
// Forces the field trials the forced-field-trials switch names.
void InitializeFieldTrials();
// The broker services (browser) or target services (children), from the
// engine's sandbox factory.
void PrepareSandboxRecord(platform::content::SandboxInterfaceInfo* info,
                          uint64_t starting_mitigations);

}  // namespace brivanel
