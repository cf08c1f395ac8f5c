/*
 * Turns one colour text into a packed 0xAARRGGBB integer, or into nothing when the text is
 * malformed. ParseCssColor trims and lowercases it, then takes one of three paths: hex digits
 * after "#", a binary search of the name table when there is no "(", or a function with arguments.
 * For a function, ParseArguments first settles separators and component count, and ParseRgb or
 * ParseHsl then checks units and converts, relying on that count. Wrong syntax is refused, while
 * numbers out of range are clamped during conversion. Nothing is kept between calls.
 */
#include "platform/ui/css_color.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/base/strings.h"

namespace platform::ui {
namespace {

// Names are lowercase because the lookup key is lowercased first. Both spellings of the greys have
// entries of their own, so no alias step is needed.
struct NamedColor {
  std::string_view name;
  uint32_t argb;
};

// Sorted by name for the binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xFFF0F8FF},
    {"antiquewhite", 0xFFFAEBD7},
    {"aqua", 0xFF00FFFF},
    {"aquamarine", 0xFF7FFFD4},
    {"azure", 0xFFF0FFFF},
    {"beige", 0xFFF5F5DC},
    {"bisque", 0xFFFFE4C4},
    {"black", 0xFF000000},
    {"blanchedalmond", 0xFFFFEBCD},
    {"blue", 0xFF0000FF},
    {"blueviolet", 0xFF8A2BE2},
    {"brown", 0xFFA52A2A},
    {"burlywood", 0xFFDEB887},
    {"cadetblue", 0xFF5F9EA0},
    {"chartreuse", 0xFF7FFF00},
    {"chocolate", 0xFFD2691E},
    {"coral", 0xFFFF7F50},
    {"cornflowerblue", 0xFF6495ED},
    {"cornsilk", 0xFFFFF8DC},
    {"crimson", 0xFFDC143C},
    {"cyan", 0xFF00FFFF},
    {"darkblue", 0xFF00008B},
    {"darkcyan", 0xFF008B8B},
    {"darkgoldenrod", 0xFFB8860B},
    {"darkgray", 0xFFA9A9A9},
    {"darkgreen", 0xFF006400},
    {"darkgrey", 0xFFA9A9A9},
    {"darkkhaki", 0xFFBDB76B},
    {"darkmagenta", 0xFF8B008B},
    {"darkolivegreen", 0xFF556B2F},
    {"darkorange", 0xFFFF8C00},
    {"darkorchid", 0xFF9932CC},
    {"darkred", 0xFF8B0000},
    {"darksalmon", 0xFFE9967A},
    {"darkseagreen", 0xFF8FBC8F},
    {"darkslateblue", 0xFF483D8B},
    {"darkslategray", 0xFF2F4F4F},
    {"darkslategrey", 0xFF2F4F4F},
    {"darkturquoise", 0xFF00CED1},
    {"darkviolet", 0xFF9400D3},
    {"deeppink", 0xFFFF1493},
    {"deepskyblue", 0xFF00BFFF},
    {"dimgray", 0xFF696969},
    {"dimgrey", 0xFF696969},
    {"dodgerblue", 0xFF1E90FF},
    {"firebrick", 0xFFB22222},
    {"floralwhite", 0xFFFFFAF0},
    {"forestgreen", 0xFF228B22},
    {"fuchsia", 0xFFFF00FF},
    {"gainsboro", 0xFFDCDCDC},
    {"ghostwhite", 0xFFF8F8FF},
    {"gold", 0xFFFFD700},
    {"goldenrod", 0xFFDAA520},
    {"gray", 0xFF808080},
    {"green", 0xFF008000},
    {"greenyellow", 0xFFADFF2F},
    {"grey", 0xFF808080},
    {"honeydew", 0xFFF0FFF0},
    {"hotpink", 0xFFFF69B4},
    {"indianred", 0xFFCD5C5C},
    {"indigo", 0xFF4B0082},
    {"ivory", 0xFFFFFFF0},
    {"khaki", 0xFFF0E68C},
    {"lavender", 0xFFE6E6FA},
    {"lavenderblush", 0xFFFFF0F5},
    {"lawngreen", 0xFF7CFC00},
    {"lemonchiffon", 0xFFFFFACD},
    {"lightblue", 0xFFADD8E6},
    {"lightcoral", 0xFFF08080},
    {"lightcyan", 0xFFE0FFFF},
    {"lightgoldenrodyellow", 0xFFFAFAD2},
    {"lightgray", 0xFFD3D3D3},
    {"lightgreen", 0xFF90EE90},
    {"lightgrey", 0xFFD3D3D3},
    {"lightpink", 0xFFFFB6C1},
    {"lightsalmon", 0xFFFFA07A},
    {"lightseagreen", 0xFF20B2AA},
    {"lightskyblue", 0xFF87CEFA},
    {"lightslategray", 0xFF778899},
    {"lightslategrey", 0xFF778899},
    {"lightsteelblue", 0xFFB0C4DE},
    {"lightyellow", 0xFFFFFFE0},
    {"lime", 0xFF00FF00},
    {"limegreen", 0xFF32CD32},
    {"linen", 0xFFFAF0E6},
    {"magenta", 0xFFFF00FF},
    {"maroon", 0xFF800000},
    {"mediumaquamarine", 0xFF66CDAA},
    {"mediumblue", 0xFF0000CD},
    {"mediumorchid", 0xFFBA55D3},
    {"mediumpurple", 0xFF9370DB},
    {"mediumseagreen", 0xFF3CB371},
    {"mediumslateblue", 0xFF7B68EE},
    {"mediumspringgreen", 0xFF00FA9A},
    {"mediumturquoise", 0xFF48D1CC},
    {"mediumvioletred", 0xFFC71585},
    {"midnightblue", 0xFF191970},
    {"mintcream", 0xFFF5FFFA},
    {"mistyrose", 0xFFFFE4E1},
    {"moccasin", 0xFFFFE4B5},
    {"navajowhite", 0xFFFFDEAD},
    {"navy", 0xFF000080},
    {"oldlace", 0xFFFDF5E6},
    {"olive", 0xFF808000},
    {"olivedrab", 0xFF6B8E23},
    {"orange", 0xFFFFA500},
    {"orangered", 0xFFFF4500},
    {"orchid", 0xFFDA70D6},
    {"palegoldenrod", 0xFFEEE8AA},
    {"palegreen", 0xFF98FB98},
    {"paleturquoise", 0xFFAFEEEE},
    {"palevioletred", 0xFFDB7093},
    {"papayawhip", 0xFFFFEFD5},
    {"peachpuff", 0xFFFFDAB9},
    {"peru", 0xFFCD853F},
    {"pink", 0xFFFFC0CB},
    {"plum", 0xFFDDA0DD},
    {"powderblue", 0xFFB0E0E6},
    {"purple", 0xFF800080},
    {"rebeccapurple", 0xFF663399},
    {"red", 0xFFFF0000},
    {"rosybrown", 0xFFBC8F8F},
    {"royalblue", 0xFF4169E1},
    {"saddlebrown", 0xFF8B4513},
    {"salmon", 0xFFFA8072},
    {"sandybrown", 0xFFF4A460},
    {"seagreen", 0xFF2E8B57},
    {"seashell", 0xFFFFF5EE},
    {"sienna", 0xFFA0522D},
    {"silver", 0xFFC0C0C0},
    {"skyblue", 0xFF87CEEB},
    {"slateblue", 0xFF6A5ACD},
    {"slategray", 0xFF708090},
    {"slategrey", 0xFF708090},
    {"snow", 0xFFFFFAFA},
    {"springgreen", 0xFF00FF7F},
    {"steelblue", 0xFF4682B4},
    {"tan", 0xFFD2B48C},
    {"teal", 0xFF008080},
    {"thistle", 0xFFD8BFD8},
    {"tomato", 0xFFFF6347},
    {"transparent", 0x00000000},
    {"turquoise", 0xFF40E0D0},
    {"violet", 0xFFEE82EE},
    {"wheat", 0xFFF5DEB3},
    {"white", 0xFFFFFFFF},
    {"whitesmoke", 0xFFF5F5F5},
    {"yellow", 0xFFFFFF00},
    {"yellowgreen", 0xFF9ACD32},
};

// Strict "less than" between neighbours also refuses duplicates, not just wrong order.
constexpr bool NamedColorsSorted() {
  for (size_t i = 1; i < std::size(kNamedColors); ++i)
    if (!(kNamedColors[i - 1].name < kNamedColors[i].name)) return false;
  return true;
}
// A misplaced entry stops the build here; otherwise std::lower_bound could silently miss names
// that are in the table.
static_assert(NamedColorsSorted());

// Each argument must already be within 0 to 255, since a larger one would spill into the channel
// above it.
constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Clamping comes before the cast so that the result fits a byte. Halves round away from zero:
// 127.5 becomes 128.
uint8_t ToByte(double value) {
  // NaN never reaches here: the number reader refuses it.
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// Expects a hex digit and does not check; ParseHex tests the whole text before calling it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Takes the digits without the "#". An empty text passes the digit test but is then refused by the
// length switch.
std::optional<uint32_t> ParseHex(std::string_view digits) {
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return base::IsHexDigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  auto at = [&](size_t i) { return static_cast<uint32_t>(HexValue(digits[i])); };
  switch (digits.size()) {
    case 3:
    case 4: {
      // Multiplying by 17 doubles a digit, as 0xF * 17 is 0xFF and 0x8 * 17 is 0x88. So "f80"
      // gives 0xFFFF8800, with alpha opaque when no fourth digit is present.
      uint32_t a = digits.size() == 4 ? at(3) * 17 : 255;
      return Pack(a, at(0) * 17, at(1) * 17, at(2) * 17);
    }
    case 6:
    case 8: {
      // Alpha is written last in the text but packed into the top byte: "11223380" gives
      // 0x80112233.
      uint32_t a = digits.size() == 8 ? at(6) * 16 + at(7) : 255;
      return Pack(a, at(0) * 16 + at(1), at(2) * 16 + at(3), at(4) * 16 + at(5));
    }
    default:
      return std::nullopt;
  }
}

// One component of a functional colour: a number with an optional unit.
struct Component {
  // Held as written, not scaled: "50%" is stored as 50 with kPercent, and each user applies its
  // own scale.
  double value = 0;
  enum class Unit { kNone, kPercent, kDeg, kRad, kGrad, kTurn } unit = Unit::kNone;
};

// Splits the argument text into components and separators. Legacy syntax
// separates every component with commas; modern syntax uses spaces and a
// "/" before alpha. Mixing them is refused.
struct Arguments {
  std::vector<Component> components;
  // When set, components[3] exists and is the alpha.
  bool has_alpha = false;
  bool legacy = false;
};

// Reads one number and its unit from the front of the text. The text is advanced only on success;
// on failure the output may already be partly written, so callers must drop it. For "-1.5e2deg 4"
// it yields -150 with kDeg and leaves " 4".
bool ParseNumber(std::string_view* text, Component* out) {
  std::string_view s = *text;
  // Counts the digits from a position without moving the outer index, so a caller can look ahead
  // before deciding to consume them.
  auto digits_from = [&](size_t i) {
    size_t start = i;
    while (i < s.size() && base::IsAsciiDigit(static_cast<unsigned char>(s[i]))) ++i;
    return i - start;
  };
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t whole = digits_from(i);
  i += whole;
  if (i < s.size() && s[i] == '.') {
    size_t fraction = digits_from(i + 1);
    // A point needs a digit after it, so "1." is refused while ".5" is accepted without a whole
    // part.
    if (!fraction) return false;
    i += 1 + fraction;
  } else if (!whole) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    size_t exponent = digits_from(e);
    // The exponent is consumed only if it has digits. In "1e" the index stays before the "e",
    // which then fails the letter check below.
    if (exponent) i = e + exponent;
  }
  double value = 0;
  // An exponent can exceed what a double holds, as in "1e999"; an infinite result is refused here
  // rather than clamped later.
  if (!base::StringToDouble(s.substr(0, i), &value) || !std::isfinite(value)) return false;
  out->value = value;
  s.remove_prefix(i);
  struct UnitName {
    std::string_view name;
    Component::Unit unit;
  };
  static constexpr UnitName kUnits[] = {
      {"%", Component::Unit::kPercent}, {"deg", Component::Unit::kDeg},
      {"grad", Component::Unit::kGrad}, {"rad", Component::Unit::kRad},
      {"turn", Component::Unit::kTurn},
  };
  out->unit = Component::Unit::kNone;
  // No unit here is a prefix of another, so the first match is the right one and table order does
  // not matter.
  for (const UnitName& unit : kUnits) {
    if (s.starts_with(unit.name)) {
      out->unit = unit.unit;
      s.remove_prefix(unit.name.size());
      break;
    }
  }
  // A number runs into a letter only through a unit.
  if (!s.empty() && (base::IsAsciiAlpha(static_cast<unsigned char>(s[0])) || s[0] == '.'))
    return false;
  *text = s;
  return true;
}

void SkipSpace(std::string_view* s) {
  while (!s->empty() && base::IsAsciiWhitespace(static_cast<unsigned char>((*s)[0])))
    s->remove_prefix(1);
}

// Success guarantees three or four components, with the fourth present exactly when has_alpha is
// set. ParseRgb and ParseHsl index the vector on that promise. Components are appended, so the
// output must start empty.
bool ParseArguments(std::string_view s, Arguments* out) {
  SkipSpace(&s);
  int commas = 0;
  bool slash = false;
  while (true) {
    Component component;
    // Each pass needs a number, so empty arguments, a doubled comma or a trailing separator all
    // fail here.
    if (!ParseNumber(&s, &component)) return false;
    out->components.push_back(component);
    if (out->components.size() > 4) return false;
    SkipSpace(&s);
    if (s.empty()) break;
    if (s[0] == ',') {
      if (slash) return false;
      ++commas;
      s.remove_prefix(1);
    } else if (s[0] == '/') {
      // A slash is allowed once, straight after the third component, and not once a comma was
      // seen.
      if (slash || commas || out->components.size() != 3) return false;
      slash = true;
      s.remove_prefix(1);
    }
    SkipSpace(&s);
  }
  size_t n = out->components.size();
  if (commas) {
    // Every gap is a comma: three or four components.
    if (commas != static_cast<int>(n) - 1 || n < 3) return false;
    out->legacy = true;
    out->has_alpha = n == 4;
  } else {
    // Four components without a slash, as in "1 2 3 4", are refused: in the space form only the
    // slash marks an alpha.
    if (slash ? n != 4 : n != 3) return false;
    out->has_alpha = slash;
  }
  return true;
}

// Treats every unit but percent as a plain number, so callers check the unit first. Both "50%" and
// "0.5" give 127.5, rounded to 128.
uint8_t AlphaByte(const Component& c) {
  double alpha = c.unit == Component::Unit::kPercent ? c.value / 100 : c.value;
  return ToByte(std::clamp(alpha, 0.0, 1.0) * 255);
}

std::optional<uint32_t> ParseRgb(const Arguments& args) {
  using Unit = Component::Unit;
  uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const Component& c = args.components[i];
    if (c.unit != Unit::kNone && c.unit != Unit::kPercent) return std::nullopt;
    // The legacy form takes all numbers or all percentages.
    if (args.legacy && c.unit != args.components[0].unit) return std::nullopt;
    // A percentage is scaled to 255 and a plain number is used as it is: "50%" becomes 127.5 and
    // then 128. ToByte clamps, so "300" ends as 255.
    channels[i] = ToByte(c.unit == Unit::kPercent ? c.value * 255 / 100 : c.value);
  }
  if (args.has_alpha && args.components[3].unit != Unit::kNone &&
      args.components[3].unit != Unit::kPercent)
    return std::nullopt;
  uint8_t alpha = args.has_alpha ? AlphaByte(args.components[3]) : 255;
  return Pack(alpha, channels[0], channels[1], channels[2]);
}

// A hue without a unit counts as degrees. "0.25turn" and "100grad" both give 90. Percent would
// also fall into the default case, so ParseHsl refuses it beforehand.
double HueToDegrees(const Component& c) {
  switch (c.unit) {
    case Component::Unit::kRad:
      return c.value * 180 / M_PI;
    case Component::Unit::kGrad:
      return c.value * 360 / 400;
    case Component::Unit::kTurn:
      return c.value * 360;
    default:
      return c.value;
  }
}

std::optional<uint32_t> ParseHsl(const Arguments& args) {
  using Unit = Component::Unit;
  const Component& hue = args.components[0];
  if (hue.unit == Unit::kPercent) return std::nullopt;
  for (int i = 1; i < 3; ++i) {
    Unit unit = args.components[i].unit;
    // Saturation and lightness are percentages; the modern form also takes
    // plain numbers on the same scale.
    if (unit != Unit::kPercent && (args.legacy || unit != Unit::kNone)) return std::nullopt;
  }
  if (args.has_alpha && args.components[3].unit != Unit::kNone &&
      args.components[3].unit != Unit::kPercent)
    return std::nullopt;
  double h = std::fmod(HueToDegrees(hue), 360.0);
  // std::fmod keeps the sign of its first argument, so -90 stays -90 and becomes 270 here.
  if (h < 0) h += 360;
  double s = std::clamp(args.components[1].value, 0.0, 100.0) / 100;
  double l = std::clamp(args.components[2].value, 0.0, 100.0) / 100;
  // Computes one channel directly from hue, saturation and lightness; the offsets 0, 8 and 4
  // select red, green and blue. For hue 120, saturation 1 and lightness 0.5, k is 4, 0 and 8,
  // giving 0, 1 and 0, which is pure green.
  auto channel = [&](double n) {
    double k = std::fmod(n + h / 30, 12.0);
    double a = s * std::min(l, 1 - l);
    return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  uint8_t alpha = args.has_alpha ? AlphaByte(args.components[3]) : 255;
  return Pack(alpha, ToByte(channel(0) * 255), ToByte(channel(8) * 255), ToByte(channel(4) * 255));
}

}  // namespace

std::optional<uint32_t> ParseCssColor(std::string_view text) {
  // This string owns the characters that every view below points into, so it must live until the
  // function returns.
  std::string lowered = base::ToLowerASCII(base::TrimWhitespaceASCII(text));
  std::string_view s = lowered;
  if (s.empty()) return std::nullopt;
  if (s[0] == '#') return ParseHex(s.substr(1));

  size_t open = s.find('(');
  if (open == std::string_view::npos) {
    auto it =
        std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), s,
                         [](const NamedColor& c, std::string_view key) { return c.name < key; });
    if (it == std::end(kNamedColors) || it->name != s) return std::nullopt;
    return it->argb;
  }
  // With ")" last and "(" found earlier, the length taken below cannot go negative: "rgb(1,2,3)"
  // has size 10 and open 3, leaving the 5 characters "1,2,3".
  if (s.back() != ')') return std::nullopt;
  std::string_view function = s.substr(0, open);
  Arguments args;
  if (!ParseArguments(s.substr(open + 1, s.size() - open - 2), &args)) return std::nullopt;
  // The name must touch the bracket, since "rgb " with a space matches nothing. Either spelling
  // takes an optional alpha.
  if (function == "rgb" || function == "rgba") return ParseRgb(args);
  if (function == "hsl" || function == "hsla") return ParseHsl(args);
  return std::nullopt;
}

}  // namespace platform::ui
