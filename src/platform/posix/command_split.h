// Splitting the child's command line text into the argument vector that execvp takes.
#pragma once

#include <string>
#include <vector>

namespace tolvane::posix {

// Splits a command line by the rules of the Windows C runtime: the program name first (a leading
// quote runs to the next quote, else up to the first blank or tab, quotes and backslashes taken
// literally), then arguments separated by blanks and tabs, where 2n backslashes before a quote
// give n backslashes and the quote toggles quoting, 2n+1 give n backslashes and a literal quote,
// and backslashes before anything else stay as they are. Two quotes inside a quoted part give one
// literal quote and end the quoted part. Leading blanks and tabs are skipped; an empty or blank
// text gives no arguments at all.
std::vector<std::string> SplitCommandLine(const char* text);

// Joins the program's own arguments into its one command line text, separated by single blanks.
// An argument that is empty or holds a blank, a tab or a quote is quoted so that SplitCommandLine
// gives it back whole, unless it begins with one of the options "-ini:", "-run:" and "-cml:",
// whose values are taken as they stand.
std::string JoinArguments(int argc, const char* const* argv);

// One argument quoted by the rules that SplitCommandLine undoes: in quotes, a quote as \", and
// backslashes doubled where they stand before a quote or the closing one.
std::string QuoteArgument(const std::string& arg);

}  // namespace tolvane::posix
