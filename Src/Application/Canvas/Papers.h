// Papers: the paper table (entry 0 "no paper", entries 1 to 19 the JPEG textures of
// the resource folder) and the paper the document uses.
//
// The files are read once when the controller is made; a missing or foreign file is
// told to the user and its entry stays empty. The paper panel chooses among them;
// the .art header keeps the chosen entry's number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DocumentController;

// One entry of the paper table: the bytes of one JPEG file (entry 0 is "no paper").
struct PaperEntry {
    int32_t formatTag = 0;
    std::vector<uint8_t> bytes;
};

class Papers {
public:
    static constexpr int PAPER_COUNT = 20;

    explicit Papers(DocumentController& document) : document_(document) {}

    // Reads "<resources>/Paper/01.jpg" to "19.jpg"; warns once for each one unusable.
    void load(const std::string& resourceDirectory);
    const PaperEntry& paper(int index) const { return papers_[static_cast<size_t>(index)]; }

    // The entry chosen in the paper panel (0: none), as .art headers carry it.
    int32_t selected() const { return selected_; }
    // A number read from a document: out of range means no paper.
    void setSelected(int32_t index) { selected_ = index >= 0 && index < PAPER_COUNT ? index : 0; }
    // Selects entry 0 on the canvas: no paper, white, tinted.
    void applyDefault();

    // ---- the paper panel's three operations (each clears the clean flag and redraws) ----
    // An entry without data shows the flat paper colour (white, no texture); one with
    // data puts its JPEG on the canvas at full strength, on white, tinted, multi-scale.
    // Either way the index becomes the selected one.
    void selectPaper(int32_t index);
    // The texture's strength, clamped to 0..1.
    void setPaperStrength(float strength);
    // The paper colour, tinting the texture.
    void setPaperColour(uint8_t red, uint8_t green, uint8_t blue);

private:
    DocumentController& document_;
    std::array<PaperEntry, PAPER_COUNT> papers_;
    int32_t selected_ = 0;
};
