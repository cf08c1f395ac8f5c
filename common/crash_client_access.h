// What the crash-reporter modules ask of the process's crash client. The
// client itself lives above the process kinds (app/), so it hands itself
// over through this interface at start; before that (and in programs
// without the client, such as unit tests) there is none, and the modules
// configure nothing.
#pragma once

#include <map>
#include <string>

#include "platform/base/file_path.h"

namespace brivanel {

class CrashClientAccess {
 public:
  // Installs the client with the platform's crash reporter and applies the
  // report-folder variable; later calls change nothing more.
  virtual void Create() = 0;
  virtual void SetUploadUrl(const std::string& url) = 0;
  virtual void SetUploadConsent(bool consent) = 0;
  virtual bool GetUploadConsent() = 0;
  virtual void SetRateLimited(bool rate_limited) = 0;
  virtual void SetCompressUploads(bool compress) = 0;
  // Replaces the annotations every report carries.
  virtual void SetGlobalAnnotations(const std::map<std::string, std::string>& annotations) = 0;
  // The folder reports are written to (and the upload list is read from),
  // with the report-folder variable taken into account; empty when none.
  virtual platform::base::FilePath GetReportFolder() = 0;

 protected:
  ~CrashClientAccess() = default;
};

// The registration at start; null clears it.
void SetCrashClientAccess(CrashClientAccess* access);
// The registered client, or null.
CrashClientAccess* GetCrashClientAccess();

}  // namespace brivanel
