// WM_MOUSEMOVE through a widget's window tree host (one PreHandleMSG
// observer that passes, then the toolkit's dispatch) against SendMessageW
// to a bare shim window; the last run reports the ratio of the two. The
// second benchmark takes the path every host window's message takes: its
// tree host, the host window's pre-handler with one window observer, then
// the toolkit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "browser/ui/host_window.h"
#include "browser/ui/host_window_observer.h"
#include "common/bindings/script_dictionary.h"
#include "platform/views/desktop_native_widget.h"
#include "platform/views/widget.h"
#include "platform/win/shim.h"

namespace {

using namespace platform;
using namespace platform::win;

class PassingObserver : public views::WindowMessageObserver {
 public:
  bool PreHandleMessage(UINT message, WPARAM, LPARAM, LRESULT*) override {
    seen += message == WM_MOUSEMOVE;
    return false;
  }
  int64_t seen = 0;
};

LRESULT BareProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return message == WM_MOUSEMOVE ? 0 : DefWindowProcW(hwnd, message, w, l);
}

HWND MakeBareWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BareProc;
  wc.lpszClassName = u"BareBenchWindow";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"BareBenchWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                         nullptr, nullptr, nullptr, nullptr);
}

// Nanoseconds per message, over `count` messages.
template <typename Send>
double TimePerMessage(int count, Send send) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    send(i);
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
             .count() /
         count;
}

// Mouse moves to `hwnd` for the benchmark's loop, then the ratio in one run:
// `hwnd` and a bare shim window timed back to back.
void SendMouseMovesAgainstBare(benchmark::State& state, HWND hwnd, const char* counter) {
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(i++ & 511, 7)));
  }
  const HWND bare = MakeBareWindow();
  constexpr int kCount = 200000;
  const double bare_ns = TimePerMessage(
      kCount, [&](int n) { SendMessageW(bare, WM_MOUSEMOVE, 0, MAKELPARAM(n & 511, 7)); });
  const double host_ns = TimePerMessage(
      kCount, [&](int n) { SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(n & 511, 7)); });
  state.counters["bare_ns"] = bare_ns;
  state.counters[counter] = host_ns;
  state.counters["ratio"] = host_ns / bare_ns;
}

void BM_MouseMoveThroughTreeHost(benchmark::State& state) {
  ResetForTesting();
  auto widget = std::make_unique<views::Widget>();
  views::Widget::InitParams params;
  params.bounds = ui::Rect(0, 0, 800, 600);
  auto native = std::make_unique<views::DesktopNativeWidget>();
  views::DesktopNativeWidget* desktop = native.get();
  params.native_widget = std::move(native);
  widget->Init(std::move(params));
  PassingObserver observer;
  desktop->tree_host()->AddMessageObserver(&observer);
  const HWND hwnd = desktop->hwnd();
  SendMouseMovesAgainstBare(state, hwnd, "tree_host_ns");
  benchmark::DoNotOptimize(observer.seen);
  widget.reset();
  ResetForTesting();
}
BENCHMARK(BM_MouseMoveThroughTreeHost);

class CountingWindowObserver : public brivanel::HostWindowObserver {
 public:
  void OnWindowMessage(UINT message, WPARAM, LPARAM) override { seen += message == WM_MOUSEMOVE; }
  int64_t seen = 0;
};

void BM_MouseMoveThroughHostWindow(benchmark::State& state) {
  ResetForTesting();
  std::unique_ptr<brivanel::HostWindow> window =
      brivanel::HostWindow::Create(brivanel::ScriptDictionary(), nullptr);
  CountingWindowObserver observer;
  window->AddObserver(&observer);
  const HWND hwnd = window->GetAcceleratedWidget();
  SendMouseMovesAgainstBare(state, hwnd, "host_window_ns");
  benchmark::DoNotOptimize(observer.seen);
  window.reset();
  ResetForTesting();
}
BENCHMARK(BM_MouseMoveThroughHostWindow);

}  // namespace
