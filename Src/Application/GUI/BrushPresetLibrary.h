// BrushPresetLibrary: the pens and erasers the brush panel offers and the tools hand
// to the engine. Four groups of presets held in memory (0 brushes, 1 erasers, 2 docked
// brushes, 3 docked erasers), a factory copy to go back to, the pen scale the tools
// set, the random draw of "brush.random" and "eraser.random", and the arithmetic of the
// panel's width and opacity sliders.
//
// A preset id is 16 bits: the low byte its group, the high byte its index in the group.
#pragma once

#include "Tools/ToolState.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The seven fields, in this order: pen type, noise, minimum width, width, width
// sensitivity, opacity, opacity sensitivity.
using BrushPreset = PenPreset;

inline constexpr int32_t PRESET_GROUP_BRUSHES = 0;
inline constexpr int32_t PRESET_GROUP_ERASERS = 1;
inline constexpr int32_t PRESET_GROUP_DOCKED_BRUSHES = 2;
inline constexpr int32_t PRESET_GROUP_DOCKED_ERASERS = 3;

constexpr int32_t presetId(int32_t group, int32_t index) { return (group & 0xFF) | ((index & 0xFF) << 8); }
constexpr int32_t presetGroup(int32_t id) { return id & 0xFF; }
constexpr int32_t presetIndex(int32_t id) { return (id >> 8) & 0xFF; }
constexpr bool isEraserGroup(int32_t group) { return group == PRESET_GROUP_ERASERS || group == PRESET_GROUP_DOCKED_ERASERS; }

class BrushPresetLibrary {
public:
    // Filled on first use.
    static BrushPresetLibrary& instance();

    // The built-in groups, their names and the factory copy (only when empty).
    void fill();
    // Every preset back to its factory values.
    void restoreFactory();

    // A copy of the preset; unless `raw`, with pen scaling on, the minimum width and the
    // width times the pen scale factor (the minimum at most 128, the width within
    // 2..128) and the width sensitivity recomputed. False for an unknown group or an
    // index past its end.
    bool getPreset(int32_t id, bool raw, BrushPreset* preset) const;
    // The stored preset itself, or null.
    const BrushPreset* find(int32_t id) const;
    void setOpacity(int32_t id, float value);
    void setWidth(int32_t id, float value);
    int32_t groupSize(int32_t group) const;

    std::map<int32_t, std::vector<BrushPreset>> current;
    std::map<int32_t, std::vector<BrushPreset>> factory;
    std::map<int32_t, std::string> groupNames;
    int32_t defaultBrushId = presetId(PRESET_GROUP_DOCKED_BRUSHES, 0);
    int32_t defaultEraserId = presetId(PRESET_GROUP_DOCKED_ERASERS, 0);
    // Set by the tools (pen scaling with zoom).
    float penScaleFactor = 1.0f;
    bool penScalesWithZoom = false;

private:
    BrushPreset* findMutable(int32_t id);
};

// The shared random draw: seed = ((seed >> 3, arithmetic) XOR seed) + 32767, wrapping
// at 32 bits, from 2773487479; the index is the seed (unsigned) modulo `count`.
// -1 (and no draw) for an empty group.
int32_t drawRandomPresetIndex(int32_t count);
inline constexpr uint32_t RANDOM_PRESET_SEED = 2773487479u;  // A5500F77
uint32_t& randomPresetSeed();

// The width slider (positions 0 to `maximum`): below 8 % of the way the width is 2,
// else 2^(6d + 1), 128 at the end. And back: m × ln(w / 2) / (6 ln 2), within [0, m].
float widthFromSlider(float position, float maximum = 1.0f);
float sliderFromWidth(float width, float maximum = 1.0f);
// "%d px" of the width and "%d %%" of the opacity, truncated.
std::string widthText(float width);
std::string opacityText(float opacity);
