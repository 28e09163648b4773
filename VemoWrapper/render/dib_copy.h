// Copying a decoded buffer into a bottom-up 24-bit DIB.
#pragma once

#include "render/decode_request.h"

#include <cstdint>

struct DibTarget {
  uint8_t* bits;     // the DIB's pixels, bottom-up
  int32_t width;     // pixels per row; each row takes width x 3 bytes
  int32_t height;    // rows
};

// Whether CopyDecodedRows writes every byte of a target `width` x `height` from this buffer.
bool CopyFillsDib(const DecodeRequest& request, int32_t width, int32_t height);

// Decoded row r goes to picture row r from the top, i.e. DIB row height - 1 - r. Only what the
// buffer holds is read: its rounded scene width and height, with its real rowStride. A single
// grey band is spread to three equal bytes; pixels the buffer does not cover keep the DIB's
// contents (zero, black, in a new DIB section).
void CopyDecodedRows(const DecodeRequest& request, const DibTarget& target);
