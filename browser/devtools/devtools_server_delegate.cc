/*
 * Answers what the debugging server asks of the runtime: whether a command is the close command,
 * what the root page shows, and which session clients work in. The quit is only posted, so
 * HandleCommand returns before the application starts to end.
 */
#include "browser/devtools/devtools_server_delegate.h"

#include <utility>

#include "browser/app_lifecycle.h"
#include "browser/devtools/remote_debugging_names.h"
#include "browser/session_context.h"
#include "platform/base/task_runner.h"
#include "platform/content/names.h"

namespace brivanel {

void DevToolsServerDelegate::HandleCommand(platform::content::DevToolsServerClient*,
                                           platform::base::Value::Dict command,
                                           NotHandledCallback not_handled) {
  const std::string* method = command.FindString(platform::content::kDevToolsMethodKey);
  // A command with no method string is handed back as well, moved whole into the callback.
  if (!method || *method != kBrowserCloseMethod) {
    std::move(not_handled).Run(std::move(command));
    return;
  }
  // Never answered: the application quits, on a task of its own so that
  // the connection's message is done first.
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce([] {
        // Looked up when the task runs, not when it is posted; with no lifecycle by then, nothing
        // happens.
        if (AppLifecycle* lifecycle = AppLifecycle::Get()) lifecycle->Quit();
      }));
}

std::string DevToolsServerDelegate::GetDiscoveryPageHTML() { return std::string(kDiscoveryPageHtml); }

platform::content::BrowserContext* DevToolsServerDelegate::GetDefaultBrowserContext() {
  return SessionContext::FromPartition(std::string(), false);
}

}  // namespace brivanel
