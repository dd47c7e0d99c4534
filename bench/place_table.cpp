/*
 * Generates place tables whose content depends only on the entry count, so equal counts give
 * identical files. The text is built in memory and written in one go. EntryAddress computes a key
 * from its index alone, so a caller can name an existing entry without reading the file.
 */
#include "place_table.h"

#include <cstdio>
#include <fstream>

namespace tolvane::bench {

const char* const kMissKeys[8] = {"99:999/999.9", "99:999/999.*", "99:999/999", "99:999/*",
                                  "99:999",       "99:*",         "99",         "*"};

namespace {

// Place names of about the length that real tables use.
const char* const kPlaces[] = {"Northbridge",  "Lakeside",   "Old Harbour", "Eastfield",
                               "Kingsmoor",    "Riverton",   "Ashby",       "Grey Valley",
                               "Marsh End",    "Stonehaven", "Westcliff",   "Brookmill",
                               "Hollow Creek", "Fairport",   "Elmstead",    "Highgate"};

std::string Number(uint32_t value) {
  char text[16];
  int length = std::snprintf(text, sizeof text, "%u", value);
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

}  // namespace

std::string EntryAddress(uint32_t index) {
  // Index 16885 is past the first zone's 16800 entries and gives 2:101/2.
  uint32_t zone = 1 + index / (kNodesPerNet * kNetsPerZone);
  uint32_t net = 100 + (index / kNodesPerNet) % kNetsPerZone;
  uint32_t node = 1 + index % kNodesPerNet;
  return Number(zone) + ":" + Number(net) + "/" + Number(node);
}

uint64_t WritePlaceTable(const std::string& path, uint32_t entries) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return 0;
  }
  std::string text;
  text.reserve(size_t{entries} * 32 + 256);
  text += "; Place table of " + Number(entries) + " entries\r\n";
  text += "[App's]\r\nRefreshTime=100\r\nDispHdrNodeX=44\r\nColor=14\r\n\r\n[City]\r\n";
  for (uint32_t i = 0; i < entries; ++i) {
    text += EntryAddress(i);
    text += '=';
    // The step of 7 shares no factor with 16, so 16 successive entries within a net get different
    // names; the second term shifts the sequence by one per net.
    text += kPlaces[(i * 7 + i / kNodesPerNet) % 16];
    text += ", ";
    text += Number(1000 + i % 9000);
    if (i % 2 == 0) {
      text += ";C:" + Number(10 + i % 6);
    }
    text += "\r\n";
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so the test below also catches a late write error.
  out.close();
  return out ? text.size() : 0;
}

}  // namespace tolvane::bench
