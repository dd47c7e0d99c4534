// Place tables for the benchmarks: settings files whose section "City" holds a given number of
// node entries, in the order zone, net, node (84 nodes to a net, 200 nets to a zone).
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::bench {

// Nodes per net and nets per zone of a generated table: 6 zones make 100,800 entries.
constexpr uint32_t kNodesPerNet = 84;
constexpr uint32_t kNetsPerZone = 200;

// The address of entry index (from 0), as its key is written: zone:net/node.
std::string EntryAddress(uint32_t index);

// An address that no key of any generated table answers, nor any of its wider forms (zone 99
// holds no entry in a table of fewer than 1.6 million), so a search tries all 8 keys.
constexpr char kMissAddress[] = "99:999/999.9";

// The 8 keys that a search for kMissAddress tries, narrowest first.
extern const char* const kMissKeys[8];

// Writes a settings file with a short App's section and a City section of entries lines (CR LF
// line ends, some values with a color tag). Returns its size in bytes, or 0 when it cannot be
// written.
uint64_t WritePlaceTable(const std::string& path, uint32_t entries);

}  // namespace tolvane::bench
