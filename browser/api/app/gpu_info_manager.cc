/*
 * Turns GPU information into a dictionary and settles script promises with it. The enumerator is
 * handed to the information object, which calls it field by field; values go into the current
 * dictionary, and nested sections are kept on a stack until their end folds them into the parent.
 * Basic requests are collected and answered within the call, while complete ones wait in a queue
 * until the data manager reports an update. Requests and updates reach that queue through posted
 * tasks and no lock guards it, so they have to run on one thread.
 */
#include "browser/api/app/gpu_info_manager.h"

#include <limits>

#include <v8.h>

#include "browser/names.h"
#include "common/bindings/value_converter.h"
#include "platform/base/task_runner.h"

namespace brivanel {

namespace base = platform::base;

GpuInfoEnumerator::GpuInfoEnumerator() = default;
GpuInfoEnumerator::~GpuInfoEnumerator() = default;

// Higher bits are dropped: 4294967297 (2^32 + 1) is stored as 1, and 2147483648 as -2147483648.
void GpuInfoEnumerator::AddInt64(const char* name, int64_t value) {
  // The low 32 bits, as script numbers of this dictionary are 32-bit.
  current_.Set(name, static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value))));
}

void GpuInfoEnumerator::AddInt(const char* name, int value) { current_.Set(name, value); }

// An empty string leaves the key out altogether, so a reader of the dictionary sees a missing
// entry rather than "".
void GpuInfoEnumerator::AddString(const char* name, const std::string& value) {
  if (!value.empty()) current_.Set(name, value);
}

void GpuInfoEnumerator::AddBool(const char* name, bool value) { current_.Set(name, value); }

void GpuInfoEnumerator::AddTimeDeltaInSecondsF(const char* name, const base::TimeDelta& value) {
  double seconds;
  // The two extreme values stand for unbounded times and become infinities instead of very large
  // finite numbers.
  if (value == base::TimeDelta::Max())
    seconds = std::numeric_limits<double>::infinity();
  else if (value == base::TimeDelta::Min())
    seconds = -std::numeric_limits<double>::infinity();
  else
    seconds = value.InSecondsF();
  current_.Set(name, seconds);
}

void GpuInfoEnumerator::AddBinary(const char* name, std::span<const uint8_t> value) {
  current_.Set(name, base::Value(value));
}

// Sets the enclosing dictionary aside and starts an empty one, so the Add methods need not know
// how deep they are. Each call needs one matching end.
void GpuInfoEnumerator::BeginSection() {
  saved_.push_back(std::move(current_));
  current_ = base::Value::Dict();
}

// Appends the finished section to the parent's list under the key, creating the list for the first
// item: two sections ended with one key give a list of two. With no section open it does nothing
// and keeps the current dictionary.
void GpuInfoEnumerator::EndSectionAsListItem(std::string_view key) {
  if (saved_.empty()) return;
  base::Value::Dict parent = std::move(saved_.back());
  saved_.pop_back();
  base::Value::List* list = parent.FindList(key);
  if (!list) list = &parent.Set(key, base::Value::List())->GetList();
  list->Append(std::move(current_));
  current_ = std::move(parent);
}

// Stores the section directly under the key, so of several sections ended with the same key in one
// parent only the last remains.
void GpuInfoEnumerator::EndSectionReplacing(std::string_view key) {
  if (saved_.empty()) return;
  base::Value::Dict parent = std::move(saved_.back());
  saved_.pop_back();
  parent.Set(key, std::move(current_));
  current_ = std::move(parent);
}

void GpuInfoEnumerator::EndGPUDevice() { EndSectionAsListItem(kGpuDeviceSection); }
void GpuInfoEnumerator::EndVideoDecodeAcceleratorSupportedProfile() {
  EndSectionReplacing(kVideoDecodeSection);
}
void GpuInfoEnumerator::EndVideoEncodeAcceleratorSupportedProfile() {
  EndSectionReplacing(kVideoEncodeSection);
}
void GpuInfoEnumerator::EndImageDecodeAcceleratorSupportedProfile() {
  EndSectionReplacing(kImageDecodeSection);
}
void GpuInfoEnumerator::EndAuxAttributes() { EndSectionReplacing(kAuxAttributesSection); }
void GpuInfoEnumerator::EndOverlayInfo() { EndSectionReplacing(kOverlayInfoSection); }

// Expects every section to be closed; with one still open, only that innermost dictionary would be
// returned. The member is reset so that it does not stay in a moved-from state.
base::Value::Dict GpuInfoEnumerator::TakeResult() {
  base::Value::Dict result = std::move(current_);
  current_ = base::Value::Dict();
  return result;
}

base::Value::Dict GpuInfoToDictionary(const platform::content::GpuInfo& info) {
  GpuInfoEnumerator enumerator;
  info.EnumerateFields(&enumerator);
  return enumerator.TakeResult();
}

namespace {

// Callers may come from a posted task with no script on the stack, so the handle scope and the
// promise's own context are entered here. Without an isolate the promise is dropped unsettled.
void ResolveWithDictionary(PendingPromise promise, const base::Value::Dict& dict) {
  v8::Isolate* isolate = promise.isolate();
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(promise.GetContext());
  ResolvePromiseWithValue(promise, BaseValueToV8(isolate, dict));
}

}  // namespace

// Created on first use and never deleted, which is what keeps the unretained pointers in the
// posted tasks valid.
GpuInfoManager* GpuInfoManager::GetInstance() {
  static GpuInfoManager* manager = new GpuInfoManager();
  return manager;
}

GpuInfoManager::GpuInfoManager() : manager_(platform::content::GpuDataManager::GetInstance()) {
  manager_->AddObserver(this);
}

GpuInfoManager::~GpuInfoManager() { manager_->RemoveObserver(this); }

void GpuInfoManager::FetchBasicInfo(PendingPromise promise) {
  platform::content::GpuInfo info;
  platform::content::CollectBasicGraphicsInfo(&info);
  ResolveWithDictionary(std::move(promise), GpuInfoToDictionary(info));
}

void GpuInfoManager::FetchCompleteInfo(PendingPromise promise) {
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(&GpuInfoManager::AddCompleteInfoRequest, base::Unretained(this),
                                std::move(promise)));
}

// Queues the promise before asking for the information, so an update that follows the request
// finds it waiting.
void GpuInfoManager::AddCompleteInfoRequest(PendingPromise promise) {
  // Information that is complete already brings no further update: the
  // request is answered now, or it would wait for ever.
  if (manager_->IsCompleteGpuInfoAvailable()) {
    ResolveWithDictionary(std::move(promise), GpuInfoToDictionary(manager_->GetGPUInfo()));
    return;
  }
  pending_.push_back(std::move(promise));
  manager_->RequestCompleteGpuInfoIfNeeded(platform::content::kGpuInfoRequestAll,
                                           /*delayed=*/false);
}

void GpuInfoManager::OnGpuInfoUpdate() {
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      base::BindOnce(&GpuInfoManager::ResolvePendingCompleteInfo, base::Unretained(this)));
}

// Builds the dictionary once for all waiting requests. The queue is emptied before the first
// promise is settled, so a request added meanwhile waits for the next update and cannot disturb
// the loop.
void GpuInfoManager::ResolvePendingCompleteInfo() {
  const base::Value::Dict info = GpuInfoToDictionary(manager_->GetGPUInfo());
  std::vector<PendingPromise> pending = std::move(pending_);
  pending_.clear();
  for (PendingPromise& promise : pending) ResolveWithDictionary(std::move(promise), info);
}

}  // namespace brivanel
