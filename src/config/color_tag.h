// The color tag: a settings text may end in ";C:" and a decimal color number.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace tolvane {

// Cuts a color tag off the text in place and returns its color (low 16 bits), or settings.Color
// when the text carries none.
Attribute SplitColorTag(char* text);

// The decimal value of all digits of the text, every other character skipped, wrapping in 32 bits.
int32_t SumDigits(const char* text);

}  // namespace tolvane
