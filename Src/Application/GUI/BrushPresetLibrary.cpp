/*
 * Keeps the preset tables and the library singleton. fill() copies the tables into the four groups
 * of `current` and snapshots them into `factory`. The setters edit `current` in place through
 * find(), and getPreset() hands out copies. One seed serves every random draw, so brush and eraser
 * draws advance the same sequence. The two slider functions invert each other above the 8 % floor.
 */
#include "GUI/BrushPresetLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// IMPORTANT: the values are the nearest 32-bit floats of these decimals; the width
// sensitivities are the two-decimal values as listed, not recomputed from the widths.
// type, noise, minimum width, width, width sensitivity, opacity, opacity sensitivity.
const BrushPreset BUILT_IN_PRESETS[] = {
    {1, 0.2f, 0, 5, 1, 0.2f, 1},        {1, 0.25f, 8, 15, 0.47f, 0.3f, 1},  {1, 0.4f, 20, 40, 0.5f, 0.4f, 1},
    {1, 0.1f, 0, 40, 1, 0.05f, 1},      {1, 0.2f, 0, 40, 1, 0.2f, 1},       {1, 0.3f, 100, 120, 0.17f, 0.15f, 1},
    {0, 0, 0, 4, 1, 1, 0},              {0, 0, 6, 14, 0.57f, 1, 0},         {0, 0, 30, 35, 0.14f, 1, 0},
    {0, 0, 8, 12, 0.33f, 0.2f, 0.8f},   {0, 0, 30, 30, 0, 0.5f, 0.8f},      {0, 0, 40, 60, 0.33f, 0.75f, 1},
    {2, 0, 2, 2, 0, 0.8f, 1},           {2, 0, 6, 10, 0.4f, 1, 0},          {2, 0, 18, 25, 0.28f, 1, 0},
};

// The docked groups have tables of their own, while groups 0 and 1 both start from
// BUILT_IN_PRESETS.
const BrushPreset DOCKED_BRUSHES[] = {
    {1, 0.2f, 0, 5, 1, 0.2f, 1}, {0, 0, 0, 20, 1, 1, 0},      {1, 0.2f, 40, 40, 0, 0.2f, 1},
    {2, 0, 2, 2, 0, 0.8f, 1},    {0, 0, 30, 30, 0, 0.5f, 0.8f}, {0, 0, 30, 35, 0.14f, 1, 0},
};

const BrushPreset DOCKED_ERASERS[] = {
    {0, 0, 30, 30, 0, 1, 0},
    {1, 0.3f, 70, 80, 0.12f, 1, 1},
    {0, 0, 45, 50, 0.1f, 0.8f, 0.8f},
    {0, 0, 8, 12, 0.33f, 1, 0},
};

}  // namespace

BrushPresetLibrary& BrushPresetLibrary::instance()
{
    static BrushPresetLibrary library = [] {
        BrushPresetLibrary created;
        created.fill();
        return created;
    }();
    return library;
}

void BrushPresetLibrary::fill()
{
    // A second call keeps the setters' edits instead of overwriting them.
    if (!current.empty()) return;
    current[PRESET_GROUP_BRUSHES].assign(std::begin(BUILT_IN_PRESETS), std::end(BUILT_IN_PRESETS));
    current[PRESET_GROUP_ERASERS].assign(std::begin(BUILT_IN_PRESETS), std::end(BUILT_IN_PRESETS));
    current[PRESET_GROUP_DOCKED_BRUSHES].assign(std::begin(DOCKED_BRUSHES), std::end(DOCKED_BRUSHES));
    current[PRESET_GROUP_DOCKED_ERASERS].assign(std::begin(DOCKED_ERASERS), std::end(DOCKED_ERASERS));
    groupNames[PRESET_GROUP_BRUSHES] = groupNames[PRESET_GROUP_ERASERS] = "Preset";
    groupNames[PRESET_GROUP_DOCKED_BRUSHES] = groupNames[PRESET_GROUP_DOCKED_ERASERS] = "Docked Preset";
    // The snapshot is taken after all four groups are filled, so restoreFactory() undoes every
    // setOpacity() and setWidth() edit.
    factory = current;
}

void BrushPresetLibrary::restoreFactory() { current = factory; }

const BrushPreset* BrushPresetLibrary::find(int32_t id) const
{
    // Example: id 0x0502 is group 2, index 5, the last docked brush. Id 0x0602 is past that
    // group's six entries and gives null.
    auto group = current.find(presetGroup(id));
    if (group == current.end()) return nullptr;
    const size_t index = static_cast<size_t>(presetIndex(id));
    return index < group->second.size() ? &group->second[index] : nullptr;
}

BrushPreset* BrushPresetLibrary::findMutable(int32_t id) { return const_cast<BrushPreset*>(find(id)); }

bool BrushPresetLibrary::getPreset(int32_t id, bool raw, BrushPreset* preset) const
{
    // The preset is copied as stored when `raw` is set or scaling is off; otherwise the copy comes
    // from scaledPenPreset() with the current factor.
    const BrushPreset* stored = find(id);
    if (!stored) return false;
    *preset = raw || !penScalesWithZoom ? *stored : scaledPenPreset(*stored, penScaleFactor);
    return true;
}

void BrushPresetLibrary::setOpacity(int32_t id, float value)
{
    if (BrushPreset* preset = findMutable(id)) preset->opacity = value;
}

void BrushPresetLibrary::setWidth(int32_t id, float value)
{
    if (BrushPreset* preset = findMutable(id)) preset->width = value;
}

int32_t BrushPresetLibrary::groupSize(int32_t group) const
{
    auto found = current.find(group);
    return found == current.end() ? 0 : static_cast<int32_t>(found->second.size());
}

// ---------------------------------------------------------------------------------------
// The random draw and the sliders
// ---------------------------------------------------------------------------------------

uint32_t& randomPresetSeed()
{
    static uint32_t seed = RANDOM_PRESET_SEED;
    return seed;
}

int32_t drawRandomPresetIndex(int32_t count)
{
    if (count <= 0) return -1;
    uint32_t& seed = randomPresetSeed();
    // The value is signed, so >> 3 copies the sign bit in, and the sum wraps as unsigned
    // arithmetic.
    const int32_t value = static_cast<int32_t>(seed);
    seed = (static_cast<uint32_t>(value >> 3) ^ seed) + 32767u;
    // Example: a seed of 16 becomes (2 XOR 16) + 32767 = 32785. With 15 presets, 32785 % 15 = 10.
    return static_cast<int32_t>(seed % static_cast<uint32_t>(count));
}

float widthFromSlider(float position, float maximum)
{
    const float d = maximum > 0 ? std::clamp(position / maximum, 0.0f, 1.0f) : 0.0f;
    if (d < 0.08f) return PEN_WIDTH_MIN;
    // Example: d = 0.5 gives 2^4 = 16, and the end of the slider gives 2^7 = 128.
    return std::max(PEN_WIDTH_MIN, std::pow(2.0f, 6.0f * d + 1.0f));
}

float sliderFromWidth(float width, float maximum)
{
    // Zero, negative widths and NaN all map to the slider's start.
    if (!(width > 0)) return 0.0f;
    // Example: width 16 gives ln 8 / (6 ln 2) = 0.5 of `maximum`. Widths under 2 come out negative
    // and clamp to 0.
    const float position = maximum * std::log(width / 2.0f) / (6.0f * std::log(2.0f));
    return std::clamp(position, 0.0f, maximum);
}

std::string widthText(float width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d px", static_cast<int32_t>(width));
    return text;
}

std::string opacityText(float opacity)
{
    char text[32];
    // The value is truncated: 0.999 shows as "99 %".
    std::snprintf(text, sizeof text, "%d %%", static_cast<int32_t>(opacity * 100.0f));
    return text;
}
