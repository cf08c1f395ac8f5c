// The world bridge's cost, on two contexts of one isolate set up as a
// renderer's: a function published from one world called 100,000 times
// from the other against a function of the caller's own world, and an
// object of 1,000 keys passed across against a structured clone of it.
//
//   world_bridge   prints one JSON line:
//   {"callRatio":..,"proxiedCallNs":..,"directCallNs":..,"objectRatio":..,"bridgeObjectUs":..,"cloneObjectUs":..}
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/bindings/clone_serializer.h"
#include "platform/base/command_line.h"
#include "platform/content/names.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/ipc/cloneable_message.h"
#include "renderer/world_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opens no handle scope of its own, so the returned value lives in the caller's. A script that
// fails to compile or throws ends the process through ToLocalChecked.
v8::Local<v8::Value> Eval(v8::Isolate* isolate, v8::Local<v8::Context> context, std::string_view source) {
  v8::Context::Scope scope(context);
  platform::content::ScriptEntryScope entry(isolate);
  v8::Local<v8::String> text =
      v8::String::NewFromUtf8(isolate, source.data(), v8::NewStringType::kNormal,
                              static_cast<int>(source.size()))
          .ToLocalChecked();
  return v8::Script::Compile(context, text).ToLocalChecked()->Run(context).ToLocalChecked();
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  platform::base::CommandLine::Init(argc, argv);
  // Set before the isolate is built, so that code asking for the process type during the set-up
  // finds a renderer.
  platform::base::CommandLine::ForCurrentProcess()->AppendSwitchASCII(
      platform::content::kProcessTypeSwitch, platform::content::kRendererProcess);
  platform::content::RendererIsolate renderer;
  v8::Isolate* isolate = renderer.isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> preload = v8::Context::New(isolate);
  v8::Local<v8::Context> main = v8::Context::New(isolate);

  // Calls: the same body behind the bridge and in the caller's own world.
  constexpr int kCalls = 100000;
  {
    v8::Local<v8::Value> fn = Eval(isolate, preload, "(function add(a, b) { return a + b; })");
    // The cache lasts for this block only; the bridged function stays reachable afterwards as a
    // global of `main`.
    brivanel::WorldBridgeObjectCache cache(isolate);
    v8::Local<v8::Value> proxied =
        brivanel::BridgeValueToContext(preload, main, fn, preload->Global(), &cache, false, 0,
                                       brivanel::BridgeErrorSide::kSource)
            .ToLocalChecked();
    v8::Context::Scope main_scope(main);
    main->Global()->Set(main, v8::String::NewFromUtf8Literal(isolate, "proxied"), proxied).Check();
  }
  Eval(isolate, main, "globalThis.direct = function add(a, b) { return a + b; }; 0");
  const std::string loop = "(f) => { let s = 0; for (let i = 0; i < " + std::to_string(kCalls) +
                           "; ++i) s = f(s, 1); return s; }";
  // Both functions run the full loop once before any timing. The call site inside `run` has then
  // seen both of them, so neither timed run is the first to meet its function.
  Eval(isolate, main, "globalThis.run = " + loop + "; run(direct); run(proxied); 0");
  Clock::time_point start = Clock::now();
  // The time includes compiling this short script, spread over 100,000 calls.
  Eval(isolate, main, "run(proxied)");
  const double proxied_s = Seconds(start);
  start = Clock::now();
  Eval(isolate, main, "run(direct)");
  const double direct_s = Seconds(start);

  // A 1,000-key object: through the bridge, and as a structured clone.
  constexpr int kRounds = 200;
  // The object has 1,000 keys with a small object under each, so 1,001 objects cross in a round.
  // The closing `o` makes it the script's result.
  v8::Local<v8::Value> object = Eval(
      isolate, preload,
      "const o = {}; for (let i = 0; i < 1000; ++i) o['key' + i] = { n: i, s: 'v' + i }; o");
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    // Frees the round's handles; without it the handles of 200 rounds would pile up in the outer
    // scope.
    v8::HandleScope round(isolate);
    // A new cache per round, so no round can be answered from what an earlier one recorded.
    brivanel::WorldBridgeObjectCache cache(isolate);
    brivanel::BridgeValueToContext(preload, main, object, preload->Global(), &cache, false, 0,
                                   brivanel::BridgeErrorSide::kSource)
        .ToLocalChecked();
  }
  const double bridge_s = Seconds(start);
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    v8::HandleScope round(isolate);
    platform::ipc::CloneableMessage message;
    {
      // The value is written in the world that made it. This scope closes before `main` is
      // entered, so the clone is created in `main`, as the bridged object is.
      v8::Context::Scope preload_scope(preload);
      if (!brivanel::SerializeValue(isolate, object, &message)) return 1;
    }
    v8::Context::Scope main_scope(main);
    brivanel::DeserializeValue(isolate, message).ToLocalChecked();
  }
  const double clone_s = Seconds(start);

  // Totals become per-unit costs: 0.01 s for 100,000 calls is 100 ns a call, and 0.1 s for 200
  // rounds is 500 us an object.
  std::printf(
      "{\"callRatio\":%.2f,\"proxiedCallNs\":%.1f,\"directCallNs\":%.1f,\"objectRatio\":%.2f,"
      "\"bridgeObjectUs\":%.1f,\"cloneObjectUs\":%.1f}\n",
      proxied_s / direct_s, proxied_s * 1e9 / kCalls, direct_s * 1e9 / kCalls, bridge_s / clone_s,
      bridge_s * 1e6 / kRounds, clone_s * 1e6 / kRounds);
  return 0;
}
