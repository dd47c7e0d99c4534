// The title caption: keeps settings.Caption in the window title as prefix, whole title or suffix.
#pragma once

#include <cstdint>

namespace tolvane {

constexpr uint32_t kTitleCapacity = 280;

// The second refresh action of every tick.
void UpdateTitle();

}  // namespace tolvane
