/*
 * Configures the process's crash client from script, starts the crash reporter and lists past
 * uploads. Start does its work once and in a fixed order: client settings, then crash keys, then
 * the reporter itself. The other functions keep no state here; they look the client up on each
 * call and have a fallback for when there is none.
 */
#include "browser/api/crash_reporter/crash_reporter_module.h"

#include <limits>
#include <map>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/crash_reporter/crash_reporter_names.h"
#include "common/api/crash_parameters.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/value_converter.h"
#include "common/crash_client_access.h"
#include "common/crash_keys.h"
#include "common/node/linked_module.h"
#include "common/node/process_kind.h"
#include "platform/base/command_line.h"
#include "platform/binding/converter.h"
#include "platform/content/crash_reporter.h"
#include "platform/content/crash_upload_list.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
using StringMap = std::map<std::string, std::string>;

// Only the first start of a process counts, whatever its arguments.
bool g_started = false;

// The unnamed third parameter is not used, but it holds its place in the argument list: removing
// it would shift every later argument by one.
void Start(std::string upload_url, bool upload_consent, bool /*ignore_system_handler*/,
           bool rate_limited, bool compress_uploads, StringMap global_annotations,
           StringMap extra_parameters, bool running_as_node) {
  // The flag is set before the client is looked up, so a first call that finds no client still
  // uses up the one start.
  if (g_started) return;
  g_started = true;
  CrashClientAccess* client = GetCrashClientAccess();
  if (client) {
    client->Create();
    client->SetUploadUrl(upload_url);
    client->SetUploadConsent(upload_consent);
    client->SetRateLimited(rate_limited);
    client->SetCompressUploads(compress_uploads);
    client->SetGlobalAnnotations(global_annotations);
  }
  // A process running as Node.js is reported under a fixed type name, whatever its command line
  // says.
  const std::string process_type =
      running_as_node ? std::string(kRunAsNodeProcessTypeName)
                      : base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(
                            content::kProcessTypeSwitch);
  // Recorded before the return below, so the extra parameters become crash keys even when there is
  // no client. The reporter does need one, for its report folder.
  for (const auto& [name, value] : extra_parameters) SetCrashKeyValue(name, value);
  if (!client) return;
  content::StartCrashReporter(IsBrowserProcess(), process_type, client->GetReportFolder(),
                              base::FilePath());
}

// Without a client the list is given an empty path instead of a report folder. The result is
// always an array, empty when the list has no uploads.
v8::Local<v8::Value> GetUploadedReports(v8::Isolate* isolate) {
  CrashClientAccess* client = GetCrashClientAccess();
  content::CrashUploadList list(client ? client->GetReportFolder() : base::FilePath());
  // Read at once on the calling thread: the list is a small file.
  list.Load();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<v8::Local<v8::Value>> reports;
  // The largest size_t stands for no limit, so each upload in the list gets a record.
  for (const content::CrashUpload& upload : list.GetUploads(std::numeric_limits<size_t>::max())) {
    v8::Local<v8::Object> report = v8::Object::New(isolate);
    (void)report->CreateDataProperty(context,
                                     platform::binding::StringToSymbol(isolate, kCrashReportDateKey),
                                     TimeToV8Date(isolate, upload.upload_time));
    (void)report->CreateDataProperty(context,
                                     platform::binding::StringToSymbol(isolate, kCrashReportIdKey),
                                     platform::binding::StringToV8(isolate, upload.upload_id));
    reports.push_back(report);
  }
  return v8::Array::New(isolate, reports.data(), reports.size());
}

// Without a client the value is dropped, and GetUploadConsent then answers false: setting true and
// reading it back gives false.
void SetUploadConsent(bool consent) {
  if (CrashClientAccess* client = GetCrashClientAccess()) client->SetUploadConsent(consent);
}

bool GetUploadConsent() {
  CrashClientAccess* client = GetCrashClientAccess();
  return client && client->GetUploadConsent();
}

// SetCrashParameterFunctions adds the extra-parameter functions, which is why their names do not
// appear here.
void InitCrashReporterModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                             v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kCrashReporterStartFunction, &Start);
  SetCrashParameterFunctions(exports);
  SetModuleFunction(exports, kCrashReporterUploadedReportsFunction, &GetUploadedReports);
  SetModuleFunction(exports, kCrashReporterSetConsentFunction, &SetUploadConsent);
  SetModuleFunction(exports, kCrashReporterGetConsentFunction, &GetUploadConsent);
}

}  // namespace

// Ties the module's name to its init function under the register function that the header
// declares.
BRIVANEL_LINKED_MODULE(RegisterCrashReporterModule, kCrashReporterModule, InitCrashReporterModule)

}  // namespace brivanel
