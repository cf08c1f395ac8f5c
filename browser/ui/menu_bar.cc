/*
 * Builds a row of buttons from a menu model and opens one drop-down at a time under them. A click,
 * a mnemonic or a key in the focused pane ends in ButtonPressed, which runs a plain item's command
 * or passes a submenu to RunMenu. Left or Right in an open drop-down stores the neighbour in
 * pending_sibling_ and cancels the menu; OnMenuClosed then opens that neighbour. Callbacks hold
 * weak pointers and a run serial, since a command may replace the menu or destroy the bar. Pane
 * keys are registered with the window's focus manager only while the pane has focus.
 */
#include "browser/ui/menu_bar.h"

#include <utility>

#include "browser/ui/host_window.h"
#include "browser/ui/root_view.h"
#include "common/ui/app_menu_model.h"
#include "platform/base/task_runner.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/views/focus_manager.h"
#include "platform/views/layout_manager.h"
#include "platform/views/widget.h"

namespace brivanel {

namespace views = platform::views;
namespace ui = platform::ui;

namespace {

// Menu sources of a drop-down's run.
constexpr int32_t kSourceMouse = 1;
constexpr int32_t kSourceKeyboard = 2;

// The keys the pane handles while it has focus (Alt leaves it, as Escape).
constexpr uint16_t kPaneKeys[] = {ui::VK_LEFT,   ui::VK_RIGHT, ui::VK_HOME,  ui::VK_END,
                                  ui::VK_ESCAPE, ui::VK_RETURN, ui::VK_SPACE, ui::VK_DOWN,
                                  ui::VK_UP};

// The character a label marks with "&" ("&&" is a plain "&"); 0 without.
bool RectContains(const ui::Rect& rect, const ui::Point& point) {
  // The right and bottom edges are outside, so a point on the border of two adjoining buttons
  // belongs to one of them: with x 0 and width 50, 49 is inside and 50 is not.
  return point.x >= rect.x() && point.x < rect.right() && point.y >= rect.y() &&
         point.y < rect.bottom();
}

// Gives the marked letter in upper case, so "&File" and "&file" both yield F. 0 stands for no
// mnemonic, and the lookups below refuse it as a key.
char16_t MnemonicOf(const std::u16string& title) {
  const std::optional<char16_t> mnemonic = views::MenuRunner::MnemonicOf(title);
  if (!mnemonic) return 0;
  const char16_t c = *mnemonic;
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The title as shown: markers out, "&&" as "&".
size_t ShownLength(const std::u16string& title) {
  size_t length = 0;
  for (size_t i = 0; i < title.size(); ++i) {
    // Skips the marker and counts the character after it: "&File" has 4 and "A && B" has 5. A lone
    // "&" at the very end is counted as itself.
    if (title[i] == u'&' && i + 1 < title.size()) ++i;
    ++length;
  }
  return length;
}

}  // namespace

// ---- SubmenuButton ---------------------------------------------------------------

SubmenuButton::SubmenuButton(std::u16string title, uint32_t background_color,
                             platform::base::RepeatingClosure pressed)
    : views::Button(std::move(pressed)), title_(std::move(title)) {
  // Reads title_, as the title parameter has been moved from.
  accelerator_ = MnemonicOf(title_);
  SetBackgroundColor(background_color);
  SetAccessibleName(title_);
  SetFocusBehavior(FocusBehavior::kAlways);
}

void SubmenuButton::SetUnderlineVisible(bool visible) {
  if (show_underline_ == visible) return;
  show_underline_ = visible;
  SchedulePaint();
}

ui::Size SubmenuButton::CalculatePreferredSize(const views::SizeBounds&) const {
  // An estimate that gives each shown character the same width, so the size needs no font
  // measurement.
  return ui::Size(static_cast<int32_t>(ShownLength(title_)) * kCharWidth + 2 * kHorizontalPadding,
                  MenuBar::kMenuBarHeight);
}

// ---- MenuBar ---------------------------------------------------------------------

MenuBar::MenuBar(HostWindow* window, RootView* root_view)
    : window_(window), root_view_(root_view) {
  SetBackgroundColor(background_color_);
  SetLayoutManager(std::make_unique<views::BoxLayout>(views::LayoutOrientation::kHorizontal));
  // The destructor removes this observer through window_, so the window must outlive the bar.
  window_->AddObserver(this);
}

MenuBar::~MenuBar() {
  // Has to come before runner_.reset(), so that a close callback finds no bar to call into while
  // it is being destroyed.
  weak_factory_.InvalidateWeakPtrs();
  window_->RemoveObserver(this);
  // A drop-down still open closes without telling this bar.
  pending_sibling_.reset();
  runner_.reset();
  // The focus manager belongs to the window and would otherwise keep a pointer to a destroyed bar.
  if (pane_has_focus_) UnregisterPaneAccelerators();
}

ui::Size MenuBar::CalculatePreferredSize(const views::SizeBounds& available) const {
  int32_t width = 0;
  for (const View* child : children()) width += child->GetPreferredSize().width();
  return ui::Size(width, kMenuBarHeight);
}

void MenuBar::SetMenu(AppMenuModel* model) {
  // Cleared before the runner, so that a close reported during the reset opens no sibling from the
  // old menu.
  pending_sibling_.reset();
  runner_.reset();
  open_index_.reset();
  model_ = model ? model->GetWeakPtr() : platform::base::WeakPtr<AppMenuModel>();
  // Focus in the pane survives a menu change but starts again at the first button, since old
  // indexes mean nothing in the new menu.
  if (pane_has_focus_) focused_button_ = 0;
  RemoveAllChildViews();
  if (model) {
    for (size_t i = 0; i < model->GetItemCount(); ++i) {
      auto button = std::make_unique<SubmenuButton>(
          model->GetLabelAt(i), background_color_,
          platform::base::BindRepeating(
              [](platform::base::WeakPtr<MenuBar> bar, size_t index) {
                if (bar) bar->ButtonPressed(index, /*by_keyboard=*/false);
              },
              weak_factory_.GetWeakPtr(), i));
      button->SetUnderlineVisible(pane_has_focus_);
      AddChildView(std::move(button));
    }
  }
  // Catches the empty menu, where even index 0 is past the end.
  if (focused_button_ && *focused_button_ >= children().size()) focused_button_.reset();
  InvalidateLayout();
  Layout();
}

SubmenuButton* MenuBar::button_at(size_t index) const {
  return index < children().size() ? static_cast<SubmenuButton*>(children()[index]) : nullptr;
}

void MenuBar::SetAcceleratorVisibility(bool visible) {
  for (View* child : children()) static_cast<SubmenuButton*>(child)->SetUnderlineVisible(visible);
}

bool MenuBar::HasAccelerator(char16_t key) const {
  // Buttons without a mnemonic store 0, so a key of 0 would match them.
  if (key == 0) return false;
  for (const View* child : children())
    if (static_cast<const SubmenuButton*>(child)->accelerator() == key) return true;
  return false;
}

void MenuBar::ActivateAccelerator(char16_t key) {
  if (key == 0) return;
  for (size_t i = 0; i < children().size(); ++i) {
    // If two labels mark the same letter, the leftmost button wins.
    if (button_at(i)->accelerator() != key) continue;
    if (pane_has_focus_) focused_button_ = i;
    ButtonPressed(i, /*by_keyboard=*/true);
    return;
  }
}

void MenuBar::ButtonPressed(size_t index, bool by_keyboard) {
  SetAcceleratorVisibility(pane_has_focus_);
  AppMenuModel* model = model_.get();
  // The model may have changed under the bar: a button past its end does
  // nothing.
  if (!model || index >= model->GetItemCount()) return;
  if (model->GetTypeAt(index) != ui::SimpleMenuModel::kTypeSubmenu) {
    if (!model->IsEnabledAt(index)) return;
    const platform::base::WeakPtr<MenuBar> self = weak_factory_.GetWeakPtr();
    // The pane gives up focus and the former focus returns before the command runs, so the command
    // acts on the page and not on the bar. That may run other code, hence the new check of bar and
    // model.
    OnBeforeExecuteCommand();
    if (!self || !model_) return;
    RootView::ScopedActivationWindow scope(window_);
    model->ActivatedAt(index, 0);
    return;
  }
  RunMenu(index, by_keyboard);
}

void MenuBar::RunMenu(size_t index, bool by_keyboard) {
  AppMenuModel* model = model_.get();
  SubmenuButton* button = button_at(index);
  AppMenuModel* submenu = model ? model->GetSubmenuModelAt(index) : nullptr;
  if (!button || !submenu) return;
  // Only one drop-down: the one open goes first, without reopening.
  pending_sibling_.reset();
  runner_.reset();
  open_index_ = index;
  // Tells this run's close from a late one of an earlier drop-down: if run 4 reports after run 5
  // has started, OnMenuClosed sees 4 against 5 and leaves the open menu alone.
  const uint64_t serial = ++run_serial_;
  // The submenu lives at least as long as its drop-down, whatever script
  // does to the bar's model meanwhile.
  std::shared_ptr<void> keep_alive = model->GetSubmenuKeepAliveAt(index);
  runner_ = std::make_unique<views::MenuRunner>(
      submenu, views::MenuRunner::kHasMnemonics,
      platform::base::BindRepeating(
          [](platform::base::WeakPtr<MenuBar> bar, uint64_t serial, std::shared_ptr<void>) {
            if (bar) bar->OnMenuClosed(serial);
          },
          weak_factory_.GetWeakPtr(), serial, std::move(keep_alive)));
  runner_->set_command_runner(platform::base::BindRepeating(
      [](platform::base::WeakPtr<MenuBar> bar, ui::SimpleMenuModel* chosen, size_t item,
         int32_t flags) {
        if (bar) bar->ExecuteCommand(chosen, item, flags);
        else chosen->ActivatedAt(item, flags);
      },
      weak_factory_.GetWeakPtr()));
  // Under the button: its screen origin, its width, its height less one.
  ui::Point origin;
  views::View::ConvertPointToScreen(button, &origin);
  // A button 28 high at y 100 gives an anchor from 100 to 127.
  const ui::Rect anchor(origin.x, origin.y, std::max(0, button->width()),
                        std::max(0, button->height() - 1));
  // Nothing is highlighted yet: Down reaches the first item.
  runner_->RunMenuAt(window_->GetWidget(), nullptr, anchor, views::MenuAnchorPosition::kTopRight,
                     by_keyboard ? kSourceKeyboard : kSourceMouse);
}

void MenuBar::OnMenuClosed(uint64_t serial) {
  if (serial != run_serial_) return;
  open_index_.reset();
  SetAcceleratorVisibility(pane_has_focus_);
  if (pending_sibling_) {
    // Copied and cleared before the press, because ButtonPressed starts a new run that uses the
    // same field.
    const size_t sibling = *pending_sibling_;
    pending_sibling_.reset();
    if (pane_has_focus_) focused_button_ = sibling;
    ButtonPressed(sibling, pending_by_keyboard_);
  }
}

void MenuBar::OnBeforeExecuteCommand() {
  if (pane_has_focus_) RemovePaneFocus();
  root_view_->RestoreFocus();
}

void MenuBar::ExecuteCommand(ui::SimpleMenuModel* model, size_t index, int32_t event_flags) {
  // A chosen command ends the menu for good, so no neighbour may open when it closes.
  pending_sibling_.reset();
  const platform::base::WeakPtr<MenuBar> self = weak_factory_.GetWeakPtr();
  HostWindow* window = window_;
  OnBeforeExecuteCommand();
  // The bar may be gone now (an auto-hidden bar is not destroyed, but
  // script may have removed the menu); the command still runs.
  RootView::ScopedActivationWindow scope(self ? window : nullptr);
  model->ActivatedAt(index, event_flags);
}

// True means the key is used up here. Left inside a nested level and Right on an item with a
// submenu return false, so the drop-down can close or open that level itself.
bool MenuBar::HandleDropDownKey(uint16_t key_code) {
  if (!runner_ || !runner_->IsRunning() || !open_index_) return false;
  if (key_code != ui::VK_LEFT && key_code != ui::VK_RIGHT) return false;
  const auto& levels = runner_->levels();
  if (key_code == ui::VK_LEFT && levels.size() > 1) return false;
  if (key_code == ui::VK_RIGHT) {
    const auto& level = levels.back();
    if (level.highlighted &&
        level.model->GetTypeAt(*level.highlighted) == ui::SimpleMenuModel::kTypeSubmenu)
      return false;
  }
  const size_t count = children().size();
  // With a single button there is nowhere to go, but the key is still consumed.
  if (count < 2) return true;
  // Wraps at both ends. With 3 buttons, Right from 2 gives 0, and Left from 0 gives (0 + 3 - 1) %
  // 3 = 2; adding count first keeps the unsigned index from going below zero.
  const size_t next = key_code == ui::VK_RIGHT ? (*open_index_ + 1) % count
                                               : (*open_index_ + count - 1) % count;
  pending_sibling_ = next;
  pending_by_keyboard_ = true;
  // The switch happens once this menu has closed (from a posted task).
  runner_->Cancel();
  return true;
}

bool MenuBar::GetMenuButtonFromScreenPoint(const ui::Point& screen_point, AppMenuModel** submenu,
                                           SubmenuButton** button) const {
  // The out parameters are written only when the result is true. A button whose item has no
  // submenu, or whose index is past the model's end, is passed over.
  AppMenuModel* model = model_.get();
  if (!model || !RectContains(GetBoundsInScreen(), screen_point)) return false;
  for (size_t i = 0; i < children().size(); ++i) {
    if (!RectContains(button_at(i)->GetBoundsInScreen(), screen_point)) continue;
    if (i >= model->GetItemCount() ||
        model->GetTypeAt(i) != ui::SimpleMenuModel::kTypeSubmenu)
      continue;
    *submenu = model->GetSubmenuModelAt(i);
    *button = button_at(i);
    return true;
  }
  return false;
}

// ---- Pane focus ------------------------------------------------------------------

// The window's focus manager, whether the bar is in the window's tree
// (shown) or not: what is registered there must come out again even when
// the bar was hidden first.
void MenuBar::RegisterPaneAccelerators() {
  views::Widget* widget = window_->GetWidget();
  views::FocusManager* focus_manager = widget ? widget->GetFocusManager() : nullptr;
  if (!focus_manager) return;
  for (uint16_t key : kPaneKeys)
    focus_manager->RegisterAccelerator(ui::Accelerator(key, ui::EF_NONE),
                                       views::FocusManager::Priority::kHigh, this);
  focus_manager->RegisterAccelerator(ui::Accelerator(ui::VK_MENU, ui::EF_ALT_DOWN),
                                     views::FocusManager::Priority::kHigh, this);
}

void MenuBar::UnregisterPaneAccelerators() {
  views::Widget* widget = window_->GetWidget();
  if (views::FocusManager* focus_manager = widget ? widget->GetFocusManager() : nullptr)
    focus_manager->UnregisterAccelerators(this);
}

void MenuBar::SetPaneFocus() {
  if (children().empty()) return;
  // Calling this again while the pane has focus must not register the keys a second time.
  if (!pane_has_focus_) {
    pane_has_focus_ = true;
    RegisterPaneAccelerators();
  }
  if (!focused_button_) focused_button_ = 0;
  if (views::Widget* widget = window_->GetWidget())
    if (views::FocusManager* focus_manager = widget->GetFocusManager())
      focus_manager->SetFocusedView(button_at(*focused_button_));
  SetAcceleratorVisibility(true);
}

// Does not move the keyboard focus itself; the callers follow it with RestoreFocus.
void MenuBar::RemovePaneFocus() {
  if (!pane_has_focus_) return;
  pane_has_focus_ = false;
  focused_button_.reset();
  UnregisterPaneAccelerators();
  SetAcceleratorVisibility(false);
}

void MenuBar::MoveFocus(int step) {
  const size_t count = children().size();
  if (count == 0 || !focused_button_) return;
  focused_button_ = step > 0 ? (*focused_button_ + 1) % count : (*focused_button_ + count - 1) % count;
  if (views::Widget* widget = window_->GetWidget())
    if (views::FocusManager* focus_manager = widget->GetFocusManager())
      focus_manager->SetFocusedView(button_at(*focused_button_));
}

bool MenuBar::AcceleratorPressed(const ui::Accelerator& accelerator) {
  // Returning false leaves the key to other handlers.
  if (!pane_has_focus_ || !focused_button_) return false;
  switch (accelerator.key_code()) {
    case ui::VK_LEFT:
      MoveFocus(-1);
      return true;
    case ui::VK_RIGHT:
      MoveFocus(1);
      return true;
    case ui::VK_HOME:
      // Set to the last button so that one step forward wraps to the first: with 4 buttons, (3 +
      // 1) % 4 = 0. End does the reverse, stepping back from 0 to 3.
      focused_button_ = children().size() - 1;
      MoveFocus(1);
      return true;
    case ui::VK_END:
      focused_button_ = 0;
      MoveFocus(-1);
      return true;
    case ui::VK_RETURN:
    case ui::VK_SPACE:
    case ui::VK_DOWN:
    case ui::VK_UP:
      ButtonPressed(*focused_button_, /*by_keyboard=*/true);
      return true;
    case ui::VK_ESCAPE:
    case ui::VK_MENU: {
      // Alt leaves the bar as Escape does.
      RemovePaneFocus();
      root_view_->RestoreFocus();
      return true;
    }
    default:
      return false;
  }
}

void MenuBar::OnWindowNotice() {
  SetBackgroundColor(background_color_);
  SetAcceleratorVisibility(pane_has_focus_);
}

}  // namespace brivanel
