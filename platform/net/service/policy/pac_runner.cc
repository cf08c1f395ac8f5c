/*
 * Runs PAC scripts as queued tasks on a worker thread, while a second thread watches the clock. A
 * load builds a fresh isolate, runs the helpers and the script and keeps the context; later
 * lookups call into that same context. Script execution sits between BeginRun and EndRun, which
 * arm and clear the deadline, and the outcome is then chosen from the time limit, the heap flag or
 * the script's own result. One mutex guards the queue, the stop flag, the deadline and the isolate
 * pointer as other threads see it. The destructor sets the stop flag, joins both threads and
 * answers what is still queued.
 */
#include "platform/net/service/policy/pac_runner.h"

#include <arpa/inet.h>
#include <uv.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <node.h>
#include <v8.h>

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/policy/names.h"

namespace platform::net::policy {

namespace {

// Only the head of an oversized answer is read.
constexpr size_t kMaxAnswerBytes = 64 * 1024;
// Longest host passed to the resolver: with 254 bytes dnsResolve answers null without calling it.
constexpr size_t kMaxHostBytes = 253;
// What the heap may grow by once a script reached its limit (see
// NearHeapLimit): more than V8's largest single object.
constexpr size_t kHeapLimitRoom = size_t{2} << 30;

// The helpers every PAC script may call, written for this runner. Host
// lookups go through dnsResolve and myIpAddress, which the runner provides
// natively; everything else is plain ECMAScript over its arguments.
constexpr std::string_view kPacHelpers = R"JS(
function isPlainHostName(host) {
  return String(host).indexOf('.') === -1;
}
function dnsDomainIs(host, domain) {
  host = String(host); domain = String(domain);
  return host.length >= domain.length &&
      host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
  host = String(host); hostdom = String(hostdom);
  return host === hostdom || hostdom.lastIndexOf(host + '.', 0) === 0;
}
function isResolvable(host) {
  return dnsResolve(host) !== null;
}
function dnsDomainLevels(host) {
  return String(host).split('.').length - 1;
}
function __ipv4(text) {
  var m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(String(text));
  if (!m) return null;
  var value = 0;
  for (var i = 1; i <= 4; i++) {
    var part = Number(m[i]);
    if (part > 255) return null;
    value = value * 256 + part;
  }
  return value;
}
function isInNet(host, pattern, mask) {
  var address = __ipv4(host);
  if (address === null) {
    var resolved = dnsResolve(host);
    if (resolved === null) return false;
    address = __ipv4(resolved);
    if (address === null) return false;
  }
  var p = __ipv4(pattern), m = __ipv4(mask);
  if (p === null || m === null) return false;
  return ((address & m) >>> 0) === ((p & m) >>> 0);
}
function shExpMatch(text, pattern) {
  text = String(text); pattern = String(pattern);
  var t = 0, p = 0, star = -1, mark = 0;
  while (t < text.length) {
    if (p < pattern.length && (pattern[p] === '?' || pattern[p] === text[t])) {
      t++; p++;
    } else if (p < pattern.length && pattern[p] === '*') {
      star = p++; mark = t;
    } else if (star !== -1) {
      p = star + 1; t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.length && pattern[p] === '*') p++;
  return p === pattern.length;
}
var __days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN',
                'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function __args(list) {
  var args = Array.prototype.slice.call(list);
  var gmt = args.length > 0 && args[args.length - 1] === 'GMT';
  if (gmt) args.pop();
  return { args: args, now: new Date(), gmt: gmt };
}
function __inRange(lo, value, hi) {
  return lo <= hi ? (lo <= value && value <= hi) : (value >= lo || value <= hi);
}
function weekdayRange() {
  var a = __args(arguments);
  var today = a.gmt ? a.now.getUTCDay() : a.now.getDay();
  var d1 = __days.indexOf(a.args[0]);
  var d2 = a.args.length > 1 ? __days.indexOf(a.args[1]) : d1;
  if (d1 < 0 || d2 < 0) return false;
  return __inRange(d1, today, d2);
}
function dateRange() {
  var a = __args(arguments), args = a.args;
  var now = {
    day: a.gmt ? a.now.getUTCDate() : a.now.getDate(),
    month: a.gmt ? a.now.getUTCMonth() : a.now.getMonth(),
    year: a.gmt ? a.now.getUTCFullYear() : a.now.getFullYear()
  };
  function field(value) {
    var month = __months.indexOf(value);
    if (month >= 0) return { kind: 'month', value: month };
    if (typeof value !== 'number' || value !== Math.floor(value)) return null;
    if (value >= 1 && value <= 31) return { kind: 'day', value: value };
    if (value > 31) return { kind: 'year', value: value };
    return null;
  }
  // Each bound is a set of fields; the current date is compared on the
  // same fields, most significant first.
  function key(fields, source) {
    var k = 0, kinds = ['year', 'month', 'day'], scale = [10000, 100, 1];
    for (var i = 0; i < kinds.length; i++) {
      for (var j = 0; j < fields.length; j++) {
        if (fields[j].kind === kinds[i]) {
          k += scale[i] * (source ? source[kinds[i]] : fields[j].value);
        }
      }
    }
    return k;
  }
  var fields = [];
  for (var i = 0; i < args.length; i++) {
    var f = field(args[i]);
    if (f === null) return false;
    fields.push(f);
  }
  if (fields.length === 1) return fields[0].value === now[fields[0].kind];
  if (fields.length % 2 !== 0 || fields.length > 6) return false;
  var lo = fields.slice(0, fields.length / 2), hi = fields.slice(fields.length / 2);
  for (var k = 0; k < lo.length; k++) {
    if (lo[k].kind !== hi[k].kind) return false;
  }
  return __inRange(key(lo), key(lo, now), key(hi));
}
function timeRange() {
  var a = __args(arguments), args = a.args;
  for (var i = 0; i < args.length; i++) {
    if (typeof args[i] !== 'number') return false;
  }
  var h = a.gmt ? a.now.getUTCHours() : a.now.getHours();
  var m = a.gmt ? a.now.getUTCMinutes() : a.now.getMinutes();
  var s = a.gmt ? a.now.getUTCSeconds() : a.now.getSeconds();
  var now = h * 3600 + m * 60 + s, lo, hi;
  if (args.length === 1) return h === args[0];
  if (args.length === 2) {
    lo = args[0] * 3600; hi = args[1] * 3600;
  } else if (args.length === 4) {
    lo = args[0] * 3600 + args[1] * 60; hi = args[2] * 3600 + args[3] * 60;
  } else if (args.length === 6) {
    lo = args[0] * 3600 + args[1] * 60 + args[2];
    hi = args[3] * 3600 + args[4] * 60 + args[5];
  } else {
    return false;
  }
  // The upper bound is where the range ends: 12 to 13 is the hour after noon.
  return lo <= hi ? (lo <= now && now < hi) : (now >= lo || now < hi);
}
function alert() {}
)JS";

// Filters names before they reach the injected resolver. Embedded NULs are refused too, so the
// c_str() in IsIpv4Literal sees the whole host and not just a prefix.
bool IsSafeHost(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostBytes) return false;
  // The bytes must be unsigned: as signed char, a UTF-8 byte such as 0xC3 would be negative and
  // fail the <= 0x20 test. As written, "a b" is refused for its space and non-ASCII bytes pass.
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool IsIpv4Literal(const std::string& text) {
  in_addr addr;
  return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

// Turns a caught exception into text for PacResult::message. It needs an entered context, because
// the line number is read through the current one, and falls back to a fixed text when there is no
// exception or it cannot be converted to a string.
std::string ExceptionText(v8::Isolate* isolate, const v8::TryCatch& try_catch) {
  if (try_catch.Exception().IsEmpty()) return "script failed";
  v8::String::Utf8Value text(isolate, try_catch.Exception());
  std::string out = *text ? std::string(*text, text.length()) : std::string("script failed");
  v8::Local<v8::Message> message = try_catch.Message();
  if (!message.IsEmpty()) {
    v8::Maybe<int> line = message->GetLineNumber(isolate->GetCurrentContext());
    if (line.IsJust()) out += " (line " + std::to_string(line.FromJust()) + ")";
  }
  // The cap counts the line suffix as well, so a script that throws a huge string cannot fill the
  // log.
  if (out.size() > 512) out.resize(512);
  return out;
}

}  // namespace

// State shared by the caller's sequence, the worker and the watchdog. Only the worker enters the
// isolate; the other two threads do no more than ask it to terminate, and do so with the mutex
// held.
struct PacRunner::Impl {
  struct Task {
    // Selects LoadScript or CallFind in Run, and with it the meaning of `source`.
    bool is_script = false;
    std::string source;  // The script, or the URL for a lookup.
    // Used by lookups only; an IPv6 host has already lost its brackets.
    std::string host;
    // May be empty; it is tested before each call.
    std::function<void(PacResult)> done;
  };

  explicit Impl(PacRunnerOptions o) : options(std::move(o)) {}

  PacRunnerOptions options;

  // The queue, shared with the caller's sequence.
  std::mutex mutex;
  // Signalled when a task is queued or the runner stops; the worker is its only waiter.
  std::condition_variable wake;
  std::deque<Task> tasks;
  // Set once, by the destructor, and never cleared.
  bool stopping = false;

  // The watchdog: while a run is in progress `deadline` is set; when it
  // passes the isolate is terminated. Held under `mutex` as well, so that a
  // run that ended can no longer be terminated.
  std::condition_variable watchdog_wake;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Set by the watchdog and consumed by EndRun. It tells a time-out from terminations caused by
  // the heap limit or by destruction, which look the same to V8.
  bool timed_out = false;
  v8::Isolate* isolate = nullptr;  // Set while the isolate exists.

  // Atomic because the heap callback sets it without taking the mutex. BeginRun clears it, so it
  // stays set after a run until the next one starts.
  std::atomic<bool> heap_exceeded{false};

  std::thread worker;
  std::thread watchdog;

  // Worker-thread state.
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator;
  // Given to the Node.js platform when the isolate registers. It is initialised once, reused by
  // later isolates and closed when the worker ends.
  uv_loop_t loop{};
  bool loop_initialized = false;
  v8::Global<v8::Context> context;
  // True only after a load that ended with OK; CallFind refuses to run otherwise.
  bool script_loaded = false;

  void WorkerMain();
  void WatchdogMain();
  bool CreateIsolate();
  void DisposeIsolate();
  PacResult Run(Task& task);
  PacResult LoadScript(const std::string& source);
  PacResult CallFind(const std::string& url, const std::string& host);
  void BeginRun();
  bool EndRun();  // True when the time limit ended the run.
  void FlushPlatform();

  static void DnsResolve(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void MyIpAddress(const v8::FunctionCallbackInfo<v8::Value>& info);
  static size_t NearHeapLimit(void* data, size_t current, size_t initial);
};

// Sleeps without a limit while no run is in progress, otherwise until the deadline. Waiting
// releases the mutex, so BeginRun and EndRun can change the deadline meanwhile; their notify makes
// the loop read it again.
void PacRunner::Impl::WatchdogMain() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopping) {
    if (!deadline) {
      watchdog_wake.wait(lock);
      continue;
    }
    // A copy is needed because the deadline can change during the wait. Suppose run A's deadline
    // is at 5.0 s, A ends just then and run B sets 5.1 s before this thread has the mutex back:
    // the wait reports a timeout, but 5.1 differs from 5.0, so B is left running.
    auto until = *deadline;
    if (watchdog_wake.wait_until(lock, until) == std::cv_status::timeout && deadline &&
        *deadline == until) {
      timed_out = true;
      // Clearing the deadline makes the loop go back to the unlimited wait, so one run is
      // terminated at most once from here.
      deadline.reset();
      if (isolate) isolate->TerminateExecution();
    }
  }
}

// Arms the time limit for one run. It comes before the script executes and must be paired with
// EndRun, or the watchdog could terminate the isolate outside a run.
void PacRunner::Impl::BeginRun() {
  std::lock_guard<std::mutex> lock(mutex);
  timed_out = false;
  heap_exceeded = false;
  deadline = std::chrono::steady_clock::now() +
             std::chrono::microseconds(options.time_limit.InMicroseconds());
  // Destruction began after this task was taken: end the run at once.
  if (stopping && isolate) isolate->TerminateExecution();
  watchdog_wake.notify_all();
}

// Disarms the watchdog and reports whether it ended the run. Once the deadline is cleared under
// the mutex no new time-out can fire, so the cancel that follows removes the last one.
bool PacRunner::Impl::EndRun() {
  bool ended_by_watchdog;
  {
    std::lock_guard<std::mutex> lock(mutex);
    deadline.reset();
    ended_by_watchdog = timed_out;
    timed_out = false;
    watchdog_wake.notify_all();
  }
  // A termination that landed as the script was finishing must not carry
  // over into the next run.
  isolate->CancelTerminateExecution();
  return ended_by_watchdog;
}

// V8 calls this on the worker thread in the middle of an allocation, and the return value becomes
// the new limit. With `current` at 64 MiB the result is 2112 MiB.
size_t PacRunner::Impl::NearHeapLimit(void* data, size_t current, size_t initial) {
  auto* impl = static_cast<Impl*>(data);
  // LoadScript and CallFind read the flag after the run to report "heap limit", and WorkerMain
  // reads it to drop the isolate.
  impl->heap_exceeded = true;
  impl->isolate->TerminateExecution();
  // The allocation that got here must succeed, or V8 ends the process: a
  // single string or array can be far larger than the limit. The
  // termination takes effect at the script's next check, and the isolate
  // is thrown away after, so the room is used once and briefly.
  (void)initial;
  return current + kHeapLimitRoom;
}

// Native dnsResolve for the script. It answers the literal itself, the first IPv4 address found,
// or null.
void PacRunner::Impl::DnsResolve(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* impl = static_cast<Impl*>(info.Data().As<v8::External>()->Value());
  v8::Isolate* isolate = info.GetIsolate();
  // Null is set first so that each early return, and a resolver answer without IPv4, yields null.
  // The helpers isResolvable and isInNet compare against null exactly.
  info.GetReturnValue().SetNull();
  if (info.Length() < 1 || !info[0]->IsString()) return;
  v8::String::Utf8Value host(isolate, info[0]);
  if (!*host) return;
  std::string_view text(*host, host.length());
  if (!IsSafeHost(text) || !impl->options.resolve) return;
  std::string host_text(text);
  // A literal goes back unchanged without a call to the resolver, which would block the script.
  if (IsIpv4Literal(host_text)) {
    info.GetReturnValue().Set(info[0]);
    return;
  }
  // Classic PAC scripts compare dotted quads: the first IPv4 address.
  for (const std::string& address : impl->options.resolve(host_text)) {
    if (IsIpv4Literal(address)) {
      info.GetReturnValue().Set(
          v8::String::NewFromUtf8(isolate, address.data(), v8::NewStringType::kNormal,
                                  static_cast<int>(address.size()))
              .ToLocalChecked());
      return;
    }
  }
}

void PacRunner::Impl::MyIpAddress(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* impl = static_cast<Impl*>(info.Data().As<v8::External>()->Value());
  std::string address;
  if (impl->options.my_ip_address) address = impl->options.my_ip_address();
  // The script gets a string in each case. The bound of 64 bytes leaves room for an IPv6 address
  // in text form, which is passed on unchanged.
  if (address.empty() || address.size() > 64) address = "127.0.0.1";
  info.GetReturnValue().Set(v8::String::NewFromUtf8(info.GetIsolate(), address.data(),
                                                    v8::NewStringType::kNormal,
                                                    static_cast<int>(address.size()))
                                .ToLocalChecked());
}

// Builds the isolate in the order V8 and the platform need: allocate, register, initialise, then
// install the callbacks. LoadScript disposes of the previous isolate before calling this.
bool PacRunner::Impl::CreateIsolate() {
  allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = allocator.get();
  params.constraints.ConfigureDefaultsFromHeapSize(0, options.heap_limit_bytes);
  // A script has no reason to block its thread or to compile native code.
  params.allow_atomics_wait = false;
  v8::Isolate* created = v8::Isolate::Allocate();
  if (options.platform) {
    if (!loop_initialized) {
      if (uv_loop_init(&loop) != 0) return false;
      loop_initialized = true;
    }
    // Registration comes before Initialize because V8 may ask the platform for this isolate's task
    // runner while initialising.
    options.platform->RegisterIsolate(created, &loop);
  }
  v8::Isolate::Initialize(created, params);
  created->AddNearHeapLimitCallback(&Impl::NearHeapLimit, this);
  // Refuses WebAssembly compilation in each context of the isolate; LoadScript also deletes the
  // global object's WebAssembly property.
  created->SetAllowWasmCodeGenerationCallback(
      [](v8::Local<v8::Context>, v8::Local<v8::String>) { return false; });
  // The pointer is published last and under the mutex, so the destructor and the watchdog see
  // either null or an initialised isolate.
  std::lock_guard<std::mutex> lock(mutex);
  isolate = created;
  return true;
}

// Does nothing without an isolate, so the calls from LoadScript, after a heap limit and at thread
// end may follow one another.
void PacRunner::Impl::DisposeIsolate() {
  if (!isolate) return;
  // The persistent handle belongs to the isolate and must be released while it still exists.
  context.Reset();
  script_loaded = false;
  v8::Isolate* old;
  {
    // Once the pointer is null under the mutex, no other thread can terminate an isolate that is
    // being disposed of.
    std::lock_guard<std::mutex> lock(mutex);
    old = isolate;
    isolate = nullptr;
  }
  if (options.platform) options.platform->UnregisterIsolate(old);
  old->Dispose();
  // The isolate frees its array buffers through the allocator, so the allocator must go last.
  allocator.reset();
}

// The worker sleeps on a condition variable, not in the loop, so work posted for the isolate's
// thread advances only here, between tasks. UV_RUN_NOWAIT keeps a quiet loop from blocking the
// queue.
void PacRunner::Impl::FlushPlatform() {
  if (!options.platform || !isolate) return;
  options.platform->FlushForegroundTasks(isolate);
  uv_run(&loop, UV_RUN_NOWAIT);
}

// Replaces the isolate, runs the helpers and then the script, and checks that an entry function
// exists. The old script is gone even when the new one is too large or fails, so lookups then fail
// with "no script".
PacResult PacRunner::Impl::LoadScript(const std::string& source) {
  // A new script starts from a new isolate: nothing of the old one stays.
  DisposeIsolate();
  if (source.size() > kMaxScriptBytes) return {ERR_FAILED, {}, "script too large"};
  if (!CreateIsolate()) return {ERR_FAILED, {}, "no isolate"};
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope handles(isolate);
  v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
  // Carries this Impl to the static callbacks, which read it back from info.Data().
  v8::Local<v8::External> self = v8::External::New(isolate, this);
  global->Set(isolate, "dnsResolve", v8::FunctionTemplate::New(isolate, &Impl::DnsResolve, self));
  global->Set(isolate, "myIpAddress", v8::FunctionTemplate::New(isolate, &Impl::MyIpAddress, self));
  v8::Local<v8::Context> ctx = v8::Context::New(isolate, nullptr, global);
  context.Reset(isolate, ctx);
  v8::Context::Scope context_scope(ctx);
  (void)ctx->Global()->Delete(ctx, v8::String::NewFromUtf8Literal(isolate, "WebAssembly"));

  PacResult result;
  // The clock starts after the context is built, so the limit covers the helpers and the script's
  // top level but not the setup.
  BeginRun();
  {
    v8::TryCatch try_catch(isolate);
    for (std::string_view text : {kPacHelpers, std::string_view(source)}) {
      v8::Local<v8::String> code;
      v8::Local<v8::Script> script;
      if (!v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                                   static_cast<int>(text.size()))
               .ToLocal(&code) ||
          !v8::Script::Compile(ctx, code).ToLocal(&script) || script->Run(ctx).IsEmpty()) {
        result = {ERR_FAILED, {}, ExceptionText(isolate, try_catch)};
        break;
      }
    }
    if (result.error == OK) {
      v8::Local<v8::Value> find;
      // This reads a property of the global object. A function declaration or a var creates one,
      // while a top-level const or let does not, so a script that defines FindProxyForURL that way
      // is refused here.
      if (!ctx->Global()
               ->Get(ctx, v8::String::NewFromUtf8Literal(isolate, "FindProxyForURL"))
               .ToLocal(&find) ||
          !find->IsFunction()) {
        result = {ERR_FAILED, {}, "FindProxyForURL is not a function"};
      }
    }
  }
  // Later checks win: a terminated script first yields a generic failure, which the time limit
  // replaces, and the heap limit replaces both.
  bool timed_out_now = EndRun();
  if (timed_out_now) result = {ERR_TIMED_OUT, {}, "time limit"};
  if (heap_exceeded) result = {ERR_FAILED, {}, "heap limit"};
  script_loaded = result.error == OK;
  return result;
}

// Calls the script's function in the context kept from the load, so globals the script changes
// persist to the next lookup. A throw or a time-out leaves the script loaded; only the heap limit
// drops it.
PacResult PacRunner::Impl::CallFind(const std::string& url, const std::string& host) {
  if (url.empty()) return {ERR_FAILED, {}, "invalid URL"};
  if (!script_loaded || !isolate) return {ERR_FAILED, {}, "no script"};
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope handles(isolate);
  v8::Local<v8::Context> ctx = context.Get(isolate);
  v8::Context::Scope context_scope(ctx);
  // Starts as a failure, so the branches below only fill in the message and success replaces the
  // whole result.
  PacResult result{ERR_FAILED, {}, {}};
  BeginRun();
  {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> find;
    v8::Local<v8::Value> answer;
    v8::Local<v8::Value> args[2] = {
        v8::String::NewFromUtf8(isolate, url.data(), v8::NewStringType::kNormal,
                                static_cast<int>(url.size()))
            .ToLocalChecked(),
        v8::String::NewFromUtf8(isolate, host.data(), v8::NewStringType::kNormal,
                                static_cast<int>(host.size()))
            .ToLocalChecked()};
    // Looked up again on each call, because the script can reassign or delete the global while it
    // runs.
    if (!ctx->Global()
             ->Get(ctx, v8::String::NewFromUtf8Literal(isolate, "FindProxyForURL"))
             .ToLocal(&find) ||
        !find->IsFunction()) {
      result.message = "FindProxyForURL is not a function";
    } else if (!find.As<v8::Function>()->Call(ctx, ctx->Global(), 2, args).ToLocal(&answer)) {
      result.message = ExceptionText(isolate, try_catch);
    } else if (!answer->IsString()) {
      result.message = "FindProxyForURL did not answer a string";
    } else {
      v8::Local<v8::String> text = answer.As<v8::String>();
      std::string value;
      // Only the head of an oversized answer is read.
      int length = std::min(text->Utf8Length(isolate), static_cast<int>(kMaxAnswerBytes));
      value.resize(static_cast<size_t>(length));
      text->WriteUtf8(isolate, value.data(), length, nullptr, v8::String::NO_NULL_TERMINATION);
      if (std::optional<ProxyList> list = ParsePacResult(value)) {
        result = {OK, std::move(*list), {}};
      } else {
        result.message = "FindProxyForURL answered no usable entry";
      }
    }
  }
  // A termination by the destructor does not count as a time-out here; WorkerMain turns that
  // result into ERR_ABORTED.
  if (EndRun()) result = {ERR_TIMED_OUT, {}, "time limit"};
  if (heap_exceeded) {
    result = {ERR_FAILED, {}, "heap limit"};
  }
  return result;
}

PacResult PacRunner::Impl::Run(Task& task) {
  if (task.is_script) return LoadScript(task.source);
  PacResult result = CallFind(task.source, task.host);
  return result;
}

// Takes tasks one at a time in queue order until the runner stops, then tears down V8 and the loop
// on the thread that used them.
void PacRunner::Impl::WorkerMain() {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return stopping || !tasks.empty(); });
      // Leaves the remaining tasks in the queue; the destructor answers them after the join.
      if (stopping) break;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    PacResult result = Run(task);
    // The heap limit leaves an isolate that may hold anything: drop it.
    if (heap_exceeded) DisposeIsolate();
    FlushPlatform();
    bool aborted;
    {
      std::lock_guard<std::mutex> lock(mutex);
      aborted = stopping;
    }
    // Once destruction has begun even a finished result is reported as aborted. This completion
    // still runs on the worker thread, unlike those of the queued tasks.
    if (aborted) result = {ERR_ABORTED, {}, "runner destroyed"};
    // Called without the mutex: a slow completion delays later tasks but does not block a caller
    // that is queueing one.
    if (task.done) task.done(std::move(result));
  }
  DisposeIsolate();
  if (loop_initialized) {
    // uv_loop_close refuses a loop that still has handles, so leftover ones are closed first. The
    // check matters because libuv aborts when a handle is closed twice.
    uv_walk(
        &loop,
        [](uv_handle_t* handle, void*) {
          if (!uv_is_closing(handle)) uv_close(handle, nullptr);
        },
        nullptr);
    // Close callbacks run inside the loop, so it is turned until nothing is left.
    while (uv_run(&loop, UV_RUN_NOWAIT) != 0) {
    }
    uv_loop_close(&loop);
    loop_initialized = false;
  }
}

// The threads hold a plain pointer to the Impl, which stays valid because the destructor joins
// both before impl_ is released.
PacRunner::PacRunner(PacRunnerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->worker = std::thread([impl = impl_.get()] { impl->WorkerMain(); });
  impl_->watchdog = std::thread([impl = impl_.get()] { impl->WatchdogMain(); });
}

PacRunner::~PacRunner() {
  std::deque<Impl::Task> left;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    // The deadline is set only during a run. If the worker has taken a task but not reached
    // BeginRun, BeginRun sees `stopping` and terminates the run itself.
    if (impl_->isolate && impl_->deadline) impl_->isolate->TerminateExecution();
    impl_->wake.notify_all();
    impl_->watchdog_wake.notify_all();
  }
  impl_->worker.join();
  impl_->watchdog.join();
  // Both threads have ended, so the queue can be read without the mutex.
  left.swap(impl_->tasks);
  for (Impl::Task& task : left) {
    if (task.done) task.done({ERR_ABORTED, {}, "runner destroyed"});
  }
}

// Only queues the work; a failure, including an oversized script, arrives through `done`.
void PacRunner::SetScript(std::string source, std::function<void(PacResult)> done) {
  Impl::Task task;
  task.is_script = true;
  task.source = std::move(source);
  task.done = std::move(done);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->tasks.push_back(std::move(task));
  impl_->wake.notify_all();
}

void PacRunner::FindProxy(const base::Url& url, std::function<void(PacResult)> done) {
  Impl::Task task;
  // The URL is reduced on the caller's thread, so the full one never enters the queue.
  task.source = SanitizeUrlForPac(url);
  std::string host = url.host();
  // URL hosts write IPv6 in brackets; the script gets "::1" for "[::1]". The size test keeps a
  // lone bracket away from the substr.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  task.host = std::move(host);
  task.done = std::move(done);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->tasks.push_back(std::move(task));
  impl_->wake.notify_all();
}

}  // namespace platform::net::policy
