/*
 * Keeps a menu run as a stack of levels, root first, where keys act on the last level: they move
 * its highlight, push a submenu or pop it. RunMenuAt starts a run and enters the runner in a
 * process-wide list; Close is the one way out, for a choice, a cancel, a closing widget or the
 * destructor. Calls into a model can run code that closes the menu or destroys the runner, so the
 * loops over items hold a weak pointer and check it, running_ and the current level before they
 * touch members again.
 */
#include "platform/views/menu_runner.h"

#include <algorithm>
#include <utility>

#include "platform/base/task_runner.h"
#include "platform/ui/keyboard_codes.h"

namespace platform::views {
namespace {

// Never freed: runners may end during static destruction too.
std::vector<MenuRunner*>& Running() {
  static auto* running = new std::vector<MenuRunner*>();
  return *running;
}

// Does nothing for a runner that is not listed, so Close and the destructor may both call it.
void Forget(MenuRunner* runner) {
  auto& running = Running();
  running.erase(std::remove(running.begin(), running.end(), runner), running.end());
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

}  // namespace

MenuRunner::MenuRunner(ui::SimpleMenuModel* model, int32_t run_types,
                       base::RepeatingClosure on_menu_closed)
    : model_(model), run_types_(run_types), on_menu_closed_(std::move(on_menu_closed)) {}

MenuRunner::~MenuRunner() {
  // Nothing may call back into this object from here on; Close only uses
  // what it took out of it.
  weak_factory_.InvalidateWeakPtrs();
  if (running_) Close(nullptr, 0, 0);
  // These two change nothing after a plain close; they matter when a notice inside Close started
  // the runner again.
  StopObservingParent();
  Forget(this);
}

void MenuRunner::RunMenuAt(Widget* parent, void* /*button_controller*/, const ui::Rect& anchor,
                           MenuAnchorPosition position, int32_t source_type) {
  if (running_ || !model_) return;
  running_ = true;
  parent_ = parent;
  // Without a parent the run has no widget whose closing could end it.
  if (parent_) parent_->AddObserver(this);
  anchor_ = anchor;
  anchor_position_ = position;
  source_type_ = source_type;
  levels_.assign(1, Level{model_, nullptr, std::nullopt});
  // Listed before the model hears of the run: added afterwards, a menu that a listener cancels at
  // once would stay in the list.
  Running().push_back(this);
  // Its listeners may already close the menu again.
  model_->MenuWillShow();
}

void MenuRunner::Cancel() {
  if (running_) Close(nullptr, 0, 0);
}

// Disabled items pass: the highlight may rest on one, and ClickItem or OpenSubmenu refuses it
// later.
bool MenuRunner::IsSelectable(const ui::SimpleMenuModel* model, size_t index) {
  return model->IsValidIndex(index) &&
         model->GetTypeAt(index) != ui::SimpleMenuModel::kTypeSeparator &&
         model->IsVisibleAt(index);
}

void MenuRunner::MoveHighlight(int step) {
  ui::SimpleMenuModel* model = levels_.back().model;
  const std::optional<size_t> highlighted = levels_.back().highlighted;
  const size_t count = model->GetItemCount();
  // Also keeps the modulo below from dividing by zero.
  if (count == 0) return;
  // From the highlight, or from just outside the list when there is none.
  const size_t from = highlighted ? *highlighted : (step > 0 ? count - 1 : 0);
  base::WeakPtr<MenuRunner> self = weak_factory_.GetWeakPtr();
  // Tries each position once, wrapping round, with the highlighted item last, so the highlight
  // stays when no other item can take it. With 4 items and no highlight, Down starts from 3 and
  // tries 0 first, Up starts from 0 and tries 3 first; Up from item 1 tries 0, 3, 2, 1.
  for (size_t n = 1; n <= count; ++n) {
    const size_t at = step > 0 ? (from + n) % count : (from + count - n % count) % count;
    // The answers come from the delegate, which may do anything.
    const bool selectable = IsSelectable(model, at);
    if (!self || !running_ || levels_.back().model != model) return;
    if (selectable) {
      levels_.back().highlighted = at;
      return;
    }
  }
}

// True means the submenu was opened, even if a listener has since closed the menu or destroyed the
// runner.
bool MenuRunner::OpenSubmenu(size_t index) {
  ui::SimpleMenuModel* parent_model = levels_.back().model;
  ui::SimpleMenuModel* submenu = parent_model->GetSubmenuModelAt(index);
  if (!submenu || !parent_model->IsEnabledAt(index)) return false;
  // A click can open an item that was not highlighted; marking it leaves the highlight there once
  // the submenu closes.
  levels_.back().highlighted = index;
  levels_.push_back(Level{submenu, parent_model->GetSubmenuKeepAliveAt(index), std::nullopt});
  base::WeakPtr<MenuRunner> self = weak_factory_.GetWeakPtr();
  submenu->MenuWillShow();
  if (!self || !running_) return true;
  MoveHighlight(1);
  return true;
}

void MenuRunner::CloseInnermostSubmenu() {
  if (levels_.size() < 2) return;
  // Popped before the notice, so a listener sees the submenu already gone and no member is touched
  // after it.
  Level closed = std::move(levels_.back());
  levels_.pop_back();
  // The level's keep-alive holds the model until it has heard of it.
  closed.model->MenuWillClose();
}

bool MenuRunner::OnKeyPressed(uint16_t key_code, int32_t event_flags) {
  if (!running_) return false;
  switch (key_code) {
    case ui::VK_DOWN:
      MoveHighlight(1);
      return true;
    case ui::VK_UP:
      MoveHighlight(-1);
      return true;
    case ui::VK_RIGHT: {
      const Level& level = levels_.back();
      if (level.highlighted &&
          level.model->GetTypeAt(*level.highlighted) == ui::SimpleMenuModel::kTypeSubmenu)
        OpenSubmenu(*level.highlighted);
      return true;
    }
    case ui::VK_LEFT:
      CloseInnermostSubmenu();
      return true;
    case ui::VK_ESCAPE:
      if (levels_.size() > 1)
        CloseInnermostSubmenu();
      else
        Cancel();
      return true;
    case ui::VK_RETURN: {
      const Level& level = levels_.back();
      // The result is dropped: Enter counts as used even on a disabled item or with no highlight.
      if (level.highlighted) ClickItem(levels_.size() - 1, *level.highlighted, event_flags);
      return true;
    }
    default:
      break;
  }
  if (!(run_types_ & kHasMnemonics)) return false;
  char16_t letter = 0;
  // The virtual-key codes of letters and digits equal their ASCII capitals and digits, so the code
  // itself is the character: VK_F, 0x46, becomes "f".
  if ((key_code >= ui::VK_A && key_code <= ui::VK_Z) ||
      (key_code >= ui::VK_0 && key_code <= ui::VK_9))
    letter = LowerAscii(static_cast<char16_t>(key_code));
  if (!letter) return false;
  // The items with that mnemonic; several: the next after the highlight.
  ui::SimpleMenuModel* model = levels_.back().model;
  const size_t count = model->GetItemCount();
  base::WeakPtr<MenuRunner> self = weak_factory_.GetWeakPtr();
  std::vector<size_t> matches;
  for (size_t i = 0; i < count; ++i) {
    std::optional<char16_t> mnemonic = MnemonicOf(model->GetLabelAt(i));
    if (!mnemonic || *mnemonic != letter) continue;
    const bool selectable = IsSelectable(model, i);
    // The key counts as used when looking for its item ended or changed the menu.
    if (!self || !running_ || levels_.back().model != model) return true;
    if (selectable) matches.push_back(i);
  }
  if (matches.empty()) return false;
  if (matches.size() == 1) {
    ClickItem(levels_.size() - 1, matches.front(), event_flags);
    return true;
  }
  const std::optional<size_t> highlighted = levels_.back().highlighted;
  // Matches are in ascending order, so the first one past the highlight is the next. With matches
  // 1, 4 and 6, a highlight on 4 moves to 6, and from 6 nothing follows, so it wraps to 1.
  auto next = std::find_if(matches.begin(), matches.end(),
                           [&](size_t i) { return !highlighted || i > *highlighted; });
  levels_.back().highlighted = next == matches.end() ? matches.front() : *next;
  return true;
}

bool MenuRunner::ClickItem(size_t depth, size_t index, int32_t event_flags) {
  if (!running_ || depth >= levels_.size()) return false;
  base::WeakPtr<MenuRunner> self = weak_factory_.GetWeakPtr();
  // With three levels open, a click at depth 0 closes two. Each close notifies a model, which may
  // end the run, hence the check every time round.
  while (levels_.size() > depth + 1) {
    CloseInnermostSubmenu();
    if (!self || !running_) return false;
  }
  ui::SimpleMenuModel* model = levels_.back().model;
  if (!IsSelectable(model, index) || !model->IsEnabledAt(index)) return false;
  if (model->GetTypeAt(index) == ui::SimpleMenuModel::kTypeSubmenu) return OpenSubmenu(index);
  Close(model, index, event_flags);
  return true;
}

void MenuRunner::Close(ui::SimpleMenuModel* chosen_model, size_t chosen_index,
                       int32_t event_flags) {
  // Everything the end of the run needs leaves the object first: script
  // that the notices run may destroy the runner, or start it again.
  running_ = false;
  Forget(this);
  StopObservingParent();
  std::vector<Level> levels = std::move(levels_);
  levels_.clear();
  base::RepeatingClosure on_closed = on_menu_closed_;
  CommandRunner command_runner = command_runner_;
  // A chosen item of a submenu: its model lives at least as long as this.
  std::shared_ptr<void> chosen_keep_alive;
  // After a cancel nothing matches; for an item of the root the keep-alive is null.
  for (const Level& level : levels)
    if (level.model == chosen_model) chosen_keep_alive = level.keep_alive;

  // From here on only locals are read, because a notice or the command may destroy the runner.
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) it->model->MenuWillClose();
  if (chosen_model) {
    if (command_runner)
      command_runner.Run(chosen_model, chosen_index, event_flags);
    else
      chosen_model->ActivatedAt(chosen_index, event_flags);
  }
  levels.clear();
  // With no task runner on this thread the callback is dropped, not run from inside the close.
  if (on_closed && base::SequencedTaskRunner::HasCurrentDefault())
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(std::move(on_closed));
}

void MenuRunner::StopObservingParent() {
  // Clearing parent_ keeps a second call from removing the observer again.
  if (parent_) parent_->RemoveObserver(this);
  parent_ = nullptr;
}

void MenuRunner::OnWidgetClosing(Widget* widget) { Cancel(); }

void MenuRunner::OnWidgetDestroying(Widget* widget) {
  Cancel();
  StopObservingParent();
}

// Returns a copy, so the caller's list does not shift when a menu ends while it is walked.
std::vector<MenuRunner*> MenuRunner::GetRunningMenus() { return Running(); }

MenuRunner* MenuRunner::GetRunningMenuForWidget(const Widget* widget) {
  const auto& running = Running();
  for (auto it = running.rbegin(); it != running.rend(); ++it)
    if ((*it)->parent_ == widget) return *it;
  return nullptr;
}

std::optional<char16_t> MenuRunner::MnemonicOf(const std::u16string& label) {
  // Comparing i + 1 leaves out a final "&", which marks nothing, and keeps an empty label from
  // wrapping below zero.
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != u'&') continue;
    if (label[i + 1] == u'&') {
      // Skips the second "&" so that it cannot mark the next character: "R&&D &Go" gives "g", not
      // "d".
      ++i;
      continue;
    }
    return LowerAscii(label[i + 1]);
  }
  return std::nullopt;
}

}  // namespace platform::views
