/*
 * Turns key names and accelerator texts into key codes with modifier flags, and links the result
 * to menu items. A one-character name is read from a table built at compile time, a longer one
 * found by binary search among the sorted names. ParseAcceleratorText looks up each piece of a
 * text and sorts the codes into modifier flags and a key. CollectMenuAccelerators fills the map
 * that TriggerMenuAccelerator searches; its entries hold a bare model pointer and an item index,
 * so the models must outlive the map, and it must be collected anew when items move.
 */
#include "common/bindings/accelerator_util.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/ui/app_menu_model.h"
#include "common/bindings/names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

using platform::ui::Accelerator;

// Every name an accelerator may use besides single characters, modifiers
// included; sorted in byte order for the binary search.
constexpr NamedKey kNamedKeys[] = {
    {"alt", 0x12},
    {"altgr", 0xE1},
    {"backspace", 0x08},
    {"capslock", 0x14},
    {"cmd", 0x5B},
    {"cmdorctrl", 0x11},
    {"command", 0x5B},
    {"commandorcontrol", 0x11},
    {"control", 0x11},
    {"ctrl", 0x11},
    {"delete", 0x2E},
    {"down", 0x28},
    {"end", 0x23},
    {"enter", 0x0D},
    {"esc", 0x1B},
    {"escape", 0x1B},
    {"f1", 0x70},
    {"f10", 0x79},
    {"f11", 0x7A},
    {"f12", 0x7B},
    {"f13", 0x7C},
    {"f14", 0x7D},
    {"f15", 0x7E},
    {"f16", 0x7F},
    {"f17", 0x80},
    {"f18", 0x81},
    {"f19", 0x82},
    {"f2", 0x71},
    {"f20", 0x83},
    {"f21", 0x84},
    {"f22", 0x85},
    {"f23", 0x86},
    {"f24", 0x87},
    {"f3", 0x72},
    {"f4", 0x73},
    {"f5", 0x74},
    {"f6", 0x75},
    {"f7", 0x76},
    {"f8", 0x77},
    {"f9", 0x78},
    {"home", 0x24},
    {"insert", 0x2D},
    {"left", 0x25},
    {"medianexttrack", 0xB0},
    {"mediaplaypause", 0xB3},
    {"mediaprevioustrack", 0xB1},
    {"mediastop", 0xB2},
    {"meta", 0x5B},
    {"num0", 0x60},
    {"num1", 0x61},
    {"num2", 0x62},
    {"num3", 0x63},
    {"num4", 0x64},
    {"num5", 0x65},
    {"num6", 0x66},
    {"num7", 0x67},
    {"num8", 0x68},
    {"num9", 0x69},
    {"numadd", 0x6B},
    {"numdec", 0x6E},
    {"numdiv", 0x6F},
    {"numlock", 0x90},
    {"nummult", 0x6A},
    {"numsub", 0x6D},
    {"option", 0x12},
    {"pagedown", 0x22},
    {"pageup", 0x21},
    {"plus", 0xBB, u'+'},
    {"printscreen", 0x2C},
    {"return", 0x0D},
    {"right", 0x27},
    {"scrolllock", 0x91},
    {"shift", 0x10},
    {"space", 0x20},
    {"super", 0x5B},
    {"tab", 0x09},
    {"up", 0x26},
    {"volumedown", 0xAE},
    {"volumemute", 0xAD},
    {"volumeup", 0xAF},
};
static_assert(std::size(kNamedKeys) == 80);

// The strict comparison refuses duplicates as well as wrong order. Byte order is not number order:
// "f10" comes before "f2".
constexpr bool NamedKeysSorted() {
  for (size_t i = 1; i < std::size(kNamedKeys); ++i)
    if (!(kNamedKeys[i - 1].name < kNamedKeys[i].name)) return false;
  return true;
}
static_assert(NamedKeysSorted());

// A key_code of 0 means that the character has no key; entries the builder never sets keep it.
struct CharacterKey {
  uint16_t key_code = 0;
  bool shifted = false;
};

// Single characters 0-127 (upper-case letters are lowered before lookup).
constexpr std::array<CharacterKey, 128> MakeCharacterKeys() {
  std::array<CharacterKey, 128> keys{};
  keys['\b'] = {0x08};
  keys['\t'] = {0x09};
  keys['\r'] = {0x0D};
  keys[0x1B] = {0x1B};
  keys[' '] = {0x20};
  keys[0x7F] = {0x2E};
  // Only lower-case letters get an entry: 'c' gives 0x41 + 2 = 0x43. LookUp lowers its input
  // first, so "C" finds the same entry and does not ask for shift.
  for (int c = 'a'; c <= 'z'; ++c) keys[c] = {static_cast<uint16_t>(0x41 + (c - 'a'))};
  for (int c = '0'; c <= '9'; ++c) keys[c] = {static_cast<uint16_t>(0x30 + (c - '0'))};
  // The US layout's shifted digits: shift and the digit's key.
  constexpr char kShiftedDigits[] = ")!@#$%^&*(";
  // The position in the string is the digit, so ')' must stay first: '%' at position 5 gives 0x35
  // with shift.
  for (int d = 0; d < 10; ++d)
    keys[static_cast<unsigned char>(kShiftedDigits[d])] = {static_cast<uint16_t>(0x30 + d), true};
  struct Punctuation {
    char plain;
    char shifted;
    uint16_t key_code;
  };
  constexpr Punctuation kPunctuation[] = {
      {';', ':', 0xBA},  {'=', '+', 0xBB}, {',', '<', 0xBC},  {'-', '_', 0xBD},
      {'.', '>', 0xBE},  {'/', '?', 0xBF}, {'`', '~', 0xC0},  {'[', '{', 0xDB},
      {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
  };
  for (const Punctuation& p : kPunctuation) {
    keys[static_cast<unsigned char>(p.plain)] = {p.key_code, false};
    keys[static_cast<unsigned char>(p.shifted)] = {p.key_code, true};
  }
  return keys;
}
constexpr std::array<CharacterKey, 128> kCharacterKeys = MakeCharacterKeys();

// Returns 0 for an unknown name. A one-character name writes *shifted_char only when it needs
// shift, so the caller must clear it first.
uint16_t LookUp(std::string_view name, std::optional<char16_t>* shifted_char) {
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(platform::base::ToLowerASCII(name[0]));
    if (c >= kCharacterKeys.size() || !kCharacterKeys[c].key_code) return 0;
    if (kCharacterKeys[c].shifted) *shifted_char = static_cast<char16_t>(c);
    return kCharacterKeys[c].key_code;
  }
  std::string lowered = platform::base::ToLowerASCII(name);
  const NamedKey* end = std::end(kNamedKeys);
  const NamedKey* it = std::lower_bound(
      std::begin(kNamedKeys), end, std::string_view(lowered),
      [](const NamedKey& entry, std::string_view key) { return entry.name < key; });
  // lower_bound gives the first entry not less than the name, which need not be equal: "f25" lands
  // on "f3" and is refused here. An empty name lands on "alt" and fails likewise.
  if (it == end || it->name != lowered) return 0;
  *shifted_char = it->shifted_char;
  return it->key_code;
}

int32_t ModifierFlagOf(uint16_t key_code) {
  switch (key_code) {
    case platform::ui::VK_SHIFT:
      return platform::ui::EF_SHIFT_DOWN;
    case platform::ui::VK_CONTROL:
      return platform::ui::EF_CONTROL_DOWN;
    case platform::ui::VK_MENU:
      return platform::ui::EF_ALT_DOWN;
    case platform::ui::VK_LWIN:
      return platform::ui::EF_COMMAND_DOWN;
    case platform::ui::VK_ALTGR:
      return platform::ui::EF_ALTGR_DOWN;
    default:
      return 0;
  }
}

}  // namespace

std::span<const NamedKey> NamedKeyTable() { return kNamedKeys; }

uint16_t KeyboardCodeFromText(std::string_view name, std::optional<char16_t>* shifted_char) {
  *shifted_char = std::nullopt;
  uint16_t code = LookUp(name, shifted_char);
  if (code == 0) {
    *shifted_char = std::nullopt;
    LOG(WARNING) << kUnknownKeyNameWarning << name;
  }
  return code;
}

// *out is written only on success. For "Ctrl+!", the first piece sets control, then '!' gives 0x31
// and adds shift, so the accelerator is 0x31 with control and shift, and '!' as its shifted
// character.
bool ParseAcceleratorText(std::string_view text, Accelerator* out) {
  if (!platform::base::IsStringASCII(text)) {
    LOG(ERROR) << kNonAsciiAcceleratorError << kAcceleratorQuote << text << kAcceleratorQuote;
    return false;
  }
  int32_t modifiers = 0;
  uint16_t key_code = 0;
  std::optional<char16_t> last_shifted;
  // Pieces are trimmed and empty ones dropped, so "Ctrl + Z" reads as "Ctrl+Z". A literal '+' is
  // taken as a separator here; the name "plus" reaches that key.
  for (std::string_view piece : platform::base::SplitStringPiece(
           text, std::string_view(&kAcceleratorSeparator, 1), platform::base::TRIM_WHITESPACE,
           platform::base::SPLIT_WANT_NONEMPTY)) {
    std::optional<char16_t> shifted;
    uint16_t code = KeyboardCodeFromText(piece, &shifted);
    if (shifted) modifiers |= platform::ui::EF_SHIFT_DOWN;
    if (int32_t flag = ModifierFlagOf(code))
      modifiers |= flag;
    else
      key_code = code;
    last_shifted = shifted;
  }
  // An empty text, or one of modifiers alone such as "Ctrl+Shift", gets here with 0.
  if (key_code == 0) {
    LOG(WARNING) << text << kInvalidAcceleratorWarning;
    return false;
  }
  *out = Accelerator(key_code, modifiers);
  out->set_shifted_char(last_shifted);
  return true;
}

// The map is not cleared first, so entries from earlier calls stay unless the same accelerator
// comes up again.
void CollectMenuAccelerators(MenuAcceleratorMap* map, AppMenuModel* model) {
  for (size_t i = 0; i < model->GetItemCount(); ++i) {
    // A submenu's own row is never registered, even when it has no model.
    if (model->GetTypeAt(i) == platform::ui::SimpleMenuModel::kTypeSubmenu) {
      if (AppMenuModel* submenu = model->GetSubmenuModelAt(i))
        CollectMenuAccelerators(map, submenu);
      continue;
    }
    Accelerator accelerator;
    if (model->ShouldRegisterAcceleratorAt(i) &&
        model->GetAcceleratorAt(i, /*use_default_accelerator=*/true, &accelerator)) {
      (*map)[accelerator] = {model, static_cast<int32_t>(i)};
    }
  }
}

bool TriggerMenuAccelerator(const MenuAcceleratorMap& map, const Accelerator& accelerator) {
  auto it = map.find(accelerator);
  if (it == map.end()) return false;
  const MenuItemRef& item = it->second;
  // Asked now rather than at collection, so an item enabled or disabled since then needs no new
  // map. A disabled item gives the same false as an unknown accelerator.
  if (!item.model->IsEnabledAt(static_cast<size_t>(item.index))) return false;
  // An accelerator's modifiers are event flags already.
  item.model->ActivatedAt(static_cast<size_t>(item.index), accelerator.modifiers());
  return true;
}

}  // namespace brivanel
