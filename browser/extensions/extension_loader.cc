/*
 * Reads an unpacked extension folder, turns the outcome into an extension and a text, and hands
 * the extension to the registrar. First loads and reloads share one static step,
 * LoadUnpackedFolder, which touches no loader state and so can run on the file sequence; the
 * matching Finish method then runs as its reply through a weak pointer. A reload goes through the
 * registrar, which reaches the folder again through the delegate method LoadExtensionForReload.
 * PreAddExtension then lifts the disable reason a reload leaves in the prefs.
 */
#include "browser/extensions/extension_loader.h"

#include "browser/extensions/extension_names.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/time.h"
#include "platform/extensions/extension_prefs.h"
#include "platform/extensions/names.h"

namespace brivanel {

namespace base = platform::base;
namespace extensions = platform::extensions;

// The registrar receives `this` before file_runner_ and the members after it are built, so it must
// not call back into the loader while it is being constructed.
ExtensionLoader::ExtensionLoader(extensions::ExtensionRegistry* registry,
                                 extensions::ExtensionPrefs* prefs,
                                 base::SequencedTaskRunnerPtr file_runner)
    : prefs_(prefs), registrar_(registry, prefs, this), file_runner_(std::move(file_runner)) {}

// Loads still on the file sequence reply through weak pointers; cutting these before any member
// goes keeps FinishLoad and FinishReload from running on a loader that is being torn down.
ExtensionLoader::~ExtensionLoader() { weak_factory_.InvalidateWeakPtrs(); }

// static
ExtensionLoader::LoadResult ExtensionLoader::LoadUnpackedFolder(const base::FilePath& path,
                                                                int flags) {
  const std::string display = path.AsUTF8Unsafe();
  if (!base::DirectoryExists(path))
    return {nullptr, std::string(kFolderNotFoundPrefix) + display};
  // An id without a key is hashed from the folder's path: one folder named
  // two ways ("x/", "x/./y/..", a link to it) is one extension.
  const base::FilePath folder = base::MakeAbsoluteFilePath(path);
  // The reserved sub-folder is the user's: it is neither read nor removed.
  std::string error;
  std::shared_ptr<const extensions::Extension> extension = extensions::LoadExtensionFromFolder(
      folder.empty() ? path : folder, extensions::ManifestLocation::kCommandLine, flags, &error);
  if (!extension) {
    return {nullptr,
            std::string(kLoadFailedPrefix) + display + std::string(kLoadFailedSeparator) + error};
  }
  const std::string prefix = std::string(kLoadWarningsPrefix) + display;
  std::string collected;
  for (const extensions::InstallWarning& warning : extension->install_warnings()) {
    // The unknown-key warning is recognised by rebuilding its text from the framework's format and
    // the warning's own key; a message that differs in any character counts as one to show.
    const std::string unknown_key = base::StringPrintf(
        std::string(extensions::kUnknownKeyWarningFormat).c_str(), warning.key.c_str());
    if (warning.message == unknown_key) {
      // An unknown key is common and harmless: logged, not shown.
      LOG(WARNING) << prefix << kLogSeparator << warning.message;
      continue;
    }
    collected += std::string(kLoadWarningIndent) + warning.message + "\n";
  }
  // The header is added only when a line was collected, so an extension with an empty text means
  // there is nothing to show. For the folder /x and one warning "bad icon" the text is the line
  // "Warnings loading extension at /x:" followed by the line "  bad icon".
  if (!collected.empty()) collected = prefix + std::string(kLoadWarningsHeaderEnd) + collected;
  return {std::move(extension), std::move(collected)};
}

void ExtensionLoader::LoadExtension(const base::FilePath& path, int flags, LoadReply reply) {
  // Without a file runner the folder is read on this thread, and the reply has already run when
  // the method returns.
  if (!file_runner_) {
    FinishLoad(flags, std::move(reply), LoadUnpackedFolder(path, flags));
    return;
  }
  file_runner_->PostTaskAndReplyWithResult(
      FROM_HERE, base::BindOnce(&ExtensionLoader::LoadUnpackedFolder, path, flags),
      base::BindOnce(&ExtensionLoader::FinishLoad, weak_factory_.GetWeakPtr(), flags,
                     std::move(reply)));
}

void ExtensionLoader::FinishLoad(int flags, LoadReply reply, LoadResult result) {
  if (result.extension) {
    const std::string id = result.extension->id();
    registrar_.AddExtension(result.extension);
    prefs_->SetInstallTime(id, base::Time::Now());
    // Written for both outcomes: loading the same id again without kAllowFileAccess takes an
    // earlier grant away.
    prefs_->SetAllowFileAccess(id, (flags & extensions::kAllowFileAccess) != 0);
  }
  std::move(reply).Run(std::move(result.extension), result.text);
}

void ExtensionLoader::ReloadExtension(const std::string& id) {
  const bool saved = did_schedule_reload_;
  did_schedule_reload_ = false;
  registrar_.ReloadExtension(id, extensions::ExtensionRegistrar::LoadErrorBehavior::kQuiet);
  did_schedule_reload_ = saved;
}

void ExtensionLoader::LoadExtensionForReload(
    const std::string& id, const base::FilePath& path,
    extensions::ExtensionRegistrar::LoadErrorBehavior) {
  CHECK(!path.empty());
  int flags = extensions::kFollowSymlinksAnywhere;
  // The flags of the first load are not kept, so file access is rebuilt from the pref that
  // FinishLoad stored.
  if (prefs_->AllowFileAccess(id)) flags |= extensions::kAllowFileAccess;
  did_schedule_reload_ = true;
  if (!file_runner_) return FinishReload(id, LoadUnpackedFolder(path, flags));
  file_runner_->PostTaskAndReplyWithResult(
      FROM_HERE, base::BindOnce(&ExtensionLoader::LoadUnpackedFolder, path, flags),
      base::BindOnce(&ExtensionLoader::FinishReload, weak_factory_.GetWeakPtr(), id));
}

void ExtensionLoader::FinishReload(const std::string& id, LoadResult result) {
  // Unlike FinishLoad, this writes no prefs: the install time and the file access choice stay
  // those of the last full load.
  if (result.extension) registrar_.AddExtension(result.extension);
  // A reload that fails would otherwise leave the extension gone without a
  // word: its text is logged and shown as a process warning.
  if (result.text.empty()) return;
  if (!result.extension) LOG(ERROR) << result.text;
  if (problem_reporter_) problem_reporter_.Run(result.text);
}

void ExtensionLoader::PreAddExtension(const extensions::Extension& extension,
                                      const extensions::Extension* previous) {
  if (previous) return;
  const std::string& id = extension.id();
  if (!prefs_->IsExtensionDisabled(id)) return;
  if (!(prefs_->GetDisableReasons(id) & extensions::kDisableReload)) return;
  prefs_->RemoveDisableReason(id, extensions::kDisableReload);
  // Enabled again only when no other reason is left: with kDisableReload and a second reason set,
  // the reload bit goes and the extension stays disabled.
  if (prefs_->GetDisableReasons(id) == extensions::kDisableNone) prefs_->SetExtensionEnabled(id);
}

}  // namespace brivanel
