#include "nodelist/crc16.h"

namespace tolvane::nodelist {
namespace {

struct Table {
  uint16_t entries[256];
};

Table MakeTable() {
  Table table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    table.entries[byte] = static_cast<uint16_t>(crc);
  }
  return table;
}

}  // namespace

uint16_t Crc16(const char* data, size_t length, uint16_t crc) {
  static const Table table = MakeTable();
  for (size_t i = 0; i < length; ++i) {
    auto byte = static_cast<uint8_t>(data[i]);
    crc = static_cast<uint16_t>((crc << 8) ^ table.entries[((crc >> 8) ^ byte) & 0xFF]);
  }
  return crc;
}

}  // namespace tolvane::nodelist
