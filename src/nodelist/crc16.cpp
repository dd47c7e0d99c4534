#include "nodelist/crc16.h"

namespace tolvane::nodelist {
namespace {

// Tables for eight bytes a step: entries[k][b] is the CRC of the byte b followed by k zero bytes.
struct Tables {
  uint16_t entries[8][256];
};

Tables MakeTables() {
  Tables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    tables.entries[0][byte] = static_cast<uint16_t>(crc);
  }
  for (int k = 1; k < 8; ++k) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint16_t previous = tables.entries[k - 1][byte];
      tables.entries[k][byte] =
          static_cast<uint16_t>((previous << 8) ^ tables.entries[0][previous >> 8]);
    }
  }
  return tables;
}

}  // namespace

uint16_t Crc16(const char* data, size_t length, uint16_t crc) {
  static const Tables tables = MakeTables();
  const auto& t = tables.entries;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint32_t first = (crc >> 8) ^ bytes[i];
    uint32_t second = (crc & 0xFF) ^ bytes[i + 1];
    crc = static_cast<uint16_t>(t[7][first] ^ t[6][second] ^ t[5][bytes[i + 2]] ^
                                t[4][bytes[i + 3]] ^ t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^
                                t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]]);
  }
  for (; i < length; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace tolvane::nodelist
