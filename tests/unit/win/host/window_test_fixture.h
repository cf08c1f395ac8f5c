// A views host window on the shim, made from options built here, with a
// recorder that writes each notification as a line and can refuse the
// refusable ones or run a hook on any of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "browser/ui/host_window.h"
#include "browser/ui/host_window_observer.h"
#include "browser/ui/host_window_views.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/run_loop.h"
#include "platform/binding/converter.h"
#include "platform/ui/screen.h"
#include "platform/win/shim.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel::test {

// Each notification becomes one string in events, so a test can compare a whole sequence, order
// included, with a single list. The fixture has one recorder for every window it makes, and the
// lines don't say which window they came from.
class Recorder : public HostWindowObserver {
 public:
  std::vector<std::string> events;
  // The three prevent flags are read at each call, so a test can flip one between two steps. A
  // refused notification is still recorded.
  bool prevent_resize = false;
  bool prevent_move = false;
  bool prevent_context_menu = false;
  // Size and position notices left out (state tests).
  bool ignore_geometry = false;
  // Runs after an event is recorded (it may destroy the window).
  std::function<void(const std::string&)> hook;
  // Sees every window message.
  std::function<void(platform::win::UINT)> on_message;

  void Clear() { events.clear(); }

  void OnWindowEndSession() override { Add("end-session"); }
  void OnWindowShow() override { Add("show"); }
  void OnWindowMaximize() override { Add("maximize"); }
  void OnWindowUnmaximize() override { Add("unmaximize"); }
  void OnWindowMinimize() override { Add("minimize"); }
  void OnWindowRestore() override { Add("restore"); }
  void OnWindowEnterFullScreen() override { Add("enter-full-screen"); }
  void OnWindowResize() override {
    if (!ignore_geometry) Add("resize");
  }
  void OnWindowMove() override {
    if (!ignore_geometry) Add("move");
  }
  void OnWindowResized() override { Add("resized"); }
  void OnWindowMoved() override { Add("moved"); }
  void OnWindowWillResize(const platform::ui::Rect& bounds, ResizeEdge edge,
                          bool* prevent) override {
    *prevent = prevent_resize;
    // The edge is written as the integer value of the enum, so renumbering ResizeEdge changes the
    // expected strings.
    Add("will-resize " + std::to_string(static_cast<int>(edge)) + " " + bounds.ToString());
  }
  void OnWindowWillMove(const platform::ui::Rect& bounds, bool* prevent) override {
    *prevent = prevent_move;
    Add("will-move " + bounds.ToString());
  }
  void OnWindowSystemContextMenu(int32_t x, int32_t y, bool* prevent) override {
    *prevent = prevent_context_menu;
    Add("context-menu " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnExecuteAppCommand(const std::string& name) override { Add("app-command " + name); }
  void OnWindowMessage(platform::win::UINT message, platform::win::WPARAM,
                       platform::win::LPARAM) override {
    // Messages go only to the callback and never into events, so message traffic can't disturb a
    // comparison of notifications.
    if (on_message) on_message(message);
  }

 private:
  void Add(std::string event) {
    // The line is stored before the hook runs, and the hook gets the local string rather than the
    // stored element. A hook may therefore clear events or cause more of them and its argument
    // stays valid. Nothing of the recorder is touched after the hook returns.
    events.push_back(event);
    if (hook) hook(event);
  }
};

using OptionValue = std::variant<bool, double, std::string>;

class WindowTest : public ScriptTest {
 protected:
  // The shim's state is global to the process, so it is reset before a test makes its first
  // window. The screen is registered by address and must stay registered no longer than this
  // fixture lives.
  WindowTest() {
    platform::win::ResetForTesting();
    platform::ui::Screen::SetScreenInstance(&screen_);
  }
  ~WindowTest() override {
    // The windows go first, while the shim, the screen and the recorder still exist. The loop then
    // runs what is still queued, and only after that are the shim reset and the screen pointer
    // cleared. Members of a derived fixture are already destroyed when this body starts.
    windows_.clear();
    RunUntilIdle();
    platform::win::ResetForTesting();
    platform::ui::Screen::SetScreenInstance(nullptr);
  }

  // Each entry becomes a script value of the type its variant holds, and a key given twice keeps
  // the later value.
  ScriptDictionary Options(const std::vector<std::pair<std::string_view, OptionValue>>& entries) {
    v8::Local<v8::Object> object = v8::Object::New(isolate());
    for (const auto& [key, value] : entries) {
      v8::Local<v8::Value> v8_value;
      if (const bool* b = std::get_if<bool>(&value))
        v8_value = v8::Boolean::New(isolate(), *b);
      else if (const double* d = std::get_if<double>(&value))
        v8_value = v8::Number::New(isolate(), *d);
      else
        v8_value = platform::binding::StringToV8(isolate(), std::get<std::string>(value));
      // FromJust ends the process if Set threw; the expectation itself only sees a plain true or
      // false.
      EXPECT_TRUE(
          object->Set(context(), platform::binding::StringToV8(isolate(), key), v8_value).FromJust());
    }
    return ScriptDictionary(isolate(), object);
  }

  // A window made as its script object makes one: created, observed, then
  // the remaining options applied.
  HostWindowViews* Make(const std::vector<std::pair<std::string_view, OptionValue>>& entries = {}) {
    // Both Create and InitFromOptions read this one dictionary. The observer is added between
    // them, so a hook or message callback set before Make also sees what the initial options
    // cause; the recorded lines are then cleared and the test starts with an empty list. The
    // returned pointer is borrowed: windows_ owns the window until Destroy or the end of the test.
    const ScriptDictionary options = Options(entries);
    windows_.push_back(HostWindow::Create(options, nullptr));
    auto* window = static_cast<HostWindowViews*>(windows_.back().get());
    window->AddObserver(&recorder_);
    window->InitFromOptions(options);
    recorder_.Clear();
    return window;
  }
  // Matches by address; a pointer that windows_ doesn't hold removes nothing.
  void Destroy(HostWindow* window) {
    std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
  }

  platform::ui::Screen screen_;
  Recorder recorder_;
  std::vector<std::unique_ptr<HostWindow>> windows_;
};

}  // namespace brivanel::test
