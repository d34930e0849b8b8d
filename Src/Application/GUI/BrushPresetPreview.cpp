/*
 * Draws a preset's picture with the canvas engine. On first use draw() creates a private one-layer
 * sketch. Each call then undoes the previous sample stroke and sets the pen from the document's
 * attributes overridden by the preset. It feeds the sketch the eight Bézier samples of
 * strokeSamples() and renders it into an off-screen framebuffer. The engine's RGB image is widened
 * to RGBA and turned into a texture. finish(), also run by the destructor, destroys the sketch,
 * and the next draw() builds a new one.
 */
#include "GUI/BrushPresetPreview.h"

#include "Export/ExportFramebuffer.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace {

// These fields are copied from the document's pen. All but the smoothing level are then
// overwritten from the preset, so the picture follows the document's smoothing.
constexpr int32_t PEN_FIELDS = GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_NOISE | GFX_SKETCH_PEN_WIDTH |
                               GFX_SKETCH_PEN_WIDTH_SENSITIVITY | GFX_SKETCH_PEN_OPACITY |
                               GFX_SKETCH_PEN_OPACITY_SENSITIVITY | GFX_SKETCH_SMOOTHING_LEVEL;

// One coordinate of the cubic Bézier curve with control values a, b, c, d at t.
float bezier(float a, float b, float c, float d, float t)
{
    const float u = 1.0f - t;
    // In this Bernstein form, t = 0 gives a and t = 1 gives d; b and c only pull the curve.
    return u * u * u * a + 3.0f * u * u * t * b + 3.0f * u * t * t * c + t * t * t * d;
}

void releaseImage(GfxSystem* system, GfxImage* image)
{
    GfxSystemAttributes hooks;
    hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
    // The image is freed only when the system reports a free hook, which is called with the
    // system's user data.
    gfxGetSystemAttributes(system, &hooks);
    if (hooks.free) hooks.free(image, hooks.userData);
}

}  // namespace

BrushPresetPreview::BrushPresetPreview(GfxSystem* system, int32_t pictureWidth, int32_t pictureHeight, bool fit,
                                       bool endsFurther, bool erasers)
    : width(pictureWidth), height(pictureHeight), fitWidth(fit), orientation(endsFurther), eraser(erasers),
      system_(system)
{
}

BrushPresetPreview::~BrushPresetPreview() { finish(); }

void BrushPresetPreview::finish()
{
    if (sketch_) gfxDestroySketch(sketch_);
    sketch_ = nullptr;
}

void BrushPresetPreview::strokeSamples(int32_t w, int32_t h, bool furtherEnd, GfxSample out[PREVIEW_SAMPLE_COUNT])
{
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // Example, 88 × 34 with `furtherEnd`: the stroke runs from (8.8, 13.6) to (79.2, 23.8). The
    // control rows at 1.1 h and -0.3 h lie outside the picture and bend the curve one way, then
    // the other.
    const float x[4] = {0.1f * fw, 0.4f * fw, 0.55f * fw, (furtherEnd ? 0.9f : 0.8f) * fw};
    const float y[4] = {0.4f * fh, 1.1f * fh, -0.3f * fh, 0.7f * fh};
    for (int32_t k = 0; k < PREVIEW_SAMPLE_COUNT; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(PREVIEW_SAMPLE_COUNT - 1);
        out[k].x = bezier(x[0], x[1], x[2], x[3], t);
        out[k].y = bezier(y[0], y[1], y[2], y[3], t);
        // Pressure is 0.2 at k = 0, about 0.31 at k = 1, and 1 at k = 7.
        out[k].pressure = 0.2f + 0.8f * t;
    }
}

float BrushPresetPreview::pictureWidth(const BrushPreset& preset, int32_t w, int32_t h, bool fit)
{
    if (!fit) return preset.width;
    // Example, a 66 × 28 picture: g = min(3.96, 8.4) = 3.96. A width-40 pen has l = 20 and is
    // drawn at 40 × 3.96 / 20 = 7.92. A width-5 pen has l = 2.5 and stays at 5.
    const float g = std::min(0.06f * static_cast<float>(w), 0.3f * static_cast<float>(h));
    const float l = 0.5f * preset.width * (preset.penType == PEN_TYPE_WIDE_MARKER ? 3.0f : 1.0f);
    return g < l ? preset.width * g / l : preset.width;
}

bool BrushPresetPreview::drawsAsEraser(int32_t id) const
{
    const int32_t group = presetGroup(id);
    // Group 3 always counts as an eraser, and group 1 only when the preview was built with
    // `eraser`.
    return group == PRESET_GROUP_DOCKED_ERASERS || (eraser && group == PRESET_GROUP_ERASERS);
}

GUITextureRef BrushPresetPreview::draw(int32_t id, const BrushPreset& preset, GfxSketch* document)
{
    if (!system_ || width <= 0 || height <= 0) return nullptr;
    if (!sketch_) {
        sketch_ = gfxCreateSketch(system_, nullptr);
        if (!sketch_) {
            // No sketch is kept, so the next call tries again.
            gfxClearLastError(system_);
            return nullptr;
        }
        gfxAddLayer(sketch_, nullptr);
        gfxSetViewport(sketch_, 0, 0, static_cast<float>(width), static_cast<float>(height));
        // Clearing here leaves the error check after the stroke with only the stroke's own error.
        gfxClearLastError(system_);
    }
    // The sketch never holds more than its one sample stroke.
    GfxSketchAttributes history;
    history.flags = GFX_SKETCH_UNDO_KIND;
    gfxGetSketchAttributes(sketch_, &history);
    if (history.undoKind == GFX_ELEMENT_FREEHAND + 1) gfxUndo(sketch_);

    // The document's pen with the preset's fields, in black on white (white on grey for
    // an eraser).
    GfxSketchAttributes pen;
    pen.flags = PEN_FIELDS;
    if (document) gfxGetSketchAttributes(document, &pen);
    pen.flags = PEN_FIELDS | GFX_SKETCH_PEN_COLOUR | GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TEXTURE_MODE |
                GFX_SKETCH_ERASE_MODE;
    pen.penType = preset.penType;
    pen.penNoise = preset.noise;
    pen.penWidth = pictureWidth(preset, width, height, fitWidth);
    pen.penWidthSensitivity = preset.widthSensitivity;
    pen.penOpacity = preset.opacity;
    pen.penOpacitySensitivity = preset.opacitySensitivity;
    // An eraser preset is pictured as white ink on PREVIEW_ERASER_PAPER grey, with erase mode and
    // paper texture mode both 0.
    pen.eraseMode = 0;
    pen.paperTextureMode = 0;
    const bool asEraser = drawsAsEraser(id);
    const uint8_t paper = asEraser ? PREVIEW_ERASER_PAPER : 255;
    const uint8_t ink = asEraser ? 255 : 0;
    std::fill(std::begin(pen.paperColour), std::end(pen.paperColour), paper);
    std::fill(std::begin(pen.penColour), std::end(pen.penColour), ink);
    gfxSetSketchAttributes(sketch_, &pen);

    GfxSample samples[PREVIEW_SAMPLE_COUNT];
    strokeSamples(width, height, orientation, samples);
    GfxElementInput input;
    input.kind = GFX_ELEMENT_FREEHAND;
    input.sampleCount = 1;
    input.samples = &samples[0];
    // The first sample begins the element, the six middle ones extend it and the last one ends it.
    // The error is checked once, after all three.
    gfxBeginElement(sketch_, &input);
    input.sampleCount = PREVIEW_SAMPLE_COUNT - 2;
    input.samples = &samples[1];
    gfxExtendElement(sketch_, &input);
    input.sampleCount = 1;
    input.samples = &samples[PREVIEW_SAMPLE_COUNT - 1];
    gfxEndElement(sketch_, &input);
    if (gfxGetLastError(system_) != GFX_OK) {
        gfxClearLastError(system_);
        return nullptr;
    }

    // Off the window: a framebuffer of the picture's size, bound for the render.
    GLint viewport[4] = {0, 0, 0, 0};
    // The viewport is saved here and put back after the framebuffer's scope closes, so the
    // window's viewport ends as it was.
    glGetIntegerv(GL_VIEWPORT, viewport);
    GfxImage* image = nullptr;
    {
        ExportFramebuffer target(width, height);
        if (!target.complete()) return nullptr;
        GfxImageRequest request;
        request.mode = GFX_IMAGE_MODE_SKETCH;
        request.sourceWidth = static_cast<float>(width);
        request.width = width;
        request.height = height;
        image = gfxRenderRegionToImage(sketch_, &request);
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    ++renders;
    if (!image) {
        gfxClearLastError(system_);
        return nullptr;
    }
    // RGB, bottom row first, to the RGBA of a texture.
    const uint8_t* rgb = image->data + 2 * sizeof(int32_t);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0, count = static_cast<size_t>(width) * static_cast<size_t>(height); i < count; ++i) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        // The render carries no alpha, so every pixel is made opaque.
        rgba[4 * i + 3] = 255;
    }
    releaseImage(system_, image);
    gfxClearLastError(system_);
    return createTexture(width, height, rgba.data());
}
