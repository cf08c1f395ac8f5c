/*
 * Records this process's events in the ring buffer of V8's tracing platform and returns them as
 * JSON objects joined by commas. A span reads its category's flag and, when that is set, adds an
 * event through the controller, which counts it and may refuse it; the span's end fills in the
 * duration. Starting a recording sets the flags from a configuration's patterns. Stopping clears
 * them, flushes the buffer into a writer that keeps the text, and adds events naming the process
 * and its threads. One mutex guards the configuration and the category table, while adding events
 * uses only atomics on this side.
 */
#include "platform/content/tracing.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <libplatform/v8-tracing.h>
#include <v8-platform.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/base/command_line.h"
#include "platform/base/json.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"
#include "platform/content/trace_event.h"

namespace platform::content {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<ThreadTracer::TracedThread> threads;
};

// Never deleted, so a thread that ends late in the process's exit can still take its name out.
Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

// A recording holds this many chunks of the platform buffer's chunk size.
constexpr size_t kBufferChunks = 4096;
// The bit of a category flag that makes its events record.
constexpr uint8_t kEnabledForRecording = 1;

// The parts are views into the text, which must outlive them. Spaces are trimmed only at the ends
// and empty parts are dropped: " a, ,b c" gives "a" and "b c".
std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool IsDisabledByDefault(std::string_view category) {
  return category.starts_with(kDisabledByDefaultPrefix);
}

struct RecordModeWord {
  std::string_view word;
  TraceRecordMode mode;
};
// Read in both directions, by RecordModeFromWord and ToTraceOptionsString, so that a configuration
// passed as text comes back with the same mode.
constexpr RecordModeWord kRecordModeWords[] = {
    {"record-until-full", TraceRecordMode::kRecordUntilFull},
    {"record-continuously", TraceRecordMode::kRecordContinuously},
    {"record-as-much-as-possible", TraceRecordMode::kRecordAsMuchAsPossible},
    {"trace-to-console", TraceRecordMode::kTraceToConsole},
};

std::optional<TraceRecordMode> RecordModeFromWord(std::string_view word) {
  for (const RecordModeWord& entry : kRecordModeWords) {
    if (entry.word == word) return entry.mode;
  }
  return std::nullopt;
}

// The platform buffer writes every event it holds, as JSON, to this
// writer when a recording stops; the writer keeps the text until taken.
class CollectingWriter : public v8::platform::tracing::TraceWriter {
 public:
  CollectingWriter() { Renew(); }
  void AppendTraceEvent(v8::platform::tracing::TraceObject* event) override {
    // Events are written and the text is taken under the same lock, so Take cannot swap the stream
    // in the middle of an event.
    std::lock_guard<std::mutex> lock(mutex_);
    inner_->AppendTraceEvent(event);
  }
  void Flush() override {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_->Flush();
  }
  // The events written since the last take, joined by commas.
  std::string Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The JSON writer closes its document when it goes.
    inner_.reset();
    // The text is now a complete document with one list in it. What stands between its first '['
    // and last ']' is the events alone; for a recording without events that is an empty string.
    std::string text = stream_->str();
    // A new document is begun at once, so the next recording's events do not follow a closed one.
    Renew();
    const size_t open = text.find('[');
    const size_t close = text.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close <= open) return {};
    return text.substr(open + 1, close - open - 1);
  }

 private:
  void Renew() {
    // The old writer must be gone by now: it closes its document into the stream that this line
    // destroys. Take resets it first for that reason.
    stream_ = std::make_unique<std::ostringstream>();
    inner_.reset(v8::platform::tracing::TraceWriter::CreateJSONTraceWriter(*stream_));
  }

  std::mutex mutex_;
  // Declared before the writer that refers to it: members go in reverse order, so the writer can
  // still write its closing text.
  std::unique_ptr<std::ostringstream> stream_;
  std::unique_ptr<v8::platform::tracing::TraceWriter> inner_;
};

// A thread that ended since the directory was read has no file any more; the name then stays empty
// and the caller skips it.
std::string ReadThreadName(const std::string& tid) {
  std::ifstream file("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// Phase "M" marks data about a process or thread, not something that happened at a time, so the
// timestamp is just 0. The value goes through the JSON writer, which escapes it.
std::string MetadataEvent(int pid, int tid, std::string_view name, std::string_view value) {
  base::Value::Dict args;
  args.Set("name", std::string(value));
  base::Value::Dict event;
  event.Set("pid", pid);
  event.Set("tid", tid);
  event.Set("ts", 0);
  event.Set("ph", "M");
  event.Set("cat", "__metadata");
  event.Set("name", std::string(name));
  event.Set("args", std::move(args));
  std::string json;
  base::JSONWriter::Write(event, &json);
  return json;
}

}  // namespace

// ---- Threads -----------------------------------------------------------------

ThreadTracer::ThreadTracer(std::string_view name)
    : thread_id_(static_cast<int>(syscall(SYS_gettid))) {
  // The id is the kernel's, the same number that names the thread's directory under
  // /proc/self/task; StopRecording relies on this to match the two.
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.threads.push_back({thread_id_, std::string(name)});
}

ThreadTracer::~ThreadTracer() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Looks for the id stored at construction, not for the calling thread's. One entry goes per
  // tracer, so a thread registered twice stays listed until both are gone.
  auto it = std::find_if(registry.threads.begin(), registry.threads.end(),
                         [&](const TracedThread& t) { return t.thread_id == thread_id_; });
  if (it != registry.threads.end()) registry.threads.erase(it);
}

std::vector<ThreadTracer::TracedThread> ThreadTracer::GetTracedThreads() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.threads;
}

// ---- Configurations ------------------------------------------------------------

TraceConfig::TraceConfig() = default;
TraceConfig::~TraceConfig() = default;
TraceConfig::TraceConfig(const TraceConfig&) = default;
TraceConfig& TraceConfig::operator=(const TraceConfig&) = default;

// "a,-b" includes "a" and excludes "b"; a lone "-" is dropped. Of several known mode words the
// last one counts, and unknown words are passed over, so any text gives a configuration.
TraceConfig TraceConfig::FromStrings(std::string_view category_filter,
                                     std::string_view options) {
  TraceConfig config;
  for (std::string_view pattern : SplitList(category_filter)) {
    if (pattern.front() == '-') {
      pattern.remove_prefix(1);
      if (!pattern.empty()) config.excluded_.emplace_back(pattern);
    } else {
      config.included_.emplace_back(pattern);
    }
  }
  for (std::string_view word : SplitList(options)) {
    if (std::optional<TraceRecordMode> mode = RecordModeFromWord(word)) config.record_mode_ = *mode;
  }
  return config;
}

TraceConfig TraceConfig::FromDict(const base::Value::Dict& dict) {
  TraceConfig config;
  // A missing key leaves the list empty, and items that are not strings or are empty are skipped.
  // With no included list, the ordinary categories that are not excluded are on.
  auto read_list = [&](std::string_view key, std::vector<std::string>* out) {
    const base::Value::List* list = dict.FindList(key);
    if (!list) return;
    for (const base::Value& item : *list) {
      if (item.is_string() && !item.GetString().empty()) out->push_back(item.GetString());
    }
  };
  read_list("included_categories", &config.included_);
  read_list("excluded_categories", &config.excluded_);
  if (const std::string* mode = dict.FindString("record_mode")) {
    if (std::optional<TraceRecordMode> value = RecordModeFromWord(*mode))
      config.record_mode_ = *value;
  }
  return config;
}

bool TraceConfig::IsCategoryEnabled(std::string_view category) const {
  // These categories need an include pattern that itself has the prefix: "*" alone does not turn
  // them on. Exclusions are not looked at for them.
  if (IsDisabledByDefault(category)) {
    for (const std::string& pattern : included_) {
      if (IsDisabledByDefault(pattern) && base::MatchPattern(category, pattern)) return true;
    }
    return false;
  }
  // Exclusions come before inclusions: with "net*" included and "net.x" excluded, "net.x" is off
  // and "net.y" on.
  for (const std::string& pattern : excluded_) {
    if (base::MatchPattern(category, pattern)) return false;
  }
  // Only ordinary include patterns narrow the ordinary categories. A configuration that asks just
  // for one of the prefixed kind therefore keeps the ordinary ones on.
  bool any_included = false;
  for (const std::string& pattern : included_) {
    if (IsDisabledByDefault(pattern)) continue;
    any_included = true;
    if (base::MatchPattern(category, pattern)) return true;
  }
  return !any_included;
}

bool TraceConfig::IsCategoryGroupEnabled(std::string_view group) const {
  // One enabled category is enough: with "a" excluded, the group "a,b" still records because of
  // "b". A group without any category is off.
  for (std::string_view category : SplitList(group)) {
    if (IsCategoryEnabled(category)) return true;
  }
  return false;
}

// The reverse of FromStrings. Included patterns come first, but the order between the two kinds
// has no effect, since they are read back into separate lists.
std::string TraceConfig::ToCategoryFilterString() const {
  std::string filter;
  for (const std::string& pattern : included_) {
    if (!filter.empty()) filter += ',';
    filter += pattern;
  }
  for (const std::string& pattern : excluded_) {
    if (!filter.empty()) filter += ',';
    filter += '-';
    filter += pattern;
  }
  return filter;
}

std::string TraceConfig::ToTraceOptionsString() const {
  for (const RecordModeWord& entry : kRecordModeWords) {
    if (entry.mode == record_mode_) return std::string(entry.word);
  }
  return {};
}

// ---- The recorder ----------------------------------------------------------------

class TraceRecorder::Impl : public v8::platform::tracing::TracingController {
 public:
  using Base = v8::platform::tracing::TracingController;

  // The buffer takes ownership of the writer; the pointer kept here is only for Take. The category
  // lookup at the end runs this class's own override, so the runtime's category also enters the
  // table below.
  Impl() {
    writer_ = new CollectingWriter();
    Initialize(v8::platform::tracing::TraceBuffer::CreateTraceBufferRingBuffer(kBufferChunks,
                                                                               writer_));
    // The runtime's own category is known from the start, spans or not.
    GetCategoryGroupEnabled(kRuntimeTraceCategory.data());
  }

  const uint8_t* GetCategoryGroupEnabled(const char* group) override {
    // The platform gives the same flag address for the same group name, so comparing addresses is
    // enough to find a known group. This call is made before our lock is taken.
    const uint8_t* flag = Base::GetCategoryGroupEnabled(group);
    // Nothing is allocated here: this runs on every thread, at any time,
    // for whatever asks; the names are the platform's own copies, kept for
    // the life of the process.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < group_count_; ++i) {
      if (groups_[i].flag == flag) return flag;
    }
    // With the table full the flag is still usable by the caller, but the group is not listed and
    // our patterns are not applied to it.
    if (group_count_ == kMaxGroups) return flag;
    const char* name = Base::GetCategoryGroupName(flag);
    groups_[group_count_++] = {name, flag};
    // A group first seen during a recording would otherwise keep the flag the platform chose by
    // exact names; our patterns decide instead.
    if (config_) SetFlag(flag, config_->IsCategoryGroupEnabled(name));
    return flag;
  }

  uint64_t AddTraceEvent(char phase, const uint8_t* flag, const char* name, const char* scope,
                         uint64_t id, uint64_t bind_id, int32_t num_args, const char** arg_names,
                         const uint8_t* arg_types, const uint64_t* arg_values,
                         std::unique_ptr<v8::ConvertableToTraceFormat>* arg_convertables,
                         unsigned int flags) override {
    // One road for both kinds, so that each event is counted once.
    return AddTraceEventWithTimestamp(phase, flag, name, scope, id, bind_id, num_args, arg_names,
                                      arg_types, arg_values, arg_convertables, flags,
                                      CurrentTimestampMicroseconds());
  }

  uint64_t AddTraceEventWithTimestamp(
      char phase, const uint8_t* flag, const char* name, const char* scope, uint64_t id,
      uint64_t bind_id, int32_t num_args, const char** arg_names, const uint8_t* arg_types,
      const uint64_t* arg_values, std::unique_ptr<v8::ConvertableToTraceFormat>* arg_convertables,
      unsigned int flags, int64_t timestamp) override {
    // The 0 returned for a refused event is the handle a span sees, and its destructor then skips
    // the update.
    if (!Admit()) return 0;
    return Base::AddTraceEventWithTimestamp(phase, flag, name, scope, id, bind_id, num_args,
                                            arg_names, arg_types, arg_values, arg_convertables,
                                            flags, timestamp);
  }

  void UpdateTraceEventDuration(const uint8_t* flag, const char* name, uint64_t handle) override {
    // 0 names no event: one refused when the buffer was full.
    if (handle != 0) Base::UpdateTraceEventDuration(flag, name, handle);
  }

  bool StartRecording(const TraceConfig& config) {
    // StartTracing takes ownership of this object, so only the refusal below has to delete it.
    auto* platform_config = new v8::platform::tracing::TraceConfig();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (config_) {
        delete platform_config;
        return false;
      }
      // Set before StartTracing, so that groups its observers ask for meanwhile are already judged
      // by the new configuration.
      config_ = std::make_unique<TraceConfig>(config);
      until_full_ = config.record_mode() == TraceRecordMode::kRecordUntilFull;
      // Usage and the limit of record-until-full start from zero with each recording.
      count_.store(0, std::memory_order_relaxed);
      // The platform's own configuration names each known category that
      // records: what it tells its observers agrees with ours.
      std::set<std::string> enabled;
      for (size_t i = 0; i < group_count_; ++i) {
        for (std::string_view category : SplitList(groups_[i].name)) {
          if (config.IsCategoryGroupEnabled(category)) enabled.emplace(category);
        }
      }
      for (const std::string& category : enabled)
        platform_config->AddIncludedCategory(category.c_str());
    }
    // Not under our lock: the platform's observers ask for categories.
    StartTracing(platform_config);
    // StartTracing has just worked out all flags from its own configuration, which compares whole
    // names. They are set again from our patterns, so that both agree on groups too. The
    // configuration is tested once more because a stop may have come in while the lock was free.
    std::lock_guard<std::mutex> lock(mutex_);
    if (config_) {
      for (size_t i = 0; i < group_count_; ++i)
        SetFlag(groups_[i].flag, config_->IsCategoryGroupEnabled(groups_[i].name));
    }
    return true;
  }

  bool IsRecording() {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_ != nullptr;
  }

  std::string StopRecording() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!config_) return {};
      // Cleared before the platform stops: a second caller gets an empty string, and a group first
      // seen from here on is not switched on.
      config_.reset();
    }
    // Clears every flag and writes the buffer out.
    StopTracing();
    // Must follow StopTracing, whose flush is what fills the writer.
    std::string events = writer_->Take();
    const int pid = getpid();
    std::string label;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      label = label_;
    }
    auto append = [&](const std::string& event) {
      if (!events.empty()) events += ',';
      events += event;
    };
    if (!label.empty()) append(MetadataEvent(pid, 0, "process_name", label));
    // Filled in two steps: first the kernel's names for all threads alive now, then the names
    // threads registered, which replace them. The kernel cuts its names to 15 characters, so a
    // registered name can say more.
    std::map<int, std::string> names;
    if (DIR* tasks = opendir("/proc/self/task")) {
      while (dirent* entry = readdir(tasks)) {
        // Passes over "." and ".."; the other entries are thread ids.
        if (entry->d_name[0] == '.') continue;
        names[atoi(entry->d_name)] = ReadThreadName(entry->d_name);
      }
      closedir(tasks);
    }
    for (const ThreadTracer::TracedThread& thread : ThreadTracer::GetTracedThreads())
      names[thread.thread_id] = thread.name;
    for (const auto& [tid, name] : names) {
      if (!name.empty()) append(MetadataEvent(pid, tid, "thread_name", name));
    }
    return events;
  }

  std::vector<std::string> CategoryList() {
    // Sorts the names and keeps each once: the groups "a,b" and "b,c" give "a", "b" and "c".
    std::set<std::string> categories;
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < group_count_; ++i) {
      for (std::string_view category : SplitList(groups_[i].name)) {
        // The platform's bookkeeping groups are no categories.
        if (category == "__metadata" || category.find(' ') != std::string_view::npos) continue;
        categories.emplace(category);
      }
    }
    return {categories.begin(), categories.end()};
  }

  BufferUsage Usage() {
    std::lock_guard<std::mutex> lock(mutex_);
    BufferUsage usage;
    if (!config_) return usage;
    // The counter goes on past the buffer's size, for refused events and for ones that overwrite
    // older ones. Cut to the capacity, it reads as exactly full: twice the capacity counted gives
    // a percent_full of 1.
    const size_t count = std::min(count_.load(std::memory_order_relaxed), Capacity());
    usage.approximate_event_count = static_cast<uint32_t>(count);
    usage.percent_full = static_cast<float>(count) / static_cast<float>(Capacity());
    return usage;
  }

  void SetLabel(std::string_view label) {
    std::lock_guard<std::mutex> lock(mutex_);
    label_ = std::string(label);
  }

 private:
  static void SetFlag(const uint8_t* flag, bool enabled) {
    // The platform hands out its flags as read-only; they live in its
    // writable table, and every reader loads them relaxed.
    std::atomic_ref<uint8_t> value(*const_cast<uint8_t*>(flag));
    uint8_t bits = value.load(std::memory_order_relaxed);
    // Only the recording bit changes; the other bits of the flag stay as they were.
    bits = enabled ? (bits | kEnabledForRecording) : (bits & ~kEnabledForRecording);
    value.store(bits, std::memory_order_relaxed);
  }

  bool Admit() {
    // Each caller draws its own number, so record-until-full lets in exactly Capacity() events,
    // whatever the number of threads: Capacity() - 1 passes and Capacity() is refused. In the
    // other modes all pass and the ring overwrites its oldest events.
    const size_t before = count_.fetch_add(1, std::memory_order_relaxed);
    return !(until_full_.load(std::memory_order_relaxed) && before >= Capacity());
  }

  // Guards the group table, the configuration and the label. It must not be held while calling
  // StartTracing, whose observers come back into GetCategoryGroupEnabled and would block on it.
  std::mutex mutex_;
  // The platform keeps at most 200 groups.
  static constexpr size_t kMaxGroups = 256;
  struct Group {
    const char* name;
    const uint8_t* flag;
  };
  Group groups_[kMaxGroups] = {};
  size_t group_count_ = 0;
  std::unique_ptr<TraceConfig> config_;
  // A copy of the configuration's mode, so that Admit can run on any thread without the mutex.
  std::atomic<bool> until_full_{true};
  std::atomic<size_t> count_{0};
  std::string label_;
  CollectingWriter* writer_ = nullptr;  // owned by the platform buffer
};

TraceRecorder* TraceRecorder::Get() {
  // Never deleted: threads may still hold flags and end spans while the process exits.
  static TraceRecorder* recorder = new TraceRecorder();
  return recorder;
}

TraceRecorder::TraceRecorder() : impl_(std::make_unique<Impl>()) {}
TraceRecorder::~TraceRecorder() = default;

v8::TracingController* TraceRecorder::controller() { return impl_.get(); }

bool TraceRecorder::Start(const TraceConfig& config) { return impl_->StartRecording(config); }
bool TraceRecorder::IsRecording() const { return impl_->IsRecording(); }
std::string TraceRecorder::Stop() { return impl_->StopRecording(); }
std::vector<std::string> TraceRecorder::Categories() { return impl_->CategoryList(); }
TraceRecorder::BufferUsage TraceRecorder::GetBufferUsage() { return impl_->Usage(); }
void TraceRecorder::SetProcessLabel(std::string_view label) { impl_->SetLabel(label); }

// Counted in events, not bytes: the number of chunks times the events each one holds.
size_t TraceRecorder::Capacity() {
  return kBufferChunks * v8::platform::tracing::TraceBufferChunk::kChunkSize;
}

void TraceRecorder::AppendStartupSwitch(const TraceConfig& config,
                                        base::CommandLine* command_line) {
  // Writes both texts with a bar between them, such as "a,-b|record-until-full";
  // StartFromCommandLine takes them apart again.
  command_line->AppendSwitchASCII(
      kTraceStartupSwitch, config.ToCategoryFilterString() + "|" + config.ToTraceOptionsString());
}

void TraceRecorder::StartFromCommandLine(const base::CommandLine& command_line) {
  if (!command_line.HasSwitch(kTraceStartupSwitch)) return;
  const std::string value = command_line.GetSwitchValueASCII(kTraceStartupSwitch);
  // The option words contain no bar, so the last one is the separator even if a category pattern
  // has one. A value without a bar starts nothing.
  const size_t bar = value.rfind('|');
  if (bar == std::string::npos) return;
  Start(TraceConfig::FromStrings(std::string_view(value).substr(0, bar),
                                 std::string_view(value).substr(bar + 1)));
}

// ---- Spans -------------------------------------------------------------------------

namespace trace {

const uint8_t* RuntimeCategoryFlag() {
  // Looked up once, at the first span of the process; later calls only read the pointer. Starting
  // and stopping change the byte behind it, not its address.
  static const uint8_t* flag =
      TraceRecorder::Get()->controller()->GetCategoryGroupEnabled(kRuntimeTraceCategory.data());
  return flag;
}

void ScopedSpan::Begin(const uint8_t* flag, const char* name, const char* arg_name,
                       std::string_view arg) {
  // The argument is a view that need not end in a null character, so it is copied into a string
  // first. The type given tells the platform to make its own copy during the call, which is why a
  // local one is enough. The span's and the argument's names are not copied: they must last until
  // the recording is written out, as string literals do.
  v8::TracingController* controller = TraceRecorder::Get()->controller();
  std::string copy;
  const char* names[1] = {arg_name};
  uint8_t types[1] = {7};  // TRACE_VALUE_TYPE_COPY_STRING
  uint64_t values[1] = {0};
  int32_t count = 0;
  if (arg_name) {
    copy.assign(arg);
    values[0] = reinterpret_cast<uint64_t>(copy.c_str());
    count = 1;
  }
  flag_ = flag;
  name_ = name;
  // Phase 'X' is one event for the whole span, begun here without a duration. A handle of 0 means
  // that it was not recorded, and End is then not called.
  handle_ = controller->AddTraceEvent('X', flag, name, nullptr, 0, 0, count, names, types, values,
                                      nullptr, 0);
}

void ScopedSpan::End() {
  // Passes the flag and name kept by Begin along with the handle, by which the platform finds the
  // event whose duration it sets.
  TraceRecorder::Get()->controller()->UpdateTraceEventDuration(flag_, name_, handle_);
}

}  // namespace trace

}  // namespace platform::content
