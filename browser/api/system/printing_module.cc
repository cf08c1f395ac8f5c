/*
 * Gives script a promise for the list of installed printers. GetPrinterList posts the enumeration
 * to a thread pool, since asking the print backend may block, and the result comes back to
 * ResolvePrinterList, which builds the script objects and resolves the promise. Only plain data
 * crosses to the worker; V8 is touched solely on the reply side.
 */
#include "browser/api/system/printing_module.h"

#include <string>
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/api/system/printing_names.h"
#include "browser/browser_client.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/base/callback.h"
#include "platform/base/logging.h"
#include "platform/base/thread_pool.h"
#include "platform/printing/print_backend.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::printing::PrinterBasicInfo;
using platform::printing::PrintBackend;
using platform::printing::Result;

// On a worker: the list as the backend leaves it, empty or partial when it
// fails.
std::vector<PrinterBasicInfo> EnumeratePrintersOnWorker(std::string locale) {
  std::vector<PrinterBasicInfo> printers;
  // Created, used and destroyed within this call, so the backend never leaves the worker.
  std::unique_ptr<PrintBackend> backend = PrintBackend::CreateInstance(locale);
  // A failure is only logged, so script gets a resolved promise with whatever was read, perhaps an
  // empty array, and no rejection.
  if (backend->EnumeratePrinters(&printers) != Result::kSuccess)
    LOG(INFO) << kPrinterListFailedLog;
  return printers;
}

v8::Local<v8::Object> PrinterInfoToV8(v8::Isolate* isolate, const PrinterBasicInfo& info) {
  // Option names come from the printer, so they go into a nested object where they can't overwrite
  // the fixed keys below.
  ScriptObjectBuilder options(isolate);
  for (const auto& [name, value] : info.options) options.Set(name, value);
  return ScriptObjectBuilder(isolate)
      .Set(kPrinterNameKey, info.printer_name)
      .Set(kPrinterDisplayNameKey, info.display_name)
      .Set(kPrinterDescriptionKey, info.printer_description)
      .Set(kPrinterStatusKey, info.printer_status)
      .Set(kPrinterIsDefaultKey, info.is_default)
      .SetValue(kPrinterOptionsKey, options.Build())
      .Build();
}

void ResolvePrinterList(PendingPromise promise, std::vector<PrinterBasicInfo> printers) {
  if (promise.IsEmpty()) return;
  v8::Isolate* isolate = promise.isolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = promise.GetContext();
  v8::Context::Scope context_scope(context);
  // The reply arrives with no script running, so this scope runs the microtasks when it closes.
  // Without that, handlers waiting on the promise would stay queued until something else ran them.
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/false,
                            v8::MicrotasksScope::kRunMicrotasks);
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(printers.size()));
  for (size_t i = 0; i < printers.size(); ++i) {
    if (list->Set(context, static_cast<uint32_t>(i), PrinterInfoToV8(isolate, printers[i]))
            .IsNothing())
      return;
  }
  promise.ResolveWithConverted(v8::Local<v8::Value>(list));
}

v8::Local<v8::Promise> GetPrinterList(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  // Taken before the promise is moved into the reply callback, after which the local can no longer
  // supply it.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  base::ThreadPool::Get()->PostTaskAndReplyWithResult(
      base::BindOnce(&EnumeratePrintersOnWorker, BrowserClient::GetApplicationLocale()),
      base::BindOnce(&ResolvePrinterList, std::move(promise)));
  return handle;
}

void InitPrintingModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                        v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kGetPrinterListFunction, &GetPrinterList);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterPrintingModule, kPrintingModule, InitPrintingModule)

}  // namespace brivanel
