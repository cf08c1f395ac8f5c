// The script object around one view of the toolkit: it keeps the list of
// the child views added through it (holding their script objects alive),
// emits an event when its bounds change, and lays its children out with
// the toolkit's flex layout configured from an options object, or with a
// layout function written in script. Views that show other things (pages,
// images) derive from it. UI thread only.
#pragma once

#include <vector>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/callback.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"
#include "platform/ui/geometry.h"
#include "platform/views/layout_manager.h"
#include "platform/views/view.h"

namespace brivanel {

// A layout manager whose layout is computed by a script function. The
// function may do anything, replace this very manager or take the host's
// children away included: the pass keeps what it runs alive, and the
// toolkit applies only the entries that still name children of the host.
class ScriptLayoutManager : public platform::views::LayoutManager {
 public:
  using LayoutCallback = platform::base::RepeatingCallback<platform::views::ProposedLayout(
      const platform::views::SizeBounds&)>;

  explicit ScriptLayoutManager(LayoutCallback callback) : callback_(std::move(callback)) {}
  ~ScriptLayoutManager() override;

  platform::views::ProposedLayout CalculateProposedLayout(
      const platform::views::SizeBounds& bounds) const override;

 private:
  LayoutCallback callback_;
};

// The layout callback of a script function: it calls the function with the
// available size and converts its answer. A function that throws, or
// answers anything but an object with a size, gives the empty layout; an
// answer whose child list is not all well-formed entries gives its size
// and no child layouts.
ScriptLayoutManager::LayoutCallback V8ToLayoutCallback(v8::Isolate* isolate,
                                                       v8::Local<v8::Function> function);

class View : public ScriptObjectBase,
             public EventSourceMixin<View>,
             public platform::views::ViewObserver {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  // The constructor function in the current context; its template is made
  // once.
  static v8::Local<v8::Function> GetConstructor(v8::Isolate* isolate);
  // A new view around a new, empty toolkit view, as `new View()` in the
  // current context makes it; both empty when construction failed.
  struct Created {
    v8::Local<v8::Object> wrapper;
    View* view = nullptr;
  };
  static Created Create(v8::Isolate* isolate);

  // Binds the members, in their order, on a prototype template.
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);

  // The toolkit view; null once it is being deleted.
  platform::views::View* view() const { return view_; }

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }
  void InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) override;

  // Script members.
  void AddChildView(View* child, ScriptArguments* args);
  void RemoveChildView(View* child);
  v8::Local<v8::Value> GetChildren(v8::Isolate* isolate);
  void SetBounds(FiniteRect bounds);
  platform::ui::Rect GetBounds() const;
  void SetBackgroundColor(ScriptArguments* args);
  void SetLayout(v8::Isolate* isolate, v8::Local<v8::Object> options);
  void SetVisible(bool visible);

 protected:
  // Wraps an existing toolkit view, which it marks as owned by its client
  // so that no parent view deletes it.
  explicit View(platform::views::View* view);
  ~View() override;

  // Off for a subclass whose toolkit view belongs to someone else.
  void set_delete_view(bool delete_view) { delete_view_ = delete_view; }

 private:
  struct ChildEntry {
    platform::views::View* view = nullptr;
    PersistentObjectRef object;
  };

  // Lets go of every script handle while the isolate still exists: the
  // toolkit view (with a script layout function) goes now, not after the
  // isolate is disposed.
  class DisposeGuard : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit DisposeGuard(View* owner) : owner_(owner) {}
    void OnBeforeDispose(v8::Isolate*) override { owner_->ReleaseView(); }
    void OnDisposed() override {}

   private:
    View* const owner_;
  };

  static void New(ScriptArguments* args);
  void ReleaseView();
  void EmitBoundsChanged();

  // ViewObserver.
  void OnViewBoundsChanged(platform::views::View* observed) override;
  void OnChildViewRemoved(platform::views::View* observed, platform::views::View* child) override;
  void OnViewIsDeleting(platform::views::View* observed) override;

  std::vector<ChildEntry> children_;
  bool delete_view_ = true;
  platform::views::View* view_ = nullptr;
  DisposeGuard dispose_guard_{this};
  platform::binding::PerIsolateData* isolate_data_ = nullptr;
};

void RegisterViewModule();

}  // namespace brivanel
