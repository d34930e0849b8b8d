// The paper panel: a pop-up of the layers panel, opened from its paper row. A grid of
// paper thumbnails (no paper, then the nineteen textures), the strength slider and its
// box, "Apply", a close button, and a paper colour chooser (the colour panel's square,
// a hue slider and a hexadecimal box). It only reports the user's choices to its
// handlers; the layers panel hands them to the controller's papers.
#pragma once

#include "GUI/GUIColorPanel.h"
#include "GUI/GUIPanel.h"
#include "GUI/GUISlider.h"
#include "GUI/GUITextBox.h"

#include <array>
#include <functional>
#include <vector>

inline constexpr int32_t PAPER_PANEL_ID = 6;
inline constexpr int32_t PAPER_APPLY = 6000;
inline constexpr int32_t PAPER_CLOSE = 6001;
inline constexpr int32_t PAPER_STRENGTH_BOX = 6002;
inline constexpr int32_t PAPER_CHOICES = 20;  // entry 0 is no paper

// One paper of the grid.
class GUIPaperCell : public GUIWidget {
public:
    GUIPaperCell(int32_t paperIndex, int32_t logicalSize);
    void draw() override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool resetOnLeave() override { return state != GUI_STATE_SELECTED; }
    void setState(GUIState state) override;

    int32_t paper;
    bool chosen = false;
    GUITextureRef thumbnail;
    GUITextureRef hoverFrame;
    GUITextureRef chosenFrame;
    std::function<void(int32_t paper, bool doubleClick)> pressed;
};

class GUIPaperPanel : public GUIPanel {
public:
    static constexpr int32_t WIDTH = 210;
    GUIPaperPanel();
    void build() override;

    // The paper chosen in the grid: the previous one back to Normal, the new one
    // framed; the strength back to 100.
    void choose(int32_t paper);
    int32_t chosen() const { return chosen_; }
    // The strength in percent: slider and box (silently), then the strength handlers.
    void setStrength(int32_t percent, bool notify);
    int32_t strength() const { return strength_; }
    // Shows a paper colour in the chooser without telling anyone.
    void showColour(GUIColor4 colour);
    void close();
    // Thumbnails of the papers' JPEG bytes (entry 0 stays plain); drawn once.
    void setThumbnails(const std::array<const std::vector<uint8_t>*, PAPER_CHOICES>& jpegs);

    std::vector<std::function<void(float strength)>> strengthHandlers;  // 0..1
    std::vector<std::function<void(int32_t paper)>> applyHandlers;
    std::vector<std::function<void()>> closeHandlers;
    std::vector<std::function<void(uint8_t r, uint8_t g, uint8_t b)>> colourHandlers;

    std::vector<std::shared_ptr<GUIPaperCell>> cells;
    std::shared_ptr<GUISlider> strengthSlider;
    std::shared_ptr<GUITextBox> strengthBox;
    GUIButtonRef applyButton;
    GUIButtonRef closeButton;
    std::shared_ptr<GUIColorSquare> colourSquare;
    std::shared_ptr<GUISlider> hueSlider;
    std::shared_ptr<GUITextBox> hexBox;

private:
    void chooseHsv(GUIHsv hsv);
    int32_t chosen_ = 0;
    int32_t strength_ = 100;
    GUIHsv hsv_{0, 0, 1};
    bool updating_ = false;
    bool thumbnailsMade_ = false;
};

// Decodes a JPEG at an eighth of its size (libjpeg's own scaling) and averages it
// down to `side` × `side` RGBA, bottom row first. Empty when it cannot be decoded.
std::vector<uint8_t> paperThumbnail(const std::vector<uint8_t>& jpeg, int32_t side);
