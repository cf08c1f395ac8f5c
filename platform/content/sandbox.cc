/*
 * Gives each process one side of the sandbox record: the getter for the other side returns null.
 */
#include "platform/content/sandbox.h"

#include "platform/base/command_line.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

bool IsBrowser() {
  // Without an initialized command line the process counts as the browser, and the short circuit
  // keeps ForCurrentProcess from being called.
  return !base::CommandLine::InitializedForCurrentProcess() ||
         base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(kProcessTypeSwitch).empty();
}

}  // namespace

BrokerServices* SandboxFactory::GetBrokerServices() {
  static BrokerServices* services = new BrokerServices();
  return IsBrowser() ? services : nullptr;
}

TargetServices* SandboxFactory::GetTargetServices() {
  static TargetServices* services = new TargetServices();
  return IsBrowser() ? nullptr : services;
}

}  // namespace platform::content
