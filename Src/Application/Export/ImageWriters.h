// ImageWriters — PNG and JPEG export files, written as the engine renders them.
//
// Each file goes through a DurableFile: a temporary file beside the target, renamed
// over it only when the image is complete. A cancel, a render failure or a full disk
// leaves no half-written file and the previous file of that name untouched.
//   PNG   8-bit RGBA; the sketch with its paper (mode 0, alpha 255) or, with the paper
//         hidden, transparent where nothing was drawn (mode 3); pHYs from the dpi.
//   JPEG  the sketch with its paper (mode 0) at quality 100; JFIF density in dpi.
#pragma once

#include "Export/ExportImage.h"

#include <string>

ExportOutcome writePngFile(const ExportImageSource& source, bool withPaper, const std::string& path,
                           ExportProgressHooks* hooks);
ExportOutcome writeJpegFile(const ExportImageSource& source, const std::string& path, ExportProgressHooks* hooks);
// The writer of `fileType` (PSD: PsdWriter.h). `withPaper` matters for PNG only.
ExportOutcome writeExportFile(int32_t fileType, const ExportImageSource& source, bool withPaper,
                              const std::string& path, ExportProgressHooks* hooks);
