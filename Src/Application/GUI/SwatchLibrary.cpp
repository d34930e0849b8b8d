/*
 * Keeps the colour panel's palettes, the index of the current palette and the current colour, and
 * writes them as a tagged group of records in the application state file. The editing methods
 * check every index and ignore bad ones, and deletion keeps the current index within the list.
 * load reads back what save writes, starting after the group's opening record. It appends palettes
 * to those already held instead of replacing them, so a stored current index counts across the
 * combined list.
 */
#include "GUI/SwatchLibrary.h"

#include "GUI/GUIStateRecords.h"

#include <algorithm>
#include <cstdio>
#include <set>

SwatchLibrary& SwatchLibrary::instance()
{
    // The single instance is built once by this lambda, so it starts with reset's one palette and
    // never with an empty list.
    static SwatchLibrary library = [] {
        SwatchLibrary created;
        created.reset();
        return created;
    }();
    return library;
}

void SwatchLibrary::reset()
{
    palettes.clear();
    auto first = std::make_shared<SwatchPalette>();
    first->name = "Swatch_1";
    palettes.push_back(first);
    current = 0;
}

// Takes the smallest free number. With Swatch_1 and Swatch_3 present, 1 is taken and 2 is free, so
// the result is Swatch_2. The loop ends because the palettes are finite.
std::string SwatchLibrary::nextPaletteName() const
{
    std::set<std::string> names;
    for (const SwatchPaletteRef& palette : palettes) names.insert(palette->name);
    for (int32_t number = 1;; ++number) {
        char name[32];
        // Thirty-two bytes hold "Swatch_" and any int32_t.
        std::snprintf(name, sizeof name, "Swatch_%d", number);
        if (!names.count(name)) return name;
    }
}

bool SwatchLibrary::addPalette(const std::string& name)
{
    // At nine palettes the call adds nothing and leaves current unchanged.
    if (!canAddPalette()) return false;
    auto palette = std::make_shared<SwatchPalette>();
    // Names longer than SWATCH_NAME_LIMIT characters are cut, matching what save writes.
    palette->name = name.substr(0, SWATCH_NAME_LIMIT);
    palettes.push_back(palette);
    current = static_cast<int32_t>(palettes.size()) - 1;
    return true;
}

void SwatchLibrary::deletePalette(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(palettes.size())) return;
    palettes.erase(palettes.begin() + index);
    // Keeps current on the same palette where it can. With three palettes and current 2, deleting
    // 0 moves current to 1. Deleting the current palette when it is last drops current by one.
    // Deleting the current palette elsewhere leaves the index alone, so it then names the next
    // palette.
    if (current > index || current >= static_cast<int32_t>(palettes.size())) --current;
    // Deleting the only palette leaves current at 0 with an empty list; currentPalette then
    // returns null.
    current = std::max(current, 0);
}

void SwatchLibrary::setCurrentPalette(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(palettes.size())) return;
    current = index;
}

void SwatchLibrary::setSlot(int32_t palette, int32_t slot, GUIColor4 value)
{
    if (palette < 0 || palette >= static_cast<int32_t>(palettes.size())) return;
    if (slot < 0 || slot >= SWATCH_SLOT_COUNT) return;
    palettes[static_cast<size_t>(palette)]->slots[static_cast<size_t>(slot)] = value;
}

SwatchPalette* SwatchLibrary::currentPalette() const
{
    // Null only when current is outside the list, for example after every palette was deleted.
    if (current < 0 || current >= static_cast<int32_t>(palettes.size())) return nullptr;
    return palettes[static_cast<size_t>(current)].get();
}

// ---------------------------------------------------------------------------------------
// The application state file
// ---------------------------------------------------------------------------------------

void SwatchLibrary::save(std::vector<uint8_t>* out) const
{
    putStateMarker(out, SWATCH_TAG_OPEN, '<');
    for (const SwatchPaletteRef& palette : palettes) {
        // Cut again so a name set directly on a palette still fits the limit load applies.
        const std::string name = palette->name.substr(0, SWATCH_NAME_LIMIT);
        putStateBytes(out, SWATCH_TAG_PALETTE, reinterpret_cast<const uint8_t*>(name.data()), name.size());
        for (int32_t slot = 0; slot < SWATCH_SLOT_COUNT; ++slot) {
            // Empty slots (alpha 0) are not written; on load they stay empty because a new palette
            // starts with cleared slots.
            if (!palette->filled(slot)) continue;
            const GUIColor4& c = palette->slots[static_cast<size_t>(slot)];
            // Five bytes: slot index, then r, g, b, a. load rejects a slot record of any other
            // length.
            const uint8_t record[5] = {static_cast<uint8_t>(slot), c.r, c.g, c.b, c.a};
            putStateBytes(out, SWATCH_TAG_SLOT, record, sizeof record);
        }
    }
    // Written after all palettes so that, on load, the index is clamped against the palettes
    // already read.
    putStateRecord(out, SWATCH_TAG_CURRENT, {current});
    const uint8_t colourRecord[4] = {colour.r, colour.g, colour.b, colour.a};
    putStateBytes(out, SWATCH_TAG_COLOUR, colourRecord, sizeof colourRecord);
}

size_t SwatchLibrary::load(const uint8_t* data, size_t size)
{
    StateRecordReader reader(data, size);
    // Slot records go to the palette started last; any that come before the first palette record
    // are dropped.
    SwatchPalette* started = nullptr;
    bool currentRead = false;
    int32_t currentIndex = 0;
    while (reader.next()) {
        const uint8_t* body = reader.body;
        const uint32_t length = reader.length;
        if (reader.tag == SWATCH_TAG_PALETTE) {
            // Each known record is consumed before its body is checked, so a malformed record is
            // skipped and reading goes on with the next one.
            reader.consume();
            auto palette = std::make_shared<SwatchPalette>();
            palette->name.assign(reinterpret_cast<const char*>(body), std::min<size_t>(length, SWATCH_NAME_LIMIT));
            palettes.push_back(palette);
            started = palette.get();
        } else if (reader.tag == SWATCH_TAG_SLOT) {
            reader.consume();
            // body[0] is a single byte and must be below 18; an out-of-range index or a wrong
            // length is skipped.
            if (length != 5 || !started || body[0] >= SWATCH_SLOT_COUNT) continue;
            started->slots[body[0]] = GUIColor4{body[1], body[2], body[3], body[4]};
        } else if (reader.tag == SWATCH_TAG_CURRENT) {
            reader.consume();
            if (length != 4) continue;
            // The raw value may be negative or too large after the cast; the clamp below bounds
            // it.
            currentIndex = static_cast<int32_t>(readStateU32(body));
            currentRead = true;
        } else if (reader.tag == SWATCH_TAG_COLOUR) {
            reader.consume();
            if (length != 4) continue;
            colour = GUIColor4{body[0], body[1], body[2], body[3]};
        } else {
            // Not consumed, so the returned offset stops just before the unknown record.
            break;  // an unknown tag ends the group (and is left for its reader)
        }
    }
    // Without a current-index record, current keeps its old value. Otherwise it is clamped: a
    // stored 12 with three palettes gives 2, and any value gives 0 when there are no palettes.
    if (currentRead)
        current = std::clamp(currentIndex, 0, std::max(0, static_cast<int32_t>(palettes.size()) - 1));
    // The offset the reader reached, counted from data.
    return reader.at;
}
