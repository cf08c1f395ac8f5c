/*
 * Turns script calls on a view into calls on one toolkit view, and turns the toolkit's notices
 * back into changes of the child list and a script event. view_ is the shared state: it goes null
 * when ReleaseView lets go or the toolkit deletes the view, and the members that need it then do
 * nothing or give an empty value. SetLayout installs either a flex layout or a
 * ScriptLayoutManager, whose callback ends in RunScriptLayout whenever the toolkit asks it for a
 * layout. Script can run in the middle of these paths, through layout functions and getters, so
 * state held across them has to be kept alive or looked at again.
 */
#include "browser/api/view/view.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include <v8.h>

#include "browser/api/view/view_names.h"
#include "common/bindings/call_script.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/names.h"
#include "common/bindings/script_class.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

namespace views = platform::views;
using platform::binding::ConvertFromV8;

// The key of the constructor template in the per-isolate cache.
const platform::binding::WrapperInfo kConstructorTemplateKey{"ViewConstructor"};

// What the layout function is given for a dimension without a bound.
constexpr double kUnboundedDimension = std::numeric_limits<double>::infinity();

// Gives no value for anything but a string, so numbers and objects are not turned into text. Only
// the ASCII letters A to Z are folded, independent of locale: "Row-É" becomes "row-É".
std::optional<std::string> LowerCaseText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  std::string text;
  if (value.IsEmpty() || !value->IsString() || !ConvertFromV8(isolate, value, &text))
    return std::nullopt;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool V8ToLayoutOrientation(v8::Isolate* isolate, v8::Local<v8::Value> value,
                           views::LayoutOrientation* out) {
  // An optional without a value equals no text, so a value that is not a string falls through to
  // the final return and leaves *out untouched.
  std::optional<std::string> text = LowerCaseText(isolate, value);
  if (text == kHorizontalText)
    *out = views::LayoutOrientation::kHorizontal;
  else if (text == kVerticalText)
    *out = views::LayoutOrientation::kVertical;
  else
    return false;
  return true;
}

bool V8ToLayoutAlignment(v8::Isolate* isolate, v8::Local<v8::Value> value,
                         views::LayoutAlignment* out) {
  std::optional<std::string> text = LowerCaseText(isolate, value);
  // This check must come before the loop, which dereferences the optional.
  if (!text) return false;
  const std::pair<std::string_view, views::LayoutAlignment> table[] = {
      {kStartText, views::LayoutAlignment::kStart},
      {kCenterText, views::LayoutAlignment::kCenter},
      {kEndText, views::LayoutAlignment::kEnd},
      {kStretchText, views::LayoutAlignment::kStretch},
      {kBaselineText, views::LayoutAlignment::kBaseline},
  };
  // The script's text is already in lower case and the comparison is exact, so a name in the table
  // can match only if it is written in lower case itself.
  for (const auto& [name, alignment] : table) {
    if (*text == name) {
      *out = alignment;
      return true;
    }
  }
  return false;
}

bool V8ToAllocationOrder(v8::Isolate* isolate, v8::Local<v8::Value> value,
                         views::FlexAllocationOrder* out) {
  std::optional<std::string> text = LowerCaseText(isolate, value);
  if (text == kNormalOrderText)
    *out = views::FlexAllocationOrder::kNormal;
  else if (text == kReverseOrderText)
    *out = views::FlexAllocationOrder::kReverse;
  else
    return false;
  return true;
}

// One entry of a layout function's child list. Every member present must
// convert: an entry that names no live view, or has bounds that are no
// rectangle, spoils the list.
bool V8ToChildLayout(v8::Isolate* isolate, v8::Local<v8::Value> value, views::ChildLayout* out) {
  ScriptDictionary entry;
  // The entry is filled in member by member, so after a false return *out may be half written; the
  // caller drops it together with the whole list.
  if (!ScriptValueToDictionary(isolate, value, &entry)) return false;
  v8::Local<v8::Value> view_value;
  if (!entry.Get(kChildViewKey, &view_value)) return false;
  View* view = UnwrapNativeObject<View>(isolate, view_value);
  // Two things can be missing: the value may wrap no View at all, or its View may have outlived
  // its toolkit view.
  if (!view || !view->view()) return false;
  out->child_view = view->view();
  v8::Local<v8::Value> bounds;
  if (entry.Get(kBoundsKey, &bounds) && !V8ToRectF(isolate, bounds, &out->bounds)) return false;
  v8::Local<v8::Value> visible;
  // Visibility is more lenient than bounds: a value that is not a boolean is passed over, keeps
  // the default of out->visible and does not fail the entry.
  if (entry.Get(kChildVisibleKey, &visible) && visible->IsBoolean())
    out->visible = visible->IsTrue();
  return true;
}

// Runs one layout pass in script and returns as much of the answer as could be read. The early
// returns before host_size is set give the empty layout; the later ones give the size alone.
views::ProposedLayout RunScriptLayout(v8::Isolate* isolate, const SharedScriptFunction& function,
                                      const views::SizeBounds& bounds) {
  views::ProposedLayout layout;
  // The toolkit can ask for a layout with no script on the stack, so the lock, the handle scope
  // and the context are all set up here. The lock comes first because handles may only be made
  // while the isolate is held.
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  if (!function.IsAlive()) return layout;
  v8::Local<v8::Function> handle = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  if (!handle->GetCreationContext().ToLocal(&context)) return layout;
  v8::Context::Scope context_scope(context);
  // Microtasks the function queues, such as promise reactions, run no earlier than the end of this
  // scope, when the answer has already been read; they cannot change the layout being returned.
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks);

  // A missing bound reaches script as Infinity rather than as zero or undefined, so arithmetic
  // such as Math.min still works: a width bound of 300 with no height bound is passed as 300 and
  // Infinity.
  auto dimension = [](const std::optional<int32_t>& bound) {
    return bound ? static_cast<double>(*bound) : kUnboundedDimension;
  };
  v8::Local<v8::Value> argument = ScriptObjectBuilder(isolate)
                                      .Set(kWidthKey, dimension(bounds.width))
                                      .Set(kHeightKey, dimension(bounds.height))
                                      .Build();
  if (argument.IsEmpty()) return layout;
  v8::Local<v8::Value> answer = CallFunction(isolate, handle, {argument});
  if (answer.IsEmpty()) return layout;

  // Reading the answer may run script too (getters): what it throws is
  // reported like the function's own exceptions.
  v8::TryCatch try_catch(isolate);
  // A TryCatch normally swallows what it catches; verbose makes V8 pass the exception on to the
  // message listeners as well.
  try_catch.SetVerbose(true);
  ScriptDictionary dict;
  platform::ui::Size size;
  if (!ScriptValueToDictionary(isolate, answer, &dict) || !dict.Get(kSizeKey, &size))
    return layout;
  // Set before the child list is read, so that a missing or malformed list still leaves the host
  // its size.
  layout.host_size = size;
  v8::Local<v8::Array> list;
  if (!dict.Get(kChildLayoutsKey, &list)) return layout;
  // Entries are gathered aside and moved into the layout only when all have converted. If the
  // third of four is malformed, the result has no child layouts, not the first two.
  std::vector<views::ChildLayout> children;
  // The length is read again on each pass because a getter on an element may shorten or extend the
  // array.
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> element;
    views::ChildLayout child;
    if (!list->Get(context, i).ToLocal(&element) || !V8ToChildLayout(isolate, element, &child))
      return layout;
    children.push_back(child);
  }
  layout.child_layouts = std::move(children);
  return layout;
}

// The toolkit view of a new script view: empty, laid out by nobody until
// the script sets a layout.
class PlainView : public views::View {};

}  // namespace

// ---- Script layout ----------------------------------------------------------------

ScriptLayoutManager::~ScriptLayoutManager() = default;

views::ProposedLayout ScriptLayoutManager::CalculateProposedLayout(
    const views::SizeBounds& bounds) const {
  // The function may replace this manager, which deletes it: a copy of the
  // callback keeps the function alive, and nothing of this object is used
  // once it runs.
  LayoutCallback callback = callback_;
  return callback.Run(bounds);
}

// The isolate is bound as a plain pointer, so the callback must not run once the isolate is gone.
// ReleaseView runs before disposal and deletes a toolkit view this object owns, along with the
// layout manager holding the callback.
ScriptLayoutManager::LayoutCallback V8ToLayoutCallback(v8::Isolate* isolate,
                                                       v8::Local<v8::Function> function) {
  return platform::base::BindRepeating(&RunScriptLayout, isolate,
                                       SharedScriptFunction(isolate, function));
}

// ---- View -----------------------------------------------------------------------------

const platform::binding::WrapperInfo View::kWrapperInfo{kViewClassName.data(),
                                                        &ScriptObjectBase::kWrapperInfo};

// The toolkit view must not be null, as it is used at once. Observing starts here, before a script
// object is attached, and ends in ReleaseView.
View::View(views::View* view) : view_(view) {
  view_->set_owned_by_client(true);
  view_->AddObserver(this);
}

View::~View() { ReleaseView(); }

// The base class attaches the script object first. The dispose observer is added here and not in
// the constructor because the isolate is only known now.
void View::InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) {
  ScriptObjectBase::InitWith(isolate, wrapper);
  isolate_data_ = platform::binding::PerIsolateData::From(isolate);
  if (isolate_data_) isolate_data_->AddDisposeObserver(&dispose_guard_);
}

// Reached from the destructor and from the dispose guard, possibly both for one object. Each
// pointer is cleared as it is let go, so a second call finds nothing left to do.
void View::ReleaseView() {
  if (isolate_data_) {
    isolate_data_->RemoveDisposeObserver(&dispose_guard_);
    isolate_data_ = nullptr;
  }
  if (views::View* view = view_) {
    // Observing stops and view_ is cleared before the delete, so the toolkit's deletion notices do
    // not come back into this object and nothing reached from the delete can use the dying view.
    view->RemoveObserver(this);
    view_ = nullptr;
    if (delete_view_) delete view;
  }
  // Drops the references that kept the children's script objects alive. The child toolkit views
  // are not deleted here: each belongs to its own View.
  children_.clear();
}

// The new PlainView passes to the View, which deletes it in ReleaseView because delete_view_
// starts out true.
void View::New(ScriptArguments* args) { (new View(new PlainView()))->InitWithArgs(args); }

v8::Local<v8::Function> View::GetConstructor(v8::Isolate* isolate) {
  return GetClassConstructor(isolate, &kConstructorTemplateKey, &ConstructCallback<&View::New>,
                             kViewClassName, true, &View::BuildPrototype);
}

// Goes through the script constructor instead of calling new View directly, so a view made
// natively gets the same wrapper and prototype as one made by script. Either both members of the
// result are set or neither is.
View::Created View::Create(v8::Isolate* isolate) {
  v8::Local<v8::Function> constructor = GetConstructor(isolate);
  v8::Local<v8::Object> wrapper;
  if (constructor.IsEmpty() ||
      !constructor->NewInstance(isolate->GetCurrentContext()).ToLocal(&wrapper))
    return {};
  View* view = UnwrapNativeObject<View>(isolate, wrapper);
  if (!view) return {};
  return {wrapper, view};
}

void View::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder(isolate, prototype)
      .SetMethod(kAddChildViewMember, &View::AddChildView)
      .SetMethod(kRemoveChildViewMember, &View::RemoveChildView)
      .SetProperty(kChildrenMember, &View::GetChildren)
      .SetMethod(kSetBoundsMember, &View::SetBounds)
      .SetMethod(kGetBoundsMember, &View::GetBounds)
      .SetMethod(kSetBackgroundColorMember, &View::SetBackgroundColor)
      .SetMethod(kSetLayoutMember, &View::SetLayout)
      .SetMethod(kSetVisibleMember, &View::SetVisible)
      .Build();
}

// The child comes converted, while the optional index is still in args. A child already here is
// moved; any other is entered in the list and then handed to the toolkit.
void View::AddChildView(View* child, ScriptArguments* args) {
  if (!view_) return;
  views::View* child_view = child->view();
  // A child whose toolkit view is gone has nothing to add.
  if (!child_view) return;
  // The view itself, or an ancestor of it, would make the tree a cycle.
  if (child_view == view_ || child_view->Contains(view_)) {
    ExceptionRaiser(args->isolate()).ThrowError(kViewCycleError);
    return;
  }
  // With no index, or one that does not convert, the child goes last. A larger index is cut to the
  // end: with 3 children, 10 becomes 3.
  const size_t count = children_.size();
  size_t index = count;
  uint32_t given = 0;
  if (v8::Local<v8::Value> next = args->PeekNext();
      !next.IsEmpty() && ConvertFromV8(args->isolate(), next, &given))
    index = std::min<size_t>(given, count);

  auto entry = std::find_if(children_.begin(), children_.end(),
                            [&](const ChildEntry& e) { return e.view == child_view; });
  // Reordering keeps the child attached, so its entry, with the reference to its script object, is
  // moved along and not rebuilt.
  if (child_view->parent() == view_) {
    view_->ReorderChildView(child_view, index);
    // A child put under this toolkit view by other means than this method has no entry; it is
    // reordered in the toolkit but still not listed.
    if (entry != children_.end()) {
      // Erasing shortens the list by one, so the index is limited again. With A, B, C and A sent
      // to index 3, the list is first B, C, then min(3, 2) = 2 puts A at the end.
      ChildEntry moved = std::move(*entry);
      children_.erase(entry);
      children_.insert(children_.begin() + static_cast<ptrdiff_t>(std::min(index, count - 1)),
                       std::move(moved));
    }
    return;
  }
  ChildEntry added{child_view, {}};
  v8::Local<v8::Object> wrapper;
  // The reference keeps the child's script object from being collected while it is in the list.
  // Without a wrapper the entry stays, with no object, and GetChildren leaves it out.
  if (child->GetWrapper(args->isolate()).ToLocal(&wrapper))
    added.object = PersistentObjectRef(args->isolate(), wrapper);
  children_.insert(children_.begin() + static_cast<ptrdiff_t>(index), std::move(added));
  // A previous parent lets go first; its script view drops its entry when
  // told of the removal.
  view_->AddChildViewAt(child_view, index);
}

// Works only on children in the list; a toolkit child that was never added through AddChildView is
// left where it is.
void View::RemoveChildView(View* child) {
  if (!view_) return;
  views::View* child_view = child->view();
  auto entry = std::find_if(children_.begin(), children_.end(),
                            [&](const ChildEntry& e) { return e.view == child_view; });
  if (!child_view || entry == children_.end()) return;
  // The entry goes before the toolkit call, because that call leads to OnChildViewRemoved, which
  // erases from the same vector and would make the iterator invalid. That later erase then finds
  // nothing.
  children_.erase(entry);
  view_->RemoveChildView(child_view);
}

// Builds a new array on each call, so script that changes the array does not change the children.
v8::Local<v8::Value> View::GetChildren(v8::Isolate* isolate) {
  std::vector<v8::Local<v8::Value>> objects;
  for (const ChildEntry& entry : children_) {
    if (!entry.object.IsEmpty()) objects.push_back(entry.object.Get());
  }
  return v8::Array::New(isolate, objects.data(), objects.size());
}

// Emits nothing itself: the event follows from the toolkit's notice to OnViewBoundsChanged, which
// also covers bounds set by a layout.
void View::SetBounds(FiniteRect bounds) {
  if (view_) view_->SetBoundsRect(bounds.rect);
}

platform::ui::Rect View::GetBounds() const { return view_ ? view_->bounds() : platform::ui::Rect(); }

void View::SetBackgroundColor(ScriptArguments* args) {
  if (!view_) return;
  // Stays without a value when the argument is missing, not a string or not a readable colour, and
  // the toolkit view is then given no colour. Passing null therefore takes away an earlier colour.
  std::optional<uint32_t> color;
  uint32_t parsed = 0;
  if (v8::Local<v8::Value> value = args->PeekNext();
      !value.IsEmpty() && value->IsString() && V8ToColor(args->isolate(), value, &parsed))
    color = parsed;
  view_->SetBackgroundColor(color);
}

// Replaces the whole layout on each call. Options do not build on those of an earlier call, since
// a fresh FlexLayout starts from its defaults.
void View::SetLayout(v8::Isolate* isolate, v8::Local<v8::Object> options) {
  if (!view_) return;
  ScriptDictionary dict(isolate, options);
  v8::Local<v8::Function> function;
  ReadResult read = dict.Read(kLayoutFunctionKey, &function);
  if (read == ReadResult::kThrew) return;
  // A layout function wins over the flex options, which are then not even read. A value under that
  // key that is not a function does not end the call: the options are read as for a flex layout.
  if (read == ReadResult::kConverted) {
    view_->SetLayoutManager(
        std::make_unique<ScriptLayoutManager>(V8ToLayoutCallback(isolate, function)));
    return;
  }

  auto flex = std::make_unique<views::FlexLayout>();
  // Each option only when present and convertible; a getter that throws
  // stops the reading and leaves the previous layout in place.
  bool threw = false;
  // Reads one option, converts it and applies it. A value of the wrong kind is skipped, so one bad
  // option does not cost the others; after a getter has thrown, the remaining calls return without
  // reading.
  auto option = [&](std::string_view key, auto convert, auto apply) {
    v8::Local<v8::Value> value;
    if (threw) return;
    ReadResult r = dict.Read(key, &value);
    if (r == ReadResult::kThrew) {
      threw = true;
      return;
    }
    if (r != ReadResult::kConverted) return;
    // The native type comes from the converter's Value alias, since it cannot be deduced from an
    // out parameter. This is why the converters below are structs and not lambdas.
    typename decltype(convert)::Value native{};
    if (convert(value, &native)) apply(native);
  };
  struct Orientation {
    using Value = views::LayoutOrientation;
    v8::Isolate* isolate;
    bool operator()(v8::Local<v8::Value> v, Value* out) const {
      return V8ToLayoutOrientation(isolate, v, out);
    }
  };
  struct Alignment {
    using Value = views::LayoutAlignment;
    v8::Isolate* isolate;
    bool operator()(v8::Local<v8::Value> v, Value* out) const {
      return V8ToLayoutAlignment(isolate, v, out);
    }
  };
  struct Margin {
    using Value = platform::ui::Insets;
    v8::Isolate* isolate;
    bool operator()(v8::Local<v8::Value> v, Value* out) const {
      return V8ToInsets(isolate, v, out);
    }
  };
  struct Integer {
    using Value = int32_t;
    v8::Isolate* isolate;
    bool operator()(v8::Local<v8::Value> v, Value* out) const {
      return ConvertFromV8(isolate, v, out);
    }
  };
  // An optional boolean option must be a boolean value.
  struct Boolean {
    using Value = bool;
    v8::Isolate* isolate;
    bool operator()(v8::Local<v8::Value> v, Value* out) const {
      if (!v->IsBoolean()) return false;
      *out = v->IsTrue();
      return true;
    }
  };
  struct Order {
    using Value = views::FlexAllocationOrder;
    v8::Isolate* isolate;
    bool operator()(v8::Local<v8::Value> v, Value* out) const {
      return V8ToAllocationOrder(isolate, v, out);
    }
  };
  // The setters capture this plain pointer while flex keeps ownership. They all run before flex is
  // moved into the toolkit view.
  views::FlexLayout* f = flex.get();
  option(kOrientationKey, Orientation{isolate}, [f](auto v) { f->SetOrientation(v); });
  option(kMainAxisAlignmentKey, Alignment{isolate}, [f](auto v) { f->SetMainAxisAlignment(v); });
  option(kCrossAxisAlignmentKey, Alignment{isolate}, [f](auto v) { f->SetCrossAxisAlignment(v); });
  option(kInteriorMarginKey, Margin{isolate}, [f](auto v) { f->SetInteriorMargin(v); });
  option(kMinimumCrossAxisSizeKey, Integer{isolate},
         [f](auto v) { f->SetMinimumCrossAxisSize(v); });
  option(kCollapseMarginsKey, Boolean{isolate}, [f](auto v) { f->SetCollapseMargins(v); });
  option(kIncludeHostInsetsKey, Boolean{isolate},
         [f](auto v) { f->SetIncludeHostInsetsInLayout(v); });
  option(kIgnoreDefaultMainAxisMarginsKey, Boolean{isolate},
         [f](auto v) { f->SetIgnoreDefaultMainAxisMargins(v); });
  option(kFlexAllocationOrderKey, Order{isolate}, [f](auto v) { f->SetFlexAllocationOrder(v); });
  // Reading may have run script that took the toolkit view away.
  if (threw || !view_) return;
  view_->SetLayoutManager(std::move(flex));
}

void View::SetVisible(bool visible) {
  if (view_) view_->SetVisible(visible);
}

// The toolkit's notice may arrive with no script context entered, so the wrapper's own is entered
// first; when that cannot be done, the event is dropped.
void View::EmitBoundsChanged() {
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  Emit(kBoundsChangedEvent);
}

void View::OnViewBoundsChanged(views::View* observed) {
  if (observed == view_) EmitBoundsChanged();
}

void View::OnChildViewRemoved(views::View* observed, views::View* child) {
  if (observed != view_) return;
  // Whoever removed it (a script call, another parent taking it, the
  // toolkit), the list follows.
  std::erase_if(children_, [child](const ChildEntry& entry) { return entry.view == child; });
}

// The toolkit view is being deleted by someone else. Forgetting it here keeps ReleaseView from
// deleting it a second time.
void View::OnViewIsDeleting(views::View* observed) {
  if (observed == view_) view_ = nullptr;
}

// ---- Module --------------------------------------------------------------------------

namespace {

void InitializeViewModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                          v8::Local<v8::Context> context, void*) {
  ExportClass(exports, context, kViewExportKey, View::GetConstructor(context->GetIsolate()));
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterViewModule, kViewModule, InitializeViewModule)

}  // namespace brivanel
