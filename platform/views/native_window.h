// The toolkit's window object under a widget's contents: named properties
// and pre-target event handlers, which see each event before the views do,
// in order of installation. A handler may destroy the window's widget (and
// so this window); dispatch then stops.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/weak_ptr.h"
#include "platform/ui/input_event.h"

namespace platform::views {

class EventHandler {
 public:
  virtual void OnMouseEvent(ui::MouseEvent* event) {}
  virtual void OnKeyEvent(ui::KeyboardEvent* event) {}

 protected:
  virtual ~EventHandler() = default;
};

class NativeWindow {
 public:
  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }

  // Properties: null removes one.
  void SetProperty(std::string_view name, void* value);
  void* GetProperty(std::string_view name) const;

  // The drop shadow's elevation; 0 is no shadow.
  void SetShadowElevation(int elevation) { shadow_elevation_ = elevation; }
  int shadow_elevation() const { return shadow_elevation_; }

  void AddPreTargetHandler(EventHandler* handler);
  void RemovePreTargetHandler(EventHandler* handler);
  bool HasPreTargetHandler(const EventHandler* handler) const;

  // Runs the pre-target handlers; false when the window went away meanwhile.
  bool DispatchMouseEvent(ui::MouseEvent* event);
  bool DispatchKeyEvent(ui::KeyboardEvent* event);

  base::WeakPtr<NativeWindow> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  template <typename Call>
  bool Dispatch(Call call);

  std::string name_;
  int shadow_elevation_ = 0;
  std::map<std::string, void*, std::less<>> properties_;
  std::vector<EventHandler*> pre_target_handlers_;
  base::WeakPtrFactory<NativeWindow> weak_factory_{this};
};

// The compositor's state: nothing is drawn, the background-throttling
// setting is what the runtime changes.
class Compositor {
 public:
  void SetBackgroundThrottling(bool allowed) { background_throttling_ = allowed; }
  bool background_throttling() const { return background_throttling_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }

 private:
  bool background_throttling_ = true;
  bool visible_ = false;
};

}  // namespace platform::views
