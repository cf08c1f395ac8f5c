// The runtime's crash-reporter client: product and version, the report
// folder, the upload settings and the annotations of every report. One per
// process, created on first use and never destroyed.
#pragma once

#include <map>
#include <string>

#include "platform/content/crash_reporter.h"

namespace brivanel {

class CrashClient : public platform::content::CrashReporterClient {
 public:
  // The one client, with every setting at its default; not yet installed.
  static CrashClient* Get();
  // Installs the client with the crash reporter and takes the report folder
  // from the crash-dump variable when that is set and not empty.
  static void Create();

  void SetUploadConsent(bool consent) { upload_consent_ = consent; }
  bool GetUploadConsent() const { return upload_consent_; }
  void SetUploadUrl(const std::string& url) { upload_url_ = url; }
  void SetRateLimited(bool rate_limited) { rate_limited_ = rate_limited; }
  void SetCompressUploads(bool compress) { compress_uploads_ = compress; }
  void SetGlobalAnnotations(const std::map<std::string, std::string>& annotations);

  // The global annotations, then the runtime's product and version, which
  // no global annotation can replace.
  void GetProductAnnotations(std::map<std::string, std::string>* annotations);

  // The crash reporter's questions.
  void GetProductNameAndVersion(std::string* product_name, std::string* version) override;
  bool GetCrashDumpLocation(platform::base::FilePath* crash_dir) override;
  bool GetCollectStatsConsent() override;
  bool GetUploadsDisabled() override;
  bool GetShouldRateLimitUploads() override;
  bool GetShouldCompressUploads() override;
  std::string GetUploadUrl() override;
  void GetProcessSimpleAnnotations(std::map<std::string, std::string>* annotations) override;
  bool EnableCrashReportingForProcess(const std::string& process_type) override;

 private:
  CrashClient();

  std::string upload_url_;
  bool upload_consent_ = false;
  bool rate_limited_ = false;
  bool compress_uploads_ = false;
  std::map<std::string, std::string> global_annotations_;
};

// Hands the client to the crash-reporter modules (common/crash_client_access.h);
// at start, before any script runs.
void RegisterCrashClientAccess();

}  // namespace brivanel
