// PsdWriter — the export as a layered Photoshop document: RGB, 8 bits per channel,
// the paper as the first layer ("Paper"), then every canvas layer in the engine's
// order (bottom first) rendered alone, with its name, opacity and visibility, then
// the composite image. Rows are PackBits-compressed one by one; every number is
// big-endian.
//
// File layout (offsets in bytes):
//   0   "8BPS", version 1, 6 zero bytes, 3 channels, height, width, depth 8, mode 3 (RGB)
//   26  colour mode data length 0
//   30  image resources: 28 bytes, one "8BIM" resource 1005 (resolution, 16.16 fixed dpi)
//   62  length of the layer and mask section (from 66 to its end)
//   66  length of the layer info (from 70 to the end of the padded channel data)
//   70  layer count, the layer records, every layer's channel data, zero padding to a
//       multiple of 4 from the file's start, the global layer mask length 0
//   ... the composite image: compression 1, 3 x height row counts, red rows, green, blue
// A layer record: its rectangle, 3 channels (paper) or 4 (0, 1, 2 and -1 for
// transparency) with their lengths, "8BIM" "norm", opacity int(opacity x 255),
// clipping 0, flags (2: hidden), filler, extra data (mask 0, 40 bytes of blending
// ranges, the Pascal name padded to 4).
//
// The records are written first with placeholders for the channel lengths and the
// section lengths, patched once the channel data is written. One layer is rendered
// at a time, band by band, and kept only as its compressed rows. The file goes
// through a DurableFile: any failure or a cancel leaves no file behind.
#pragma once

#include "Export/ExportImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// PackBits of one row, appended to `out`: runs of 3 to 128 equal bytes as repeat
// packets (1 - count as a signed byte, then the byte), everything else as literal
// packets of at most 127 bytes (count - 1, then the bytes).
void packBitsRow(const uint8_t* row, std::size_t length, std::vector<uint8_t>* out);

ExportOutcome writePsdFile(const ExportImageSource& source, const std::string& path, ExportProgressHooks* hooks);
