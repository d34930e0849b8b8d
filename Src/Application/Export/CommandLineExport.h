// CommandLineExport — `vellumin-cli export`: the export of a document without a
// window, through the same loop and writers as the program (ExportRun.h).
//
//   vellumin-cli export FILE OUT [--width W] [--height H] [--dpi D] [--pins A-B]
//                                [--no-paper] [--type png|jpeg|psd]
//
// Without --pins the image shows every stroke (the canvas's bounds in its saved view),
// at 1:1 unless a size is given: one size keeps the strokes' aspect, two fit the
// strokes into that shape, centred. With --pins A-B, OUT is the base path of one file
// per pin (PinFileNames.h); each pin is framed as a window of the image's size showed
// it (1024 x 1024 unless a size is given; one size makes a square). The type comes
// from --type or OUT's extension. Existing files are replaced (atomically). Ctrl+C
// stops at the next band and leaves no half-written file.
#pragma once

#include "Export/ExportRun.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CommandLineExportOptions {
    std::string document;
    std::string output;
    int32_t width = 0;   // 0: not given
    int32_t height = 0;
    int32_t dpi = 72;
    bool pins = false;
    int32_t firstPin = 0;
    int32_t lastPin = 0;
    bool noPaper = false;
    int32_t fileType = 0;  // 0: from the output's extension
};

inline constexpr int32_t CLI_PIN_DEFAULT_SIZE = 1024;

// Reads the arguments that follow "export". Empty on success, else what is wrong.
std::string parseExportArguments(const std::vector<std::string>& arguments, CommandLineExportOptions* options);

// The settings for `sketch` and its pins; empty on success, else what is wrong (a
// pin range past the document's pins, an empty canvas without a size, a size too large).
std::string commandLineExportSettings(const CommandLineExportOptions& options, GfxSketch* sketch, int32_t pinCount,
                                      ExportSettings* settings);

// Runs the export (a GL context must be current and the sketch's viewport set: it is
// the tile size). Progress goes to `terminal` (a line per file; a running count of
// the rows when it is a terminal). Empty on success, else the failure in words.
std::string runCommandLineExport(const ExportCanvas& canvas, ExportSettings& settings, std::FILE* terminal);

// The tile size of a command-line export: each tile renders every stroke once.
inline constexpr int32_t CLI_TILE_SIZE = 2048;
