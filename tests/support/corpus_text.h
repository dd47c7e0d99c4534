// The text form of the profile-reader corpus, shared by the tools that replay it: fields are
// unescaped with Unescape, and the bytes a reader wrote are given back with EscapeBytes (results
// longer than 512 bytes as their length and FNV-1a hash).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvane::corpus {

inline std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 's':
        out += ' ';
        break;
      case 'x':
        if (i + 2 < text.size()) {
          out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
          i += 2;
        }
        break;
      default:
        out += '\\';
        out += next;
        break;
    }
  }
  return out;
}

inline std::string EscapeBytes(const unsigned char* bytes, size_t count) {
  char hex[32];
  if (count > 512) {
    uint32_t hash = 2166136261U;
    for (size_t i = 0; i < count; ++i) {
      hash = (hash ^ bytes[i]) * 16777619U;
    }
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(hash));
    return "@len=" + std::to_string(count) + ";fnv1a32=" + hex;
  }
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char c = bytes[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == 0) {
      out += "\\0";
    } else if ((c == ' ' && (i == 0 || i + 1 == count)) || c < 0x20 || c >= 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tolvane::corpus
