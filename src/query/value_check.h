// Checks of single values shared by [App's] and [City]: color tags, colors, and notes that
// became part of a value.
#pragma once

#include <cstdint>
#include <string>

#include "query/check_context.h"

namespace tolvane::query {

// "15 on 15 (white on white)" and the flags above the two colors.
std::string ColorWords(uint32_t color);

// A color whose foreground equals its background, or one beyond 0 to 255: the trouble in words
// to follow "which" ("cannot be seen: ..."), or empty when there is none.
std::string ColorTrouble(uint32_t color);

// The color tag of a value as read (code page text): a tag without digits, a color that cannot
// be read, text behind the tag, a tag in lower case.
void CheckColorTag(const CheckedFile& file, const IniKey& key, const std::string& what,
                   const std::string& value);

// A note written behind a value (" ; "), which the reader keeps as part of it.
void CheckNoteInValue(const CheckedFile& file, const IniKey& key, const std::string& what,
                      const std::string& value);

}  // namespace tolvane::query
