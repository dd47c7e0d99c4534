#include "platform/posix/command_split.h"

namespace tolvane::posix {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program token: quotes and backslashes are literal; a leading quote runs to the next one.
const char* TakeProgram(const char* p, std::string* out) {
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') {
      out->push_back(*p++);
    }
    if (*p == '"') {
      ++p;  // parsing resumes right after the closing quote, even without a blank
    }
    return p;
  }
  while (*p != '\0' && !IsBlank(*p)) {
    out->push_back(*p++);
  }
  return p;
}

// One argument after the program token; returns where the scan stopped.
const char* TakeArgument(const char* p, std::string* out) {
  bool quoted = false;
  while (*p != '\0') {
    if (!quoted && IsBlank(*p)) {
      break;
    }
    if (*p == '\\') {
      size_t slashes = 0;
      while (*p == '\\') {
        ++slashes;
        ++p;
      }
      if (*p == '"') {
        out->append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          out->push_back('"');
          ++p;
        }
        // an even run leaves the quote to toggle quoting below
      } else {
        out->append(slashes, '\\');
      }
      continue;
    }
    if (*p == '"') {
      if (quoted && p[1] == '"') {
        // Two quotes inside a quoted part: a literal quote, and the quoted part ends.
        out->push_back('"');
        p += 2;
        quoted = false;
        continue;
      }
      quoted = !quoted;
      ++p;
      continue;
    }
    out->push_back(*p++);
  }
  return p;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* text) {
  std::vector<std::string> args;
  const char* p = text;
  while (IsBlank(*p)) {
    ++p;
  }
  if (*p == '\0') {
    return args;
  }
  std::string program;
  p = TakeProgram(p, &program);
  args.push_back(program);
  for (;;) {
    while (IsBlank(*p)) {
      ++p;
    }
    if (*p == '\0') {
      break;
    }
    std::string arg;
    p = TakeArgument(p, &arg);
    args.push_back(arg);
  }
  return args;
}

std::string QuoteArgument(const std::string& arg) {
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 0) {
      line.push_back(' ');
    }
    bool option =
        arg.rfind("-ini:", 0) == 0 || arg.rfind("-run:", 0) == 0 || arg.rfind("-cml:", 0) == 0;
    bool needsQuotes = arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
    // A program given as the word after a bare "-run:" is split by the program token's rule,
    // which takes backslashes literally: plain quotes then (a quote inside cannot be given).
    bool program =
        i > 0 && std::string(argv[i - 1]) == "-run:" && arg.find('"') == std::string::npos;
    if (option || !needsQuotes) {
      line += arg;
    } else {
      line += program ? "\"" + arg + "\"" : QuoteArgument(arg);
    }
  }
  return line;
}

}  // namespace tolvane::posix
