/*
 * Computes a 16-bit CRC in blocks of sixteen bytes. Tables built once, at the first call, give
 * each byte's share according to how many bytes follow it, and a loop over single bytes finishes
 * what is left. The crc argument is the running state, so a text fed in pieces gives the same
 * value as the whole.
 */
#include "nodelist/crc16.h"

namespace tolvane::nodelist {
namespace {

// Tables for sixteen bytes a step: entries[k][b] is the CRC of the byte b followed by k zero
// bytes.
constexpr int kStep = 16;

struct Tables {
  uint16_t entries[kStep][256];
};

Tables MakeTables() {
  Tables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    // The shifts leave stray bits above bit 15; the cast drops them.
    tables.entries[0][byte] = static_cast<uint16_t>(crc);
  }
  for (int k = 1; k < kStep; ++k) {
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
  for (; i + kStep <= length; i += kStep) {
    const uint8_t* b = bytes + i;
    // The old CRC overlaps the block's first two bytes; b[0] has fifteen bytes after it, hence
    // table 15.
    uint32_t first = (crc >> 8) ^ b[0];
    uint32_t second = (crc & 0xFF) ^ b[1];
    crc = static_cast<uint16_t>(t[15][first] ^ t[14][second] ^ t[13][b[2]] ^ t[12][b[3]] ^
                                t[11][b[4]] ^ t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^
                                t[6][b[9]] ^ t[5][b[10]] ^ t[4][b[11]] ^ t[3][b[12]] ^ t[2][b[13]] ^
                                t[1][b[14]] ^ t[0][b[15]]);
  }
  for (; i < length; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace tolvane::nodelist
