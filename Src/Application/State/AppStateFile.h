// AppStateFile: the application state file, the user's working state kept between
// runs in one binary file of tagged records, grouped into sections.
//
//   record:   tag (u16) | data length n (u32) | n bytes of data       little-endian
//   section:  opening record (tag, length 1, '<') ... records ... closing record ('>')
//
// Sections in file order (opening / closing tag: records):
//   100 / 104  header: 101 edition (1), 102 version code, 103 format number (65540)
//   105 / 110  colours: 106 palette name, 107 palette slot, 108 current palette, 109 colour
//   111 / 117  brush presets (their records are laid out below)
//   118 / 122  paper: 119 selected paper, 121 strength (float), 120 colour R, G, B
//   123 / 128  tools: 124 show cursor, 125 cursor mode, 126 smoothing, 127 pen scale
//              with zoom, 161 (1 byte) touch input
//   129 / 135  window: 130 width, 131 height, 132 left, 133 top, 134 maximised
//   136 / 142  interface layout, written and read by the GUI (HUD.h)
//   143 / 145  recent files: 144 one path each, newest first, at most 5
//   150 / 153  key bindings: 151 text length with its zero, 152 the "bind" script
//   146 / 149  analytics: 147 client id with its zero, 148 (1 byte) enabled
//   154 / 156  marker: 155 (1 byte) always 1
//   157 / 160  interface: 158 (1 byte) scaling 0 1x, 1 auto, 2 2x; 159 (1 byte) theme
//              (non-zero light); 162 (1 byte) splash screen shown at launch
//
// IMPORTANT: a reader knows its section's tags; the first record it does not know ends
// the section (that is how the closing record is consumed), and the rest of a section
// cut short that way is passed over up to its closing record, so a later program's new
// record loses only what follows it in its own section. Record 162 is last in its
// section for that reason: an older reader stops there and loses nothing.
//
// Brush preset records (section 111 / 117), 32-bit fields:
//   112 (4)  the pen preset id            113 (4)  the eraser preset id
//   114 (4)  the number of presets that follow
//   115 (32) one preset: id, pen type, noise (float), minimum width (float), width
//            (float), width sensitivity (float), opacity (float), opacity sensitivity
//            (float)
//   116 (n)  the name of the preset last given by 115 (text without a zero), written
//            only for a preset that has one
// Every preset's seven fields survive: they are written and read as they stand, bit
// for bit (floats as their IEEE bits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace appstate {

inline constexpr int32_t EDITION = 1;
inline constexpr int32_t FORMAT_NUMBER = 65540;
inline constexpr size_t RECORD_BUFFER = 1024;
inline constexpr size_t BINDINGS_BUFFER = 20480;
inline constexpr size_t RECENT_FILE_LIMIT = 5;

// Tags. IMPORTANT: stored in every state file; never renumber.
enum : uint16_t {
    TAG_HEADER_OPEN = 100, TAG_EDITION = 101, TAG_VERSION_CODE = 102, TAG_FORMAT = 103, TAG_HEADER_CLOSE = 104,
    TAG_COLOURS_OPEN = 105, TAG_PALETTE_NAME = 106, TAG_PALETTE_SLOT = 107, TAG_CURRENT_PALETTE = 108,
    TAG_CURRENT_COLOUR = 109, TAG_COLOURS_CLOSE = 110,
    TAG_PRESETS_OPEN = 111, TAG_PEN_PRESET_ID = 112, TAG_ERASER_PRESET_ID = 113, TAG_PRESET_COUNT = 114,
    TAG_PRESET = 115, TAG_PRESET_NAME = 116, TAG_PRESETS_CLOSE = 117,
    TAG_PAPER_OPEN = 118, TAG_SELECTED_PAPER = 119, TAG_PAPER_COLOUR = 120, TAG_PAPER_STRENGTH = 121,
    TAG_PAPER_CLOSE = 122,
    TAG_TOOLS_OPEN = 123, TAG_SHOW_CURSOR = 124, TAG_CURSOR_MODE = 125, TAG_SMOOTHING = 126,
    TAG_PEN_SCALE_WITH_ZOOM = 127, TAG_TOOLS_CLOSE = 128, TAG_TOUCH_INPUT = 161,
    TAG_WINDOW_OPEN = 129, TAG_WINDOW_WIDTH = 130, TAG_WINDOW_HEIGHT = 131, TAG_WINDOW_LEFT = 132,
    TAG_WINDOW_TOP = 133, TAG_WINDOW_MAXIMISED = 134, TAG_WINDOW_CLOSE = 135,
    TAG_LAYOUT_OPEN = 136, TAG_LAYOUT_FIRST = 137, TAG_LAYOUT_LAST = 141, TAG_LAYOUT_CLOSE = 142,
    TAG_RECENT_OPEN = 143, TAG_RECENT_FILE = 144, TAG_RECENT_CLOSE = 145,
    TAG_ANALYTICS_OPEN = 146, TAG_CLIENT_ID = 147, TAG_ANALYTICS_ENABLED = 148, TAG_ANALYTICS_CLOSE = 149,
    TAG_BINDINGS_OPEN = 150, TAG_BINDINGS_LENGTH = 151, TAG_BINDINGS_TEXT = 152, TAG_BINDINGS_CLOSE = 153,
    TAG_MARKER_OPEN = 154, TAG_MARKER = 155, TAG_MARKER_CLOSE = 156,
    TAG_INTERFACE_OPEN = 157, TAG_INTERFACE_SCALING = 158, TAG_THEME = 159, TAG_INTERFACE_CLOSE = 160,
    TAG_SPLASH = 162,
};

// Cursor modes as stored (the window layer's CursorKind numbers).
inline constexpr int32_t CURSOR_MODE_NONE = 0;
inline constexpr int32_t CURSOR_MODE_SYSTEM = 1;
inline constexpr int32_t CURSOR_MODE_CROSSHAIR = 2;
inline constexpr int32_t CURSOR_MODE_PEN = 15;

// Interface scaling as stored.
inline constexpr int32_t SCALING_1X = 0;
inline constexpr int32_t SCALING_AUTO = 1;
inline constexpr int32_t SCALING_2X = 2;

// One brush preset: its id and the seven fields the tools hand to the engine.
struct StoredPreset {
    int32_t id = 0;
    int32_t penType = 1;
    float noise = 0;
    float minimumWidth = 0;
    float width = 2;
    float widthSensitivity = 1;
    float opacity = 1;
    float opacitySensitivity = 1;
    std::string name;
    bool operator==(const StoredPreset&) const = default;
};

// One colour slot of a palette.
struct StoredSwatch {
    uint8_t slot = 0;
    std::array<uint8_t, 4> rgba{0, 0, 0, 255};
    bool operator==(const StoredSwatch&) const = default;
};
struct StoredPalette {
    std::string name;
    std::vector<StoredSwatch> swatches;
    bool operator==(const StoredPalette&) const = default;
};

// Everything the file holds, with the defaults of a first start.
struct AppState {
    // Header: the version code of the program that wrote the file (0 when never read).
    int32_t versionCode = 0;

    // Colours.
    std::vector<StoredPalette> palettes;
    int32_t currentPalette = 0;
    std::array<uint8_t, 4> currentColour{0, 0, 0, 255};

    // Brush presets (an empty list: the defaults of the brush library). The ids are the
    // tools' DEFAULT_PEN_PRESET_ID and DEFAULT_ERASER_PRESET_ID.
    int32_t penPresetId = 514;
    int32_t eraserPresetId = 771;
    std::vector<StoredPreset> presets;

    // Paper.
    int32_t selectedPaper = 0;
    float paperStrength = 1.0f;
    std::array<uint8_t, 3> paperColour{255, 255, 255};

    // Tools.
    bool showCursor = true;
    int32_t cursorMode = CURSOR_MODE_PEN;
    int32_t smoothing = 0;
    bool penScaleWithZoom = false;
    bool touchInput = true;

    // Window: width and height 0 let the shell place the window itself.
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t windowLeft = -1;
    int32_t windowTop = -1;
    bool windowMaximised = true;

    // Interface layout: the GUI's records between its opening and closing records.
    std::vector<uint8_t> layoutRecords;

    std::vector<std::string> recentFiles;  // newest first
    std::string bindingsScript;            // "bind" lines

    std::string analyticsClientId;
    bool analyticsEnabled = true;

    bool markerSeen = false;  // record 155 was read
    int32_t interfaceScaling = SCALING_AUTO;
    bool lightTheme = true;
    bool showSplash = true;

    bool operator==(const AppState&) const = default;
};

// How a read ended.
struct ReadOutcome {
    bool complete = false;    // every section was read
    bool firstStart = false;  // the read failed: the splash treats the start as a first one
    size_t sectionsRead = 0;  // sections read whole before the end or the failure
};

// The version code of version 2.1.third.fourth: ((third | 0x2010) × 16) | fourth.
int32_t versionCodeOf(const std::string& version);
// The header rules: edition 1, third byte of the version code at most 2, format below 65541.
bool headerIsValid(int32_t edition, int32_t versionCode, int32_t formatNumber);

// The sections in file order, with `versionCode` in the header.
std::vector<uint8_t> encode(const AppState& state, int32_t versionCode);

// Reads `size` bytes into `state`, which should hold the defaults. Values read before a
// failure stay; a failure resets the brush presets to the defaults (empty list, default
// ids) and reports a first start. A stored version code of 0x20000 switches analytics on.
ReadOutcome decode(const uint8_t* data, size_t size, AppState* state);

// The file: read whole (a missing file is a failed read), and written through a
// temporary file beside it, synced and renamed, after the ".crash" marker is deleted.
ReadOutcome readFile(const std::string& path, AppState* state);
bool writeFile(const std::string& path, const AppState& state, int32_t versionCode);

}  // namespace appstate
