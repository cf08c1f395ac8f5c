/*
 * Holds an icon's observers and passes events on to them. The Notify methods wrap their arguments
 * in a lambda and hand it to Walk, which copes with observers that add or remove observers, or
 * destroy the icon, during a call.
 */
#include "browser/ui/tray_icon.h"

#include <algorithm>

#include "browser/ui/tray_icon_names.h"
#include "platform/base/logging.h"

namespace brivanel {

using platform::ui::Point;
using platform::ui::Rect;

TrayIconBase::TrayIconBase() = default;

TrayIconBase::~TrayIconBase() { walk_factory_.InvalidateWeakPtrs(); }

void TrayIconBase::AddObserver(TrayIconObserver* observer) {
  if (!observer) return;
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    LOG(ERROR) << kTrayObserverTwiceError;
    return;
  }
  // This may reallocate the vector during a walk, which is why Walk goes by index and not by
  // iterator.
  observers_.push_back(observer);
}

void TrayIconBase::RemoveObserver(TrayIconObserver* observer) {
  // Left as a hole, so that walks under way keep their places.
  std::replace(observers_.begin(), observers_.end(), observer,
               static_cast<TrayIconObserver*>(nullptr));
}

template <typename F>
void TrayIconBase::Walk(F notify) {
  platform::base::WeakPtr<TrayIconBase> self = walk_factory_.GetWeakPtr();
  // `self` is tested before the list is read, since the last call may have destroyed both. With
  // observers A, B and C, if A removes B, slot 1 is null and C is told next.
  for (size_t i = 0; self && i < observers_.size(); ++i)
    if (TrayIconObserver* observer = observers_[i]) notify(observer);
}

void TrayIconBase::NotifyClicked(const Rect& bounds, const Point& cursor, ModifierFlags modifiers) {
  // Capturing by reference works because Walk is done with the lambda before it returns.
  Walk([&](TrayIconObserver* o) { o->OnClicked(bounds, cursor, modifiers); });
}
void TrayIconBase::NotifyDoubleClicked(const Rect& bounds, ModifierFlags modifiers) {
  Walk([&](TrayIconObserver* o) { o->OnDoubleClicked(bounds, modifiers); });
}
void TrayIconBase::NotifyMiddleClicked(const Rect& bounds, ModifierFlags modifiers) {
  Walk([&](TrayIconObserver* o) { o->OnMiddleClicked(bounds, modifiers); });
}
void TrayIconBase::NotifyBalloonShow() {
  Walk([](TrayIconObserver* o) { o->OnBalloonShow(); });
}
void TrayIconBase::NotifyBalloonClicked() {
  Walk([](TrayIconObserver* o) { o->OnBalloonClicked(); });
}
void TrayIconBase::NotifyBalloonClosed() {
  Walk([](TrayIconObserver* o) { o->OnBalloonClosed(); });
}
void TrayIconBase::NotifyRightClicked(const Rect& bounds, ModifierFlags modifiers) {
  Walk([&](TrayIconObserver* o) { o->OnRightClicked(bounds, modifiers); });
}
void TrayIconBase::NotifyMouseEntered(const Point& cursor, ModifierFlags modifiers) {
  Walk([&](TrayIconObserver* o) { o->OnMouseEntered(cursor, modifiers); });
}
void TrayIconBase::NotifyMouseExited(const Point& cursor, ModifierFlags modifiers) {
  Walk([&](TrayIconObserver* o) { o->OnMouseExited(cursor, modifiers); });
}
void TrayIconBase::NotifyMouseMoved(const Point& cursor, ModifierFlags modifiers) {
  Walk([&](TrayIconObserver* o) { o->OnMouseMoved(cursor, modifiers); });
}

}  // namespace brivanel
