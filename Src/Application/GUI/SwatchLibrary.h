// SwatchLibrary: the colour panel's named palettes of 18 colour slots, the palette
// shown, and the current colour; one process-wide instance. It also writes and reads
// its group of records for the application state file.
#pragma once

#include "GUI/GUIColorModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int32_t SWATCH_SLOT_COUNT = 18;
// Palettes the user may add beyond the first: the palette rows number 9 at most.
inline constexpr int32_t SWATCH_MAXIMUM_ADDED_PALETTES = 8;
inline constexpr int32_t SWATCH_MAXIMUM_PALETTES = SWATCH_MAXIMUM_ADDED_PALETTES + 1;
inline constexpr size_t SWATCH_NAME_LIMIT = 1024;

// Tags of the swatch group in the application state file.
inline constexpr uint16_t SWATCH_TAG_OPEN = 105;
inline constexpr uint16_t SWATCH_TAG_PALETTE = 106;  // a name: starts a new palette
inline constexpr uint16_t SWATCH_TAG_SLOT = 107;     // slot index, r, g, b, a of the palette last started
inline constexpr uint16_t SWATCH_TAG_CURRENT = 108;  // the current palette index, 32-bit
inline constexpr uint16_t SWATCH_TAG_COLOUR = 109;   // the current colour, r, g, b, a

struct SwatchPalette {
    // Alpha 0 marks an empty slot.
    std::array<GUIColor4, SWATCH_SLOT_COUNT> slots{};
    std::string name;

    SwatchPalette() { clearSlots(); }
    void clearSlots()
    {
        for (GUIColor4& slot : slots) slot = GUIColor4{0, 0, 0, 0};
    }
    bool filled(int32_t slot) const { return slot >= 0 && slot < SWATCH_SLOT_COUNT && slots[static_cast<size_t>(slot)].a != 0; }
};
using SwatchPaletteRef = std::shared_ptr<SwatchPalette>;

class SwatchLibrary {
public:
    static SwatchLibrary& instance();

    // Exactly one empty palette, "Swatch_1", which is current.
    void reset();
    // The name an added palette gets: "Swatch_%d" with the smallest number from 1 up
    // that no palette has.
    std::string nextPaletteName() const;
    bool canAddPalette() const { return static_cast<int32_t>(palettes.size()) < SWATCH_MAXIMUM_PALETTES; }
    // Appends a palette and makes it current; false (nothing added) at the limit.
    bool addPalette(const std::string& name);
    // Removes the palette when the index is valid; the current index stays in range.
    void deletePalette(int32_t index);
    // Ignored for an index that names no palette.
    void setCurrentPalette(int32_t index);
    // Fills (or, with alpha 0, empties) a slot; ignored for a bad palette or slot.
    void setSlot(int32_t palette, int32_t slot, GUIColor4 colour);
    SwatchPalette* currentPalette() const;

    // ---- the application state file ----
    // The group: its opening record, then every palette (name, filled slots), the
    // current palette and the current colour.
    void save(std::vector<uint8_t>* out) const;
    // Reads the records after the group's opening record, appending the palettes to
    // the library; stops at an unknown tag. Returns the bytes consumed.
    size_t load(const uint8_t* data, size_t size);

    std::vector<SwatchPaletteRef> palettes;
    int32_t current = 0;
    GUIColor4 colour{0, 0, 0, 255};
};
