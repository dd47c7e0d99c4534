// The check value of a distribution nodelist: CRC-16 with the polynomial x^16 + x^12 + x^5 + 1
// (0x1021), most significant bit first, starting from 0 (the CRC of XMODEM). It covers every
// byte after the first line's CR LF, line ends included, up to but not including the end-of-file
// byte (Ctrl-Z); the first line ends in it as five decimal digits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::nodelist {

uint16_t Crc16(const char* data, size_t length, uint16_t crc = 0);

}  // namespace tolvane::nodelist
