// The runtime's answers to the engine's start-up hooks, its path keys, and
// the clients of each process kind (created when the engine asks).
#pragma once

#include <memory>
#include <string>

#include "platform/content/content_main.h"

namespace platform::base {
class CommandLine;
class FilePath;
}  // namespace platform::base

namespace platform::content {
class ContentRendererClient;
class ThreadTracer;
}  // namespace platform::content

namespace brivanel {

class BrowserClient;
class ContentClient;
class GpuClient;
class UtilityClient;

// True with the runtime's enable-sandbox switch, else unless the platform's
// no-sandbox switch is present.
bool IsSandboxEnabled(const platform::base::CommandLine& command_line);

// Loads the shared resource bundle for `locale` and the runtime's own data
// pack beside the executable; the locale actually loaded.
std::string LoadResourceBundle(const std::string& locale);

// The runtime's path provider: keys 11000-11004, and the platform's
// user-data (1001) and dictionaries (1008) folders. Folders it answers are
// created when missing; a folder that cannot be made gives false.
bool GetPathForKey(int key, platform::base::FilePath* path);

class MainDelegate : public platform::content::ContentMainDelegate {
 public:
  MainDelegate();
  ~MainDelegate() override;
  MainDelegate(const MainDelegate&) = delete;
  MainDelegate& operator=(const MainDelegate&) = delete;

  platform::content::ContentClient* CreateContentClient() override;
  std::optional<int> BasicStartupComplete() override;
  std::string_view GetAltBrowserDataFile() override;
  void PreSandboxStartup() override;
  void SandboxInitialized(const std::string& process_type) override;
  bool ShouldCreateFeatureList(platform::content::InvokedIn invoked_in) override;
  bool ShouldInitializeMessaging(platform::content::InvokedIn invoked_in) override;
  std::optional<int> PostEarlyInitialization(platform::content::InvokedIn invoked_in) override;
  std::variant<int, platform::content::MainFunctionParams> RunProcess(
      const std::string& process_type, platform::content::MainFunctionParams params) override;

  platform::content::ContentBrowserClient* CreateBrowserClient() override;
  platform::content::ContentGpuClient* CreateGpuClient() override;
  platform::content::ContentRendererClient* CreateRendererClient() override;
  platform::content::ContentUtilityClient* CreateUtilityClient() override;

 private:
  // Destroyed in reverse order: tracer, utility, renderer, GPU, content,
  // browser client.
  std::unique_ptr<BrowserClient> browser_client_;
  std::unique_ptr<ContentClient> content_client_;
  std::unique_ptr<GpuClient> gpu_client_;
  std::unique_ptr<platform::content::ContentRendererClient> renderer_client_;
  std::unique_ptr<UtilityClient> utility_client_;
  std::unique_ptr<platform::content::ThreadTracer> main_thread_tracer_;
};

}  // namespace brivanel
