/*
 * Holds the process's crash-report settings and answers the crash reporter from them. The Access
 * adapter forwards calls to the single CrashClient, and Create gives that same object to the
 * reporter, so a changed setting shows in the next answer. Settings may be made before Create,
 * since Get builds the client on first use. The report folder comes from the environment variable
 * when that has a value, and otherwise from the path service.
 */
#include "app/crash_client.h"

#include "common/app_paths.h"
#include "common/crash_client_access.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "platform/base/environment.h"
#include "platform/base/file_path.h"
#include "platform/base/path_service.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

// An empty variable counts as unset; otherwise Create would override the report folder with an
// empty path.
std::optional<std::string> CrashDumpVariable() {
  std::optional<std::string> dir = platform::base::GetEnvVar(kCrashDumpDirEnvVar);
  if (dir && dir->empty()) return std::nullopt;
  return dir;
}

class Access final : public CrashClientAccess {
 public:
  void Create() override { CrashClient::Create(); }
  void SetUploadUrl(const std::string& url) override { CrashClient::Get()->SetUploadUrl(url); }
  void SetUploadConsent(bool consent) override { CrashClient::Get()->SetUploadConsent(consent); }
  bool GetUploadConsent() override { return CrashClient::Get()->GetUploadConsent(); }
  void SetRateLimited(bool rate_limited) override {
    CrashClient::Get()->SetRateLimited(rate_limited);
  }
  void SetCompressUploads(bool compress) override {
    CrashClient::Get()->SetCompressUploads(compress);
  }
  void SetGlobalAnnotations(const std::map<std::string, std::string>& annotations) override {
    CrashClient::Get()->SetGlobalAnnotations(annotations);
  }
  platform::base::FilePath GetReportFolder() override {
    // Before the client is created the variable is not yet applied to the
    // path service: it is asked here, as Create would apply it.
    if (std::optional<std::string> dir = CrashDumpVariable())
      return platform::base::FilePath::FromUTF8Unsafe(*dir);
    // The path stays empty when the path service has no answer, and is then returned so. Asking
    // can also create the folder, because GetPathForKey makes missing ones.
    platform::base::FilePath path;
    CrashClient::Get()->GetCrashDumpLocation(&path);
    return path;
  }
};

}  // namespace

void RegisterCrashClientAccess() {
  // Made once and never deleted, so the registered pointer stays valid until the process ends,
  // however often this is called.
  static Access* access = new Access();
  SetCrashClientAccess(access);
}

CrashClient::CrashClient() = default;

CrashClient* CrashClient::Get() {
  static CrashClient* client = new CrashClient();
  return client;
}

void CrashClient::Create() {
  CrashClient* client = Get();
  platform::content::SetCrashReporterClient(client);
  std::optional<std::string> dir = CrashDumpVariable();
  // Without the variable the key is left to its provider, GetPathForKey, which answers a folder
  // below the user-data folder.
  if (dir) {
    platform::base::PathService::Override(DIR_CRASH_DUMPS,
                                          platform::base::FilePath::FromUTF8Unsafe(*dir));
  }
}

void CrashClient::SetGlobalAnnotations(const std::map<std::string, std::string>& annotations) {
  if (&annotations != &global_annotations_) global_annotations_ = annotations;
}

void CrashClient::GetProductAnnotations(std::map<std::string, std::string>* annotations) {
  // These replace entries of the same key in the caller's map and leave its others alone. The
  // product and version are written afterwards, so they win over a global annotation with their
  // key.
  for (const auto& [key, value] : global_annotations_) (*annotations)[key] = value;
  (*annotations)[std::string(kProductAnnotationKey)] = kProductName;
  (*annotations)[std::string(kVersionAnnotationKey)] = kRuntimeVersion;
}

void CrashClient::GetProductNameAndVersion(std::string* product_name, std::string* version) {
  *product_name = kProductName;
  *version = kRuntimeVersion;
}

bool CrashClient::GetCrashDumpLocation(platform::base::FilePath* crash_dir) {
  // A local path is filled first, so the caller's value is unchanged when this returns false.
  platform::base::FilePath path;
  if (!platform::base::PathService::Get(DIR_CRASH_DUMPS, &path)) return false;
  *crash_dir = path;
  return true;
}

// This and GetUploadsDisabled read one flag in opposite senses, so they cannot disagree. It starts
// false, which means uploads are disabled until consent is given.
bool CrashClient::GetCollectStatsConsent() { return upload_consent_; }
bool CrashClient::GetUploadsDisabled() { return !upload_consent_; }
bool CrashClient::GetShouldRateLimitUploads() { return rate_limited_; }
bool CrashClient::GetShouldCompressUploads() { return compress_uploads_; }
std::string CrashClient::GetUploadUrl() { return upload_url_; }

void CrashClient::GetProcessSimpleAnnotations(std::map<std::string, std::string>* annotations) {
  GetProductAnnotations(annotations);
}

bool CrashClient::EnableCrashReportingForProcess(const std::string& process_type) {
  namespace content = platform::content;
  // The whole name must match. A type that is not in this list is answered false, so a new kind of
  // process has to be added here.
  return process_type == content::kUtilityProcess || process_type == content::kRendererProcess ||
         process_type == content::kGpuProcess || process_type == content::kPluginProcess ||
         process_type == content::kPluginBrokerProcess ||
         process_type == kRunAsNodeProcessTypeName;
}

}  // namespace brivanel
