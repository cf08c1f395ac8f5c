// The sandbox record the engine's main function receives.
//
// Linux processes of this platform run without a sandbox: the record keeps
// what the embedder asked for (the services of each side and the
// mitigation flags) and nothing enforces it.
#pragma once

#include <cstdint>

namespace platform::content {

// The browser's side: it would start sandboxed children.
class BrokerServices {
 public:
  void SetStartingMitigations(uint64_t flags) { starting_mitigations_ = flags; }
  // Mitigations can only be added, never removed again.
  void RatchetDownMitigations(uint64_t flags) { current_mitigations_ |= flags; }
  uint64_t starting_mitigations() const { return starting_mitigations_; }
  uint64_t current_mitigations() const { return current_mitigations_; }

 private:
  uint64_t starting_mitigations_ = 0;
  uint64_t current_mitigations_ = 0;
};

// A child's side: it would lower its own rights once started.
class TargetServices {
 public:
  void LowerToken() { lowered_ = true; }
  bool lowered() const { return lowered_; }

 private:
  bool lowered_ = false;
};

struct SandboxInterfaceInfo {
  BrokerServices* broker_services = nullptr;
  TargetServices* target_services = nullptr;
};

class SandboxFactory {
 public:
  // The browser process (no process type) has broker services and no
  // target services; every child the other way round.
  static BrokerServices* GetBrokerServices();
  static TargetServices* GetTargetServices();
};

}  // namespace platform::content
