// The cost of one message to a bare shim window: the base line for the
// toolkit's own message path.
#include <benchmark/benchmark.h>

#include "platform/win/shim.h"

namespace {

using namespace platform::win;

LRESULT BareProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return message == WM_MOUSEMOVE ? 0 : DefWindowProcW(hwnd, message, w, l);
}

void BM_SendMessageToBareWindow(benchmark::State& state) {
  ResetForTesting();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BareProc;
  wc.lpszClassName = u"BenchWindow";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, u"BenchWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                              nullptr, nullptr, nullptr, nullptr);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(i++ & 511, 7)));
  }
  ResetForTesting();
}
BENCHMARK(BM_SendMessageToBareWindow);

}  // namespace
