// Layer previews: each layer's picture as the engine last rendered it (its layer
// texture, GFX_LAYER_TEXTURE), shrunk into a small texture of the interface on the GPU.
// Made when a layer changes, never per frame: a frame only draws the small textures.
//
// The shrinking goes through an intermediate eight times the preview's size whose
// mipmaps average it down, so thin strokes survive a thirty-fold reduction.
#pragma once

#include "GUI/GUIResources.h"

#include <cstdint>

// Draws a premultiplied texture (a preview) over what is there.
void drawPremultiplied(const GUITexture& texture, float x, float y, float width, float height);

class GUILayerPreviewRenderer {
public:
    GUILayerPreviewRenderer() = default;
    ~GUILayerPreviewRenderer();
    GUILayerPreviewRenderer(const GUILayerPreviewRenderer&) = delete;
    GUILayerPreviewRenderer& operator=(const GUILayerPreviewRenderer&) = delete;

    // A `width` × `height` texture showing the layer texture `layer` (whose lower-left
    // `viewWidth` × `viewHeight` texels hold the window's view), its aspect kept, still
    // premultiplied and transparent where the layer is (draw it with drawPremultiplied).
    // Texture 0 gives a transparent picture. Null when no framebuffer object can be
    // made. Saves and restores the GL state it changes.
    GUITextureRef render(uint32_t layer, float viewWidth, float viewHeight, int32_t width, int32_t height);

    int64_t renders = 0;

private:
    uint32_t framebuffer_ = 0;
    uint32_t intermediate_ = 0;
    int32_t intermediateWidth_ = 0;
    int32_t intermediateHeight_ = 0;
};
