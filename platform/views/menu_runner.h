// Runs a menu model as a menu over a widget. Nothing is drawn: a run is
// state (the model, the anchor in screen DIP, the source type, the open
// submenus with their highlighted items) that keys and choices drive.
//
// Runs never block: RunMenuAt returns at once and the menu stays open until
// an item is chosen, the run is cancelled, its widget goes or the runner is
// destroyed. Whatever ends it, the open models hear that they closed
// (deepest submenu first), a chosen item's command runs after that, and the
// closed callback runs from a task posted to the current thread, once per
// run. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"
#include "platform/ui/menu_model.h"
#include "platform/views/widget.h"

namespace platform::views {

enum class MenuAnchorPosition : int32_t { kTopLeft = 0, kTopRight = 1, kBottomCenter = 2 };

class MenuRunner : public WidgetObserver {
 public:
  enum RunTypes : int32_t {
    // Letters choose the items whose labels mark them with "&".
    kHasMnemonics = 1 << 0,
    kIsNested = 1 << 1,
    kForDrop = 1 << 2,
    kContextMenu = 1 << 3,
  };

  // One open menu of a run: the root or a submenu opened from it.
  struct Level {
    ui::SimpleMenuModel* model = nullptr;
    // Keeps a submenu's model alive while it is open (null for the root,
    // whose owner owns the runner).
    std::shared_ptr<void> keep_alive;
    // The highlighted item; none when nothing is highlighted.
    std::optional<size_t> highlighted;
  };

  // The model is not owned and must outlive the runner.
  MenuRunner(ui::SimpleMenuModel* model, int32_t run_types,
             base::RepeatingClosure on_menu_closed);
  // Closes a running menu, as Cancel does.
  ~MenuRunner() override;
  MenuRunner(const MenuRunner&) = delete;
  MenuRunner& operator=(const MenuRunner&) = delete;

  // Opens the menu: the model hears it is about to show. The button
  // controller is not used here. A runner that is running is left as it is.
  void RunMenuAt(Widget* parent, void* button_controller, const ui::Rect& anchor,
                 MenuAnchorPosition position, int32_t source_type);
  bool IsRunning() const { return running_; }
  // Closes the menu without choosing an item.
  void Cancel();

  // A key pressed while the menu is open, from the window's key path:
  // Up/Down move the highlight over the items that show, Right and Enter
  // open a highlighted submenu, Enter chooses a highlighted item, Left and
  // Escape close the innermost submenu (Escape closes the menu from the
  // root), and a letter chooses the item whose mnemonic it is (several
  // items with one mnemonic: the highlight moves to the next). True when
  // the menu used the key.
  bool OnKeyPressed(uint16_t key_code, int32_t event_flags);
  // A click on item `index` of open level `depth` (0: the root): a submenu
  // opens, an enabled item that shows is chosen. Levels deeper than
  // `depth` close first. False when the item cannot be clicked.
  bool ClickItem(size_t depth, size_t index, int32_t event_flags);

  // What runs a chosen item in place of the model's own activation (a
  // menu bar runs it as its window's); it gets the model, the index and
  // the event flags. The runner may be gone by then.
  using CommandRunner = base::RepeatingCallback<void(ui::SimpleMenuModel*, size_t, int32_t)>;
  void set_command_runner(CommandRunner runner) { command_runner_ = std::move(runner); }

  const std::vector<Level>& levels() const { return levels_; }
  Widget* parent() const { return parent_; }
  const ui::Rect& anchor() const { return anchor_; }
  MenuAnchorPosition anchor_position() const { return anchor_position_; }
  int32_t source_type() const { return source_type_; }
  int32_t run_types() const { return run_types_; }
  ui::SimpleMenuModel* model() const { return model_; }

  // Every running menu, in the order they opened.
  static std::vector<MenuRunner*> GetRunningMenus();
  // The latest running menu over `widget`, or null: where the widget's key
  // path sends keys first.
  static MenuRunner* GetRunningMenuForWidget(const Widget* widget);

  // The mnemonic of a label: the character after a single "&" (lower
  // case for ASCII letters); none without one ("&&" is a plain "&").
  static std::optional<char16_t> MnemonicOf(const std::u16string& label);

 private:
  // Whether the item can be highlighted: it shows and is no separator.
  static bool IsSelectable(const ui::SimpleMenuModel* model, size_t index);
  void MoveHighlight(int step);
  bool OpenSubmenu(size_t index);
  void CloseInnermostSubmenu();
  // Ends the run; a chosen item is (model, index) of one of the open
  // levels. The runner may be gone when this returns.
  void Close(ui::SimpleMenuModel* chosen_model, size_t chosen_index, int32_t event_flags);
  void StopObservingParent();

  // WidgetObserver: the menu closes with its widget.
  void OnWidgetClosing(Widget* widget) override;
  void OnWidgetDestroying(Widget* widget) override;

  ui::SimpleMenuModel* const model_;
  const int32_t run_types_;
  base::RepeatingClosure on_menu_closed_;
  CommandRunner command_runner_;
  bool running_ = false;
  Widget* parent_ = nullptr;
  ui::Rect anchor_;
  MenuAnchorPosition anchor_position_ = MenuAnchorPosition::kTopLeft;
  int32_t source_type_ = 0;
  std::vector<Level> levels_;
  base::WeakPtrFactory<MenuRunner> weak_factory_{this};
};

}  // namespace platform::views
