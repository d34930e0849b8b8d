// Selection: the marquee's operations, the handles of the open rectangle, the overlay.
//
// [SECTION] Helpers
// [SECTION] Copy, cut, paste
// [SECTION] Lifting the selection, deselecting
// [SECTION] Saving the selection
// [SECTION] The open rectangle's handles
// [SECTION] Overlay
// [SECTION] Commands
#include "Canvas/Selection.h"

#include "Document/ArtFile.h"
#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "App/ErrorMessages.h"
#include "App/Fatal.h"
#include "Menus/MenuModel.h"
#include "Canvas/ImageImport.h"
#include "Canvas/LayerOperations.h"
#include "GUI/GUIFontManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t SELECTION_FILE_FORMAT = 0;  // this program always writes blob format 0
constexpr uint16_t WHITE_DASHES = 0x00FF;
constexpr uint16_t BLACK_DASHES = 0xFF00;

// ---------------------------------------------------------------------------------------
// [SECTION] Helpers
// ---------------------------------------------------------------------------------------
// Copy, paste and lifting show the busy cursor and draw their result at once.
class BusyCursor {
public:
    explicit BusyCursor(DocumentController& controller) : controller_(controller)
    {
        controller_.window().setCursor(CursorKind::Busy);
    }
    ~BusyCursor()
    {
        controller_.window().drawFrameNow();
        controller_.tools().restoreCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    DocumentController& controller_;
};

bool clipboardHoldsLayer(GfxSystem* engine)
{
    GfxSystemAttributes system;
    system.flags = GFX_SYSTEM_CLIPBOARD_VALID;
    gfxGetSystemAttributes(engine, &system);
    return system.clipboardValid != 0;
}

void viewportOf(GfxSketch* canvas, float viewport[4])
{
    viewport[0] = viewport[1] = viewport[2] = viewport[3] = 0;
    gfxGetViewport(canvas, viewport);
}


void storeTransformRect(TransformInProgress& transform, const TransformRect& rect)
{
    transform.centreX = rect.centreX;
    transform.centreY = rect.centreY;
    transform.width = rect.width;
    transform.height = rect.height;
    transform.angle = rect.angle;
}

}  // namespace

// The operations on the marquee need one shown, and nothing open: the engine refuses
// to copy, cut or write while an element (an open square, circle or image) is open.
// With no marquee nothing is finished, so a floating selection stays as it is.
bool Selection::finishForMarquee()
{
    if (!document_.tools().state().marquee.shown) return false;
    document_.tools().finishInteraction();  // keeps a marquee that is not being dragged
    return document_.tools().state().marquee.shown;
}

void Selection::showHandleCursor(int32_t handle, const GfxSample& sample)
{
    const TransformRect rect = transformRectOf(document_.tools().state().transform);
    const CursorKind cursor = handleCursor(handle, rect, sample.x, sample.y, document_.windowState().showCursor);
    document_.windowState().cursor = cursor;
    document_.window().setCursor(cursor);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Copy, cut, paste
// ---------------------------------------------------------------------------------------
void Selection::copySelection()
{
    if (!finishForMarquee()) return;
    const Marquee marquee = document_.tools().state().marquee;
    if (document_.layers().refuseHiddenCurrent()) return;
    BusyCursor busy(document_);
    const int32_t copied =
        gfxCopyRegion(document_.canvas(), marquee.x, marquee.y, marquee.width, marquee.height);
    document_.checkEngine();
    if (!copied) {
        showWarning(&document_, SELECTION_RECTANGLE_EMPTY_MESSAGE);
        return;
    }
    document_.tools().state().copied = marquee;
}

void Selection::cutSelection()
{
    if (!finishForMarquee()) return;
    const Marquee marquee = document_.tools().state().marquee;
    if (marquee.width == 0 || marquee.height == 0) return;
    if (document_.layers().refuseHiddenCurrent()) return;
    const int32_t cut = gfxCutRegion(document_.canvas(), marquee.x, marquee.y, marquee.width, marquee.height);
    document_.checkEngine();
    // Nothing cut leaves the clipboard as it was: the copied rectangle must keep
    // describing it, or the next paste would be centred on the wrong size.
    if (!cut) {
        showWarning(&document_, SELECTION_RECTANGLE_EMPTY_MESSAGE);
        return;
    }
    document_.tools().state().marquee = Marquee{};
    document_.markChanged();
    document_.tools().state().copied = marquee;
    document_.requestRedraw();
}

void Selection::pasteSelection()
{
    document_.tools().finishInteraction();
    if (!clipboardHoldsLayer(document_.engine())) {
        showWarning(&document_, SELECTION_BUFFER_EMPTY_MESSAGE);
        return;
    }
    if (document_.layers().count() >= MAX_LAYERS) {
        showWarning(&document_, LAYER_LIMIT_MESSAGE);
        return;
    }
    BusyCursor busy(document_);
    if (!document_.layers().newLayer()) return;
    float viewport[4];
    viewportOf(document_.canvas(), viewport);
    const Marquee& copied = document_.tools().state().copied;
    // The copied rectangle's corner goes where its centre lands in the middle of the window.
    gfxPasteClipboard(document_.canvas(), viewport[0] + (viewport[2] - copied.width) / 2,
                      viewport[1] + (viewport[3] - copied.height) / 2);
    document_.checkEngine();
    document_.tools().state().marquee = Marquee{};
    document_.markChanged();
    document_.tools().setTool(TOOL_PAN_LAYER, false);  // so the pasted layer can be dragged
}

// ---------------------------------------------------------------------------------------
// [SECTION] Lifting the selection, deselecting
// ---------------------------------------------------------------------------------------
void Selection::transformSelection()
{
    if (!finishForMarquee()) return;
    const Marquee marquee = document_.tools().state().marquee;
    if (document_.layers().refuseHiddenCurrent()) return;
    BusyCursor busy(document_);
    // Lifted in place: the paste's corner is the marquee's own.
    const int32_t lifted = gfxLiftRegion(document_.canvas(), marquee.x, marquee.y, marquee.width, marquee.height,
                                         marquee.x, marquee.y);
    if (!lifted) {
        document_.checkEngine();
        showWarning(&document_, SELECTION_REGION_EMPTY_MESSAGE);
        return;
    }
    document_.tools().state().marquee = Marquee{};
    document_.tools().setTool(TOOL_TRANSFORM_SELECTION, false);  // remembers the tool to return to
    TransformInProgress transform;
    transform.active = true;
    transform.selection = true;
    transform.centreX = marquee.x + marquee.width / 2;
    transform.centreY = marquee.y + marquee.height / 2;
    transform.width = marquee.width;
    transform.height = marquee.height;
    transform.angle = 0;
    document_.tools().state().transform = transform;
    document_.markChanged();
}

void Selection::deselect()
{
    document_.tools().state().marquee = Marquee{};
    document_.tools().finishInteraction();  // commits the selection or ends the shape or image
    document_.requestRedraw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Saving the selection
// ---------------------------------------------------------------------------------------
void Selection::saveSelection()
{
    const bool shown = finishForMarquee();
    const Marquee marquee = document_.tools().state().marquee;
    if (!shown || marquee.width == 0 || marquee.height == 0) {
        showWarning(&document_, SAVE_SELECTION_EMPTY_MESSAGE);
        return;
    }
    if (!document_.pins().list().pins.empty()) showMessage(&document_, SAVE_SELECTION_PINS_NOTICE, "Info", MessageKind::Plain);
    const std::string path = document_.files().chooseArtSavePath("Save Canvas Selection As");
    if (path.empty()) return;

    document_.window().setCursor(CursorKind::Busy);
    // The engine walks every layer to write the region and leaves the top one current:
    // the user's current layer comes back afterwards.
    const int32_t current = document_.layers().currentPosition();
    ArtSketchSource source(document_.canvas());
    const ArtHeader header = document_.files().fileHeader(false);
    const ArtRegion region{marquee.x, marquee.y, marquee.width, marquee.height};
    int systemError = 0;
    const int32_t code = writeArtFile(&source, &header, &region, path, SELECTION_FILE_FORMAT, &systemError);
    GfxSketchAttributes restore;
    restore.flags = GFX_SKETCH_CURRENT_LAYER;
    restore.currentLayer = current;
    gfxSetSketchAttributes(document_.canvas(), &restore);
    if (code != ART_OK) {
        // As for a document save: the file at the path is untouched and nothing of the
        // canvas is lost, so the user is told and may try elsewhere.
        document_.tools().restoreCursor();
        showMessage(&document_, saveFailureMessage(code, path, systemError), "Warning", MessageKind::Warning);
        return;
    }
    // Writing the region went through the clipboard, which now holds the top layer's
    // part of the marquee: a paste must be centred on that rectangle.
    document_.tools().state().copied = marquee;
    document_.files().addRecentFile(path);
    document_.window().drawFrameNow();
    document_.tools().restoreCursor();
}

// ---------------------------------------------------------------------------------------
// [SECTION] The open rectangle's handles
// ---------------------------------------------------------------------------------------
TransformRect transformRectOf(const TransformInProgress& transform)
{
    return TransformRect{transform.centreX, transform.centreY, transform.width, transform.height, transform.angle};
}

bool Selection::pressTransformHandle(const GfxSample& sample, int32_t interaction)
{
    ToolState& tools = document_.tools().state();
    if (!tools.transform.active) return false;
    const TransformRect rect = transformRectOf(tools.transform);
    const int32_t handle = hitHandle(rect, sample.x, sample.y);
    tools.handleUnderPointer = handle;
    if (handle == HANDLE_NONE) return false;
    tools.handleDrag = beginHandleDrag(rect, handle, sample.x, sample.y);
    tools.interaction = interaction;
    return true;
}

void Selection::sendTransform()
{
    const TransformInProgress& t = document_.tools().state().transform;
    if (!t.active) return;
    if (t.selection) {
        const GfxPastePlacement placement{t.centreX, t.centreY, t.width, t.height, t.angle};
        gfxUpdatePaste(document_.canvas(), &placement);
    } else {
        const GfxElementInput input = rectangleInput(t.elementKind, t);
        gfxExtendElement(document_.canvas(), &input);
    }
    document_.checkEngine();
}

void Selection::dragTransformHandle(int32_t modifiers, const GfxSample& sample)
{
    ToolState& tools = document_.tools().state();
    if (!tools.handleDrag.active || !tools.transform.active) return;
    const bool shift = (modifiers & POINTER_MODIFIER_SHIFT) != 0;
    storeTransformRect(tools.transform, dragHandle(tools.handleDrag, shift, sample.x, sample.y));
    sendTransform();
    if (tools.handleDrag.handle == HANDLE_ROTATE) return;  // the rotate cursor stays while turning
    const int32_t handle = hitHandle(transformRectOf(tools.transform), sample.x, sample.y);
    tools.handleUnderPointer = handle;
    showHandleCursor(handle, sample);
}

void Selection::endTransformHandleDrag(int32_t modifiers, const GfxSample& sample)
{
    dragTransformHandle(modifiers, sample);
    document_.tools().state().handleDrag = HandleDrag{};
}

void Selection::hoverTransform(const GfxSample& sample)
{
    ToolState& tools = document_.tools().state();
    if (!tools.transform.active) return;
    const int32_t handle = hitHandle(transformRectOf(tools.transform), sample.x, sample.y);
    tools.handleUnderPointer = handle;
    showHandleCursor(handle, sample);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Overlay
// ---------------------------------------------------------------------------------------
namespace {

// One closed outline through `corners` (x, y pairs), white dashes then black ones in
// the gaps, so it shows on any canvas.
void drawDashedLoop(const float* corners, int count)
{
    const float colours[2][3] = {{1, 1, 1}, {0, 0, 0}};
    const uint16_t patterns[2] = {WHITE_DASHES, BLACK_DASHES};
    for (int pass = 0; pass < 2; ++pass) {
        glLineStipple(1, patterns[pass]);
        glColor3fv(colours[pass]);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < count; ++i) glVertex2f(corners[2 * i], corners[2 * i + 1]);
        glEnd();
    }
}

void drawMarquee(const Marquee& m)
{
    // Half a pixel outside the selected pixels, so the outline runs just around them.
    const float x0 = m.x - 0.5f, y0 = m.y - 0.5f;
    const float x1 = m.x + m.width + 0.5f, y1 = m.y + m.height + 0.5f;
    const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    drawDashedLoop(corners, 4);
}

// The open rectangle turned by its angle, so the user sees where the handles are.
void drawTransformFrame(const TransformRect& rect)
{
    const float c = std::cos(rect.angle * RADIANS_PER_DEGREE);
    const float s = std::sin(rect.angle * RADIANS_PER_DEGREE);
    const float hw = rect.width / 2, hh = rect.height / 2;
    const float local[8] = {-hw, -hh, hw, -hh, hw, hh, -hw, hh};
    float corners[8];
    for (int i = 0; i < 4; ++i) {
        corners[2 * i] = rect.centreX + c * local[2 * i] - s * local[2 * i + 1];
        corners[2 * i + 1] = rect.centreY + s * local[2 * i] + c * local[2 * i + 1];
    }
    drawDashedLoop(corners, 4);
}

// The marquee's size while it is dragged, "%dx%d", black with a white copy a pixel
// up and right so it reads on any canvas.
void drawMarqueeSizeLabel(const Marquee& m, int32_t s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", static_cast<int>(std::fabs(m.width)), static_cast<int>(std::fabs(m.height)));
    const int32_t right = static_cast<int32_t>(std::max(m.x, m.x + m.width));
    const int32_t lower = static_cast<int32_t>(std::min(m.y, m.y + m.height));
    GUIFontManager* fonts = GUIResources::instance().fontManager;
    glDisable(GL_LINE_STIPPLE);
    drawText(fonts, text, right + 1 + 8 * s, lower - 12 * s, 12 * s, GUIColor3{0, 0, 0}, nullptr);
    drawText(fonts, text, right + 2 + 8 * s, lower - 1 - 12 * s, 12 * s, GUIColor3{255, 255, 255}, nullptr);
}

}  // namespace

void Selection::drawOverlay()
{
    const ToolState& tools = document_.tools().state();
    if (!tools.marquee.shown && !tools.transform.active) return;
    float viewport[4];
    viewportOf(document_.canvas(), viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return;

    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glViewport(static_cast<GLint>(viewport[0]), static_cast<GLint>(viewport[1]), static_cast<GLsizei>(viewport[2]),
               static_cast<GLsizei>(viewport[3]));
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);

    if (tools.marquee.shown) drawMarquee(tools.marquee);
    if (tools.transform.active) drawTransformFrame(transformRectOf(tools.transform));
    if (tools.marquee.shown && tools.marquee.dragging)
        drawMarqueeSizeLabel(tools.marquee, document_.interfaceState().largeInterface ? 2 : 1);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Commands
// ---------------------------------------------------------------------------------------
namespace {

using Action = void (Selection::*)();

struct SelectionCommand {
    const char* name;
    int32_t identifier;
    Action action;
};

const SelectionCommand SELECTION_COMMANDS[] = {
    {"menuDeselectSelection", MENU_DESELECT, &Selection::deselect},
    {"menuCutSelection", MENU_CUT_SELECTION, &Selection::cutSelection},
    {"menuCopySelection", MENU_COPY_SELECTION, &Selection::copySelection},
    {"menuPasteSelection", MENU_PASTE_SELECTION, &Selection::pasteSelection},
    {"menuTransformSelection", MENU_TRANSFORM_SELECTION, &Selection::transformSelection},
    {nullptr, MENU_SAVE_SELECTION, &Selection::saveSelection},  // a menu item only: no command name
};

}  // namespace

bool Selection::runMenuItem(int32_t identifier)
{
    if (identifier == MENU_IMPORT_IMAGE) {
        document_.images().importFromDialog();
        return true;
    }
    for (const SelectionCommand& command : SELECTION_COMMANDS) {
        if (command.identifier != identifier) continue;
        (this->*command.action)();
        return true;
    }
    return false;
}

void registerSelectionCommands(CommandRegistry& registry)
{
    for (const SelectionCommand& command : SELECTION_COMMANDS) {
        if (!command.name) continue;
        const Action action = command.action;
        registry.registerCommand(command.name, onDocument([action](DocumentController& c) { (c.selection().*action)(); }));
    }
    registry.registerCommand("menuImportImage", onDocument([](DocumentController& c) { c.images().importFromDialog(); }));
}
