/*
 * Splits a command line into arguments and does the reverse quoting. The program is parsed apart
 * from the later arguments because a backslash has no special meaning in it, which is why it also
 * has a quoting function of its own. The split walks the text once with a single index, and the
 * quote state starts afresh for each argument.
 */
#include "platform/win/win_command_line.h"

namespace platform::win {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> CommandLineToArgvW(std::u16string_view text) {
  std::vector<std::u16string> argv;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size()) return argv;

  // The program: no escapes at all.
  std::u16string program;
  if (text[i] == u'"') {
    ++i;
    while (i < text.size() && text[i] != u'"') program += text[i++];
    // Without a closing quote the program runs to the end of the text.
    if (i < text.size()) ++i;  // the closing quote
  } else {
    while (i < text.size() && !IsBlank(text[i])) program += text[i++];
  }
  argv.push_back(std::move(program));

  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    std::u16string argument;
    bool quoted = false;
    // Quotes switch the state without ending the argument, so a"b c"d is the one argument ab cd,
    // and a bare pair of quotes still yields an empty argument.
    while (i < text.size() && (quoted || !IsBlank(text[i]))) {
      if (text[i] == u'\\') {
        size_t slashes = 0;
        while (i < text.size() && text[i] == u'\\') {
          ++slashes;
          ++i;
        }
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash, and the quote then switches quoting. A run before anything else is kept
        // whole.
        if (i < text.size() && text[i] == u'"') {
          argument.append(slashes / 2, u'\\');
          if (slashes % 2) {
            argument += u'"';
            ++i;
          }
          // An even count leaves the quote for the next round.
        } else {
          argument.append(slashes, u'\\');
        }
      } else if (text[i] == u'"') {
        // The part stays quoted after the doubled quote, so "a""b" reads as a"b.
        if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
          argument += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += text[i++];
      }
    }
    argv.push_back(std::move(argument));
  }
  return argv;
}

std::u16string QuoteArgumentForCommandLine(std::u16string_view argument) {
  std::u16string out = u"\"";
  size_t slashes = 0;
  // Backslashes are counted but held back until the next character shows whether they must double.
  // One backslash before a quote comes out as three and the quote; one before a letter stays one.
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    if (c == u'"') {
      // Each backslash before a quote doubles, and the quote is escaped.
      out.append(slashes * 2 + 1, u'\\');
    } else {
      out.append(slashes, u'\\');
    }
    slashes = 0;
    out += c;
  }
  // Backslashes before the closing quote double, or they would escape it.
  out.append(slashes * 2, u'\\');
  out += u'"';
  return out;
}

bool QuoteProgramForCommandLine(std::u16string_view program, std::u16string* out) {
  if (program.find(u'"') != std::u16string_view::npos ||
      program.find(u'\0') != std::u16string_view::npos)
    return false;
  *out = u"\"" + std::u16string(program) + u"\"";
  return true;
}

}  // namespace platform::win
