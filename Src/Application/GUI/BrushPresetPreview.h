// BrushPresetPreview: the picture of a preset, drawn by the canvas engine itself (the
// same cells and shaders the canvas uses, so a preset looks as it will draw). A small
// sketch of its own holds one sample stroke at a time and is rendered off-screen at
// the picture's size.
//
// IMPORTANT: the sketch lives only from the first draw() to finish(), so that no
// engine object of the interface outlives the document controller's engine.
#pragma once

#include "Gfx.h"
#include "GUI/BrushPresetLibrary.h"
#include "GUI/GUIResources.h"

#include <cstdint>

inline constexpr int32_t PREVIEW_SAMPLE_COUNT = 8;
inline constexpr uint8_t PREVIEW_ERASER_PAPER = 181;

class BrushPresetPreview {
public:
    // Pictures of `width` × `height` device pixels. `fitWidth` narrows pens too wide for
    // the picture; `orientation` ends the stroke at 0.9 of the width (else 0.8); with
    // `eraser`, presets of group 1 count as erasers too (group 3 always does).
    BrushPresetPreview(GfxSystem* system, int32_t width, int32_t height, bool fitWidth, bool orientation, bool eraser);
    ~BrushPresetPreview();
    BrushPresetPreview(const BrushPresetPreview&) = delete;
    BrushPresetPreview& operator=(const BrushPresetPreview&) = delete;

    // The picture of preset `id` with the document's pen attributes (may be null);
    // null when the engine could not draw it (the engine's error is cleared).
    GUITextureRef draw(int32_t id, const BrushPreset& preset, GfxSketch* document);
    // Lets go of the sketch after a run of pictures.
    void finish();

    // The eight samples of the stroke: a cubic Bézier curve at t = k / 7, the pressure
    // rising from 0.2 to 1.
    static void strokeSamples(int32_t width, int32_t height, bool orientation, GfxSample out[PREVIEW_SAMPLE_COUNT]);
    // The pen width the picture uses: narrowed by g / l when fitting and g < l, with
    // g = min(0.06 w, 0.3 h) and l = half the width (three times for a wide marker).
    static float pictureWidth(const BrushPreset& preset, int32_t width, int32_t height, bool fitWidth);
    bool drawsAsEraser(int32_t id) const;

    int32_t width;
    int32_t height;
    bool fitWidth;
    bool orientation;
    bool eraser;
    int32_t renders = 0;  // pictures drawn so far

private:
    GfxSystem* system_ = nullptr;
    GfxSketch* sketch_ = nullptr;
};
