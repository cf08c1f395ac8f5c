// Windows' command-line rules: how a command line text splits into
// arguments (CommandLineToArgvW's rules) and how an argument is quoted so
// that the split gives it back unchanged.
//
// The program (the first element) is read as Windows reads it: a quoted
// program runs to the next quote, an unquoted one to the first space or
// tab, with no backslash rules. Later arguments follow the C runtime's
// rules: 2n backslashes before a quote are n backslashes and the quote
// opens or closes a quoted part; 2n+1 are n backslashes and a literal
// quote; "" inside a quoted part is a literal quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::win {

// The arguments of `command_line`, the program first. An empty or blank
// text gives no arguments.
std::vector<std::u16string> CommandLineToArgvW(std::u16string_view command_line);

// `argument` in double quotes, with what inside would end the quotes or
// eat a backslash escaped, so that CommandLineToArgvW gives it back as one
// argument (not the program: see QuoteProgramForCommandLine).
std::u16string QuoteArgumentForCommandLine(std::u16string_view argument);

// The program in double quotes. A program cannot hold a double quote (the
// program's rules have no escape), nor a NUL: false then, and nothing is
// written.
bool QuoteProgramForCommandLine(std::u16string_view program, std::u16string* out);

}  // namespace platform::win
