// The tools' numbering, families, geometry, pens and cursors: the rules the tool
// controller and the panels share, free of any state.
#include "Tools/ToolState.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------
// [SECTION] Numbering, families and geometry
// ---------------------------------------------------------------------------------------
int32_t pointerModifiersFromWindow(int32_t windowModifiers)
{
    // Each window modifier bit is carried over on its own, so any other bits of the window mask
    // are dropped.
    int32_t modifiers = 0;
    if (windowModifiers & WINDOW_MODIFIER_CTRL) modifiers |= POINTER_MODIFIER_CTRL;
    if (windowModifiers & WINDOW_MODIFIER_ALT) modifiers |= POINTER_MODIFIER_ALT;
    if (windowModifiers & WINDOW_MODIFIER_SHIFT) modifiers |= POINTER_MODIFIER_SHIFT;
    return modifiers;
}

// Both families are inclusive ranges of the ToolId numbering, so a tool added between these bounds
// joins the family.
bool isShapeTool(int32_t tool) { return tool >= TOOL_LINE && tool <= TOOL_CIRCLE; }
bool isLayerTool(int32_t tool) { return tool >= TOOL_ZOOM_LAYER && tool <= TOOL_ROTATE_LAYER; }

bool actsOnCurrentLayer(int32_t tool)
{
    // Brush through circle (1 to 6) and 11 to 15 (layer zoom, pan and rotate, image placement,
    // transform selection); the marquee, picker and canvas navigation tools never trigger the
    // hidden-layer refusal.
    return (tool >= TOOL_BRUSH && tool <= TOOL_CIRCLE) || (tool >= TOOL_ZOOM_LAYER && tool <= TOOL_TRANSFORM_SELECTION);
}

// Any tool outside 11..13 maps to the canvas variant, so the marquee or brush gets the canvas pan.
int32_t panToolFor(int32_t current) { return isLayerTool(current) ? TOOL_PAN_LAYER : TOOL_PAN_CANVAS; }
int32_t zoomToolFor(int32_t current) { return isLayerTool(current) ? TOOL_ZOOM_LAYER : TOOL_ZOOM_CANVAS; }
int32_t rotateToolFor(int32_t current) { return isLayerTool(current) ? TOOL_ROTATE_LAYER : TOOL_ROTATE_CANVAS; }

// Anything at or past the circle wraps to the line; a value below the line simply increments, so 1
// gives 2.
int32_t nextShapeTool(int32_t shapeTool) { return shapeTool >= TOOL_CIRCLE ? TOOL_LINE : shapeTool + 1; }

// The threshold is the pen's radius squared, floored at 5 pixels: width 8 gives 16, so 25 (5 px)
// is used; width 20 gives 100 (10 px).
float polygonClosingDistanceSquared(float penWidth) { return std::max(25.0f, penWidth * penWidth / 4.0f); }

void shapeDragRectangle(int32_t tool, float anchorX, float anchorY, float x, float y, bool shift, float rect[4])
{
    const float dx = x - anchorX;
    const float dy = y - anchorY;
    // The anchor is the ellipse's centre and the pointer a corner of its box: anchor (0,0),
    // pointer (10,-4) gives 20 by 8, or 20 by 20 with Shift.
    if (tool == TOOL_CIRCLE) {
        float width = 2 * std::fabs(dx);
        float height = 2 * std::fabs(dy);
        if (shift) width = height = std::max(width, height);
        rect[0] = anchorX;
        rect[1] = anchorY;
        rect[2] = width;
        rect[3] = height;
        return;
    }
    float width = std::fabs(dx);
    float height = std::fabs(dy);
    if (shift) width = height = std::max(width, height);
    // The square spans from the anchor towards the pointer (the midpoint without Shift).
    rect[0] = anchorX + std::copysign(width / 2, dx);
    rect[1] = anchorY + std::copysign(height / 2, dy);
    rect[2] = width;
    rect[3] = height;
}

void marqueeDragSize(float anchorX, float anchorY, float x, float y, bool shift, float* width, float* height)
{
    float dx = x - anchorX;
    float dy = y - anchorY;
    // dx 6, dy -3 with Shift gives (6,-6); the size stays signed here and may be negative.
    if (shift) {
        const float side = std::max(std::fabs(dx), std::fabs(dy));
        dx = std::copysign(side, dx);
        dy = std::copysign(side, dy);
    }
    *width = dx;
    *height = dy;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Pens
// ---------------------------------------------------------------------------------------
bool isEraserPreset(int32_t presetId)
{
    // The low byte is the group: 771 is group 3 (eraser), 514 group 2 (pen).
    const int32_t group = presetId & 0xFF;
    return group == 1 || group == 3;
}

PenPreset scaledPenPreset(const PenPreset& preset, float factor)
{
    PenPreset scaled = preset;
    // Min 8, width 12, factor 2 gives 16, 24 and sensitivity (24-16)/24 ≈ 0.33; factor 0.1 gives
    // 0.8, width raised to 2, sensitivity 0.6. A minimum above the width clamps the sensitivity to
    // 0.
    scaled.minimumWidth = std::min(preset.minimumWidth * factor, PEN_WIDTH_MAX);
    scaled.width = std::clamp(preset.width * factor, PEN_WIDTH_MIN, PEN_WIDTH_MAX);
    scaled.widthSensitivity = std::clamp((scaled.width - scaled.minimumWidth) / scaled.width, 0.0f, 1.0f);
    return scaled;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Cursors and the brush outline
// ---------------------------------------------------------------------------------------
CursorKind cursorForTool(int32_t tool, bool showCursor, CursorKind cursorMode)
{
    switch (tool) {
    case TOOL_BRUSH:
    case TOOL_LINE:
    case TOOL_MULTI_LINE:
    case TOOL_POLYGON:
    case TOOL_SQUARE:
    // The marquee, image placement and transform selection fall through to the arrow.
    case TOOL_CIRCLE: return showCursor ? cursorMode : CursorKind::Invisible;
    case TOOL_COLOUR_PICKER: return CursorKind::ColourPicker;
    case TOOL_ZOOM_CANVAS:
    case TOOL_ZOOM_LAYER: return CursorKind::Zoom;
    case TOOL_PAN_CANVAS:
    case TOOL_PAN_LAYER: return CursorKind::Move;
    case TOOL_ROTATE_CANVAS:
    case TOOL_ROTATE_LAYER: return CursorKind::Rotate;
    default: return CursorKind::Arrow;
    }
}

float brushOutlineDiameter(float penWidth, float widthScale, bool wideMarker)
{
    // Width 10, scale 1.5, wide marker: 10 × 1.5 × 3 = 45.
    return penWidth * widthScale * (wideMarker ? 3.0f : 1.0f);
}

CursorImage brushOutlineImage(float diameter)
{
    const float radius = std::max(0.0f, diameter) / 2;
    // The margin keeps the ring's outer falloff inside the image; diameter 10 gives b 7, side 17,
    // hot spot 8, and diameter 0 still gives a 7-pixel image.
    const int32_t b = static_cast<int32_t>(radius + 2.6f);
    CursorImage image;
    image.side = 2 * b + 3;
    image.hotX = image.hotY = b + 1;
    image.rgba.assign(static_cast<size_t>(image.side) * image.side * 4, 0);
    for (int32_t row = 0; row < image.side; ++row) {
        for (int32_t column = 0; column < image.side; ++column) {
            const float x = static_cast<float>(column - (b + 1));
            const float y = static_cast<float>((b + 1) - row);
            // diff is positive inside the circle: grey runs from black at -0.6 to white at +0.6,
            // and alpha is full within 0.6 of the circle, reaching 0 at 1.6.
            const float diff = radius - std::sqrt(x * x + y * y);
            const float grey = std::clamp((diff / 0.6f * 0.5f + 0.5f) * 255.0f, 0.0f, 255.0f);
            const float alpha = std::clamp((0.6f - std::fabs(diff) + 1.0f) * 255.0f, 0.0f, 255.0f);
            uint8_t* pixel = &image.rgba[(static_cast<size_t>(row) * image.side + column) * 4];
            pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(grey);
            pixel[3] = static_cast<uint8_t>(alpha);  // 0 is the mask
        }
    }
    return image;
}


// Only the kind, rectangle and angle are set; the samples keep their defaults.
GfxElementInput rectangleInput(int32_t kind, const TransformInProgress& transform)
{
    GfxElementInput input;
    input.kind = kind;
    input.rect[0] = transform.centreX;
    input.rect[1] = transform.centreY;
    input.rect[2] = transform.width;
    input.rect[3] = transform.height;
    input.angle = transform.angle;
    return input;
}
