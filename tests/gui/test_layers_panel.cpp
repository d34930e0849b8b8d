// The layers and pins panel on a real controller: rows from the document, selecting,
// hiding, renaming and dragging layers (the 10-pixel threshold and the marker), the
// layer tools, the pins page and its drag, the pin map, and previews drawn from the
// engine's layer textures when a layer changes.
#include "Canvas/LayerOperations.h"
#include "Canvas/Pins.h"
#include "GUI/GUILayersPanel.h"
#include "GUI/GUIPinMap.h"
#include "PanelTestSupport.h"

#include <GL/glew.h>

#include <cmath>
#include <stdexcept>

namespace {

// Fixture for the layers and pins panel. Its helpers reach the controller through its singleton
// and read the widgets of its rich variant, where the rows, lists and buttons live.
class LayersPanel : public PanelTest {
protected:
    GUILayersPanelController& panel() { return GUILayersPanelController::instance(); }
    // The rich variant holds layerRows and pinRows, the drag lists with their markers, the page
    // widgets and the buttons keyed by command id. Every check in these tests goes through it.
    GUILayersPanelController::Rich& rich() { return panel().rich; }

    // A controller with layers "Layer 1" (bottom), "Layer 2", "Layer 3" (top, current)
    // and the rich panel open on its layers page.
    void startWithThreeLayers()
    {
        // Two new layers join the starting one before the mode, page and layout are set. The final
        // refreshLayers then builds all three rows at laid-out places, which the clicks and drags
        // below rely on.
        startWithHud();
        c().layers().newLayer();
        c().layers().newLayer();
        panel().setMode(GUI_DOCK_RICH);
        panel().showPage(false);
        hud().layout(0, 0, WIDTH, HEIGHT);
        panel().refreshLayers();
    }
    std::string nameAt(int32_t position)
    {
        // Only the name flag is set, so only the name is fetched. Positions count from the bottom,
        // so 0 is the first layer and 2 the top one.
        GfxLayerAttributes a;
        a.flags = GFX_LAYER_NAME;
        gfxGetLayerAttributes(c().canvas(), position, &a);
        return a.name;
    }
    GUILayerRow& rowOf(int32_t position)
    {
        // Rows are matched on the layer index they show, not on their place in layerRows, which
        // runs top first. An absent position throws, so a test fails outright instead of holding a
        // bad reference.
        for (const auto& row : rich().layerRows)
            if (row->index == position) return *row;
        throw std::runtime_error("no row");
    }
    // The halves use integer division: a widget at x 10 with width 37 gives 10 + 18 = 28.
    static int32_t centreX(const GUIWidget& w) { return w.x + w.width / 2; }
    static int32_t centreY(const GUIWidget& w) { return w.y + w.height / 2; }
    // Somewhere on a row that is neither its visibility toggle nor outside it.
    static int32_t grabX(const GUILayerRow& row) { return row.name->x + 10; }
    // Moves the fake window's clock on by one second. The pin test calls it before a single click
    // that follows earlier clicks.
    void pressClick() { window_.seconds += 1; }
    // at() throws for an id the rich panel has no button for, so a wrong id ends the test.
    void clickPressButton(int32_t id) { click(*rich().buttons.at(id)); }
};

TEST_F(LayersPanel, RowsShowTheLayersTopFirstWithTheCurrentOneLit)
{
    startWithThreeLayers();
    // layerRows runs top layer first, so three layers give indices 2, 1, 0 in that order. The y
    // checks show y grows upward here: the top layer's row has the greatest y and the paper row
    // the smallest.
    ASSERT_EQ(rich().layerRows.size(), 3u);
    EXPECT_EQ(rich().layerRows[0]->index, 2);
    EXPECT_EQ(rich().layerRows[2]->index, 0);
    EXPECT_EQ(rich().layerRows[0]->name->text, "Layer 3");
    EXPECT_EQ(rich().layerRows[2]->name->text, "Layer 1");
    EXPECT_TRUE(rich().layerRows[0]->current);
    EXPECT_FALSE(rich().layerRows[1]->current);
    EXPECT_GT(rich().layerRows[0]->y, rich().layerRows[1]->y) << "the top layer's row is on top";
    EXPECT_LT(rich().paperRow->y, rich().layerRows[2]->y) << "the paper row comes last";
    EXPECT_EQ(rich().paperRow->name->text, "Paper");
    // A press on a row makes its layer current.
    GUILayerRow& bottom = rowOf(0);
    // grabX lands on the name, clear of the visibility toggle, so the press selects the layer
    // rather than hiding it.
    click(grabX(bottom), centreY(bottom));
    EXPECT_EQ(c().layers().currentPosition(), 0);
    EXPECT_TRUE(rowOf(0).current);
    EXPECT_FALSE(rowOf(2).current);
}

TEST_F(LayersPanel, DraggingNinePixelsStartsNothingElevenStartsAReorder)
{
    startWithThreeLayers();
    GUILayerRow& top = rowOf(2);
    const int32_t x = grabX(top);
    const int32_t y = centreY(top);
    // Nine pixels down, then nine to the right of the press point. Each is measured from the press
    // and neither reaches the threshold, so no row drag starts and the release moves nothing.
    hud().mouseDown(false, x, y);
    hud().mouseDrag(x, y - 9);
    EXPECT_FALSE(rich().layerList->draggingRow());
    hud().mouseDrag(x + 9, y);
    EXPECT_FALSE(rich().layerList->draggingRow());
    hud().mouseUp(x + 9, y);
    EXPECT_EQ(nameAt(2), "Layer 3") << "nothing moved";

    // Eleven pixels on one axis is enough to start the drag. The release still falls on the
    // dragged row itself, so the order is unchanged.
    hud().mouseDown(false, x, y);
    hud().mouseDrag(x, y - 11);
    EXPECT_TRUE(rich().layerList->draggingRow());
    hud().mouseUp(x, y - 11);
    EXPECT_EQ(nameAt(2), "Layer 3") << "released over its own row: nothing moved";
    hud().mouseDown(false, x, y);
    hud().mouseDrag(x + 11, y);
    EXPECT_TRUE(rich().layerList->draggingRow()) << "either axis";
    hud().mouseUp(x + 11, y);
}

TEST_F(LayersPanel, ADraggedRowLandsWhereTheMarkerShows)
{
    startWithThreeLayers();
    // The document is marked clean first, so the isClean check after the drop shows that the move
    // itself changed it.
    c().markClean();
    GUILayerRow& top = rowOf(2);
    GUILayerRow& bottom = rowOf(0);
    GUILayerRow& middle = rowOf(1);
    const int32_t x = grabX(top);
    hud().mouseDown(false, x, centreY(top));
    // Moving down, the marker takes the target row's bottom edge. With y upward that edge is the
    // row's y, and the line sits one pixel under it.
    hud().mouseDrag(x, centreY(middle));
    GUIRowList& list = *rich().layerList;
    ASSERT_TRUE(list.draggingRow());
    EXPECT_TRUE(list.markerShown);
    EXPECT_EQ(list.markerY, middle.y - 1) << "below the dragged row: the target's bottom edge";
    hud().mouseDrag(x, centreY(top));
    EXPECT_FALSE(list.markerShown) << "over the dragged row itself";
    hud().mouseDrag(x, centreY(bottom));
    EXPECT_EQ(list.markerY, bottom.y - 1);
    // Dropping the top layer on the bottom row turns the bottom-up order Layer 1, Layer 2, Layer 3
    // into Layer 3, Layer 1, Layer 2. The current layer follows the moved one to position 0.
    hud().mouseUp(x, centreY(bottom));
    EXPECT_FALSE(list.markerShown);
    EXPECT_EQ(nameAt(0), "Layer 3");
    EXPECT_EQ(nameAt(1), "Layer 1");
    EXPECT_EQ(nameAt(2), "Layer 2");
    EXPECT_EQ(c().layers().currentPosition(), 0);
    EXPECT_FALSE(c().isClean());
    ASSERT_EQ(rich().layerRows.size(), 3u);
    EXPECT_EQ(rich().layerRows[2]->name->text, "Layer 3") << "the rows follow";
    // Upwards: the marker goes to the target's top edge.
    GUILayerRow& moved = rowOf(0);
    GUILayerRow& above = rowOf(2);
    hud().mouseDown(false, grabX(moved), centreY(moved));
    hud().mouseDrag(grabX(moved), centreY(above));
    // Moving up, the marker sits on the target's top edge at y + height - 1.
    EXPECT_EQ(rich().layerList->markerY, above.y + above.height - 1);
    hud().mouseUp(grabX(moved), centreY(above));
    EXPECT_EQ(nameAt(2), "Layer 3");
}

TEST_F(LayersPanel, RenamingHidingAndOpacity)
{
    startWithThreeLayers();
    // A double click on the current row's name asks for a name.
    window_.textAnswers.push_back(std::string("Sky"));
    GUILayerRow& top = rowOf(2);
    click(grabX(top), centreY(top));
    click(grabX(top), centreY(top), true);
    ASSERT_EQ(window_.textRequests.size(), 1u);
    EXPECT_EQ(window_.textRequests[0].title, "Enter Layer Name");
    EXPECT_EQ(window_.textRequests[0].initialText, "Layer 3");
    EXPECT_EQ(nameAt(2), "Sky");
    EXPECT_EQ(rowOf(2).name->text, "Sky");
    // Cancelled: the name stays.
    click(grabX(rowOf(2)), centreY(rowOf(2)), true);
    EXPECT_EQ(window_.textRequests.size(), 2u);
    EXPECT_EQ(nameAt(2), "Sky");

    // The eye hides the layer.
    c().markClean();
    GUIToggleButton& eye = *rowOf(1).visibility;
    ASSERT_TRUE(eye.checked);
    click(eye);
    GfxLayerAttributes a;
    a.flags = GFX_LAYER_VISIBLE;
    gfxGetLayerAttributes(c().canvas(), 1, &a);
    EXPECT_EQ(a.visible, 0);
    EXPECT_FALSE(rowOf(1).visibility->checked);
    EXPECT_FALSE(c().isClean());
    EXPECT_EQ(c().layers().currentPosition(), 2) << "the eye does not select";

    // The opacity slider sets the current layer's.
    GUISlider& opacity = *rich().opacity;
    // A click a quarter of the way along the slider gives about 0.25, within 0.02 to allow for
    // pixel rounding. The label shows it as a whole percent.
    click(opacity.x + opacity.width / 4, centreY(opacity));
    a.flags = GFX_LAYER_OPACITY;
    gfxGetLayerAttributes(c().canvas(), 2, &a);
    EXPECT_NEAR(a.opacity, 0.25f, 0.02f);
    EXPECT_EQ(rich().opacityValue->text, "25%");
}

TEST_F(LayersPanel, LayerToolsAndRowButtons)
{
    startWithThreeLayers();
    // Adding puts the new layer at position 3, above the old top, and makes it current. The rows
    // are rebuilt to four.
    clickPressButton(LAYERS_ADD);
    EXPECT_EQ(c().layers().count(), 4);
    EXPECT_EQ(rich().layerRows.size(), 4u);
    EXPECT_EQ(c().layers().currentPosition(), 3);
    // Delete and merge down each take one layer away, leaving two, and the rows follow.
    clickPressButton(LAYERS_DELETE);
    EXPECT_EQ(c().layers().count(), 3);
    clickPressButton(LAYERS_MERGE_DOWN);
    EXPECT_EQ(c().layers().count(), 2);
    EXPECT_EQ(rich().layerRows.size(), 2u);
    // A layer tool switches on and off, its button lit while it is on.
    clickPressButton(LAYERS_PAN_TOOL);
    EXPECT_EQ(c().tools().tool(), TOOL_PAN_LAYER);
    EXPECT_EQ(rich().buttons[LAYERS_PAN_TOOL]->state, GUI_STATE_SELECTED);
    clickPressButton(LAYERS_SCALE_TOOL);
    EXPECT_EQ(c().tools().tool(), TOOL_ZOOM_LAYER);
    EXPECT_EQ(rich().buttons[LAYERS_PAN_TOOL]->state, GUI_STATE_NORMAL);
    EXPECT_EQ(rich().buttons[LAYERS_SCALE_TOOL]->state, GUI_STATE_SELECTED);
    clickPressButton(LAYERS_SCALE_TOOL);
    EXPECT_EQ(c().tools().tool(), TOOL_BRUSH);
    EXPECT_EQ(rich().buttons[LAYERS_SCALE_TOOL]->state, GUI_STATE_NORMAL);
    // A tool chosen elsewhere shows at the next document event.
    c().tools().setTool(TOOL_ROTATE_LAYER, false);
    hud().deliverDocumentEvents(c());
    EXPECT_EQ(rich().buttons[LAYERS_ROTATE_TOOL]->state, GUI_STATE_SELECTED);
    // The row buttons walk the layers: up is the layer above.
    const int32_t current = c().layers().currentPosition();
    // Next moves down one position. With two layers and the current one at the top (position 1),
    // next gives 0, previous gives 1, and a second previous stays at 1.
    clickPressButton(LAYERS_NEXT_ROW);
    EXPECT_EQ(c().layers().currentPosition(), current - 1);
    clickPressButton(LAYERS_PREVIOUS_ROW);
    clickPressButton(LAYERS_PREVIOUS_ROW);
    EXPECT_EQ(c().layers().currentPosition(), current) << "not past the top";
}

TEST_F(LayersPanel, PinsPageSelectsRenamesAndMovesPinZeroToTwoOfThree)
{
    startWithHud();
    panel().setMode(GUI_DOCK_RICH);
    // Clicking the tabs switches to the pins page and hides the layers page.
    click(*rich().tabs);  // to the pins page
    ASSERT_TRUE(panel().pinsPage());
    EXPECT_FALSE(rich().layersPage->visible);
    // Each added pin becomes current, so after three the last one, index 2, is current. The pin
    // rows run in list order, with Pin 1 first.
    for (int i = 0; i < 3; ++i) clickPressButton(PINS_ADD);
    ASSERT_EQ(rich().pinRows.size(), 3u);
    EXPECT_EQ(rich().pinRows[0]->name->text, "Pin 1");
    EXPECT_EQ(c().pins().list().current, 2);
    EXPECT_TRUE(rich().pinRows[2]->current);
    // A click on a row makes its pin current.
    pressClick();
    click(centreX(*rich().pinRows[0]), centreY(*rich().pinRows[0]));
    EXPECT_EQ(c().pins().list().current, 0);
    EXPECT_TRUE(rich().pinRows[0]->current);
    EXPECT_FALSE(rich().pinRows[2]->current);
    // Dragging pin 0 onto the third row: (old 1, old 2, old 0), the third current.
    GUIPinItem& first = *rich().pinRows[0];
    GUIPinItem& third = *rich().pinRows[2];
    const int32_t x = centreX(first);
    // The first 12-pixel drag passes the threshold before the pointer moves to the third row. The
    // marker then sits one pixel below that row's bottom edge, as for layers dragged down.
    hud().mouseDown(false, x, centreY(first));
    hud().mouseDrag(x, centreY(first) - 12);
    hud().mouseDrag(x, centreY(third));
    EXPECT_EQ(rich().pinList->markerY, third.y - 1);
    hud().mouseUp(x, centreY(third));
    // Moving Pin 1 from index 0 to 2 shifts the others up one: Pin 2, Pin 3, Pin 1. The moved pin
    // stays current at its new index.
    const std::vector<Pin>& pins = c().pins().list().pins;
    EXPECT_EQ(pins[0].name, "Pin 2");
    EXPECT_EQ(pins[1].name, "Pin 3");
    EXPECT_EQ(pins[2].name, "Pin 1");
    EXPECT_EQ(c().pins().list().current, 2);
    EXPECT_EQ(rich().pinRows[2]->name->text, "Pin 1");
    EXPECT_TRUE(rich().pinRows[2]->current);
    // A double click renames.
    window_.textAnswers.push_back(std::string("Harbour"));
    pressClick();
    click(centreX(*rich().pinRows[1]), centreY(*rich().pinRows[1]));
    click(centreX(*rich().pinRows[1]), centreY(*rich().pinRows[1]), true);
    ASSERT_EQ(window_.textRequests.size(), 1u);
    EXPECT_EQ(window_.textRequests[0].title, "Enter Pin Name");
    EXPECT_EQ(window_.textRequests[0].initialText, "Pin 3");
    EXPECT_EQ(c().pins().list().pins[1].name, "Harbour");
    EXPECT_EQ(rich().pinRows[1]->name->text, "Harbour");
    // Navigation: previous with no current pin is the last; first; next; delete.
    c().pins().clearCurrentPin();
    clickPressButton(LAYERS_PREVIOUS_ROW);
    EXPECT_EQ(c().pins().list().current, 2);
    clickPressButton(PINS_FIRST);
    EXPECT_EQ(c().pins().list().current, 0);
    clickPressButton(PINS_NEXT);
    EXPECT_EQ(c().pins().list().current, 1);
    // Marking clean before the delete ties the dirty check to the deletion, which removes one pin
    // and its row.
    c().markClean();
    clickPressButton(PINS_DELETE);
    EXPECT_EQ(c().pins().list().pins.size(), 2u);
    EXPECT_EQ(rich().pinRows.size(), 2u);
    EXPECT_FALSE(c().isClean());
}

TEST_F(LayersPanel, ThePinMapTakesThePointerOnlyOnItsMarkers)
{
    startWithHud();
    // This map is built on the controller alone, apart from the HUD's own map used later in the
    // test.
    GUIPinMap map(&c());
    // No pins: the map is nothing to the pointer, even shown.
    c().pins().list().mapShown = true;
    // With no pins there are no markers to hit, so even a shown map contains no point and takes no
    // press.
    EXPECT_FALSE(map.contains(500, 400));
    EXPECT_FALSE(map.mouseDown(false, 500, 400));
    c().pins().list().mapShown = false;

    // Two pins: one here, one after panning the view.
    c().pins().createPin();
    GfxGesture pan;
    pan.kind = GFX_GESTURE_PAN;
    pan.translateX = 200;
    gfxBeginViewGesture(c().canvas(), &pan);
    gfxEndViewGesture(c().canvas(), &pan);
    c().pins().createPin();
    // The map is still hidden, so contains is false for any point.
    EXPECT_FALSE(map.contains(WIDTH / 2, HEIGHT / 2 + 10)) << "hidden";
    map.toggleShown();
    ASSERT_TRUE(map.shown());
    map.placeMarkers();
    ASSERT_EQ(map.markers.size(), 2u);
    // Pin 1's canvas point is 200 pixels right of the centre now.
    float px = 0, py = 0;
    ASSERT_TRUE(c().pins().screenPosition(0, &px, &py));
    EXPECT_NEAR(px, WIDTH / 2 + 200, 0.5);
    // Each marker is centred on its pin in x, and its y is the pin's screen y, both compared after
    // lround.
    EXPECT_EQ(map.markers[0]->x, static_cast<int32_t>(std::lround(px)) - map.markers[0]->width / 2);
    EXPECT_EQ(map.markers[0]->y, static_cast<int32_t>(std::lround(py)));
    // A point 22 pixels into the marker from its corner counts as inside it.
    const int32_t mx = map.markers[0]->x + 22;
    const int32_t my = map.markers[0]->y + 22;
    EXPECT_TRUE(map.contains(mx, my));
    // mouseMove returns true only when the hovered marker changes. Entering gives index 0, moving
    // one pixel within it gives false, and leaving for a far point gives -1.
    EXPECT_TRUE(map.mouseMove(mx, my));
    EXPECT_EQ(map.hovered, 0);
    EXPECT_FALSE(map.mouseMove(mx + 1, my)) << "the same marker: nothing changes";
    EXPECT_TRUE(map.mouseMove(10, 10));
    EXPECT_EQ(map.hovered, -1);
    // A click on the marker goes to its pin and closes the map.
    EXPECT_TRUE(map.mouseDown(false, mx, my));
    EXPECT_TRUE(map.mouseUp(mx, my));
    EXPECT_EQ(c().pins().list().current, 0);
    EXPECT_FALSE(map.shown()) << "the pin list's observer closed it";
    EXPECT_EQ(rich().buttons[PINS_SHOW_MAP]->state, GUI_STATE_NORMAL);
    ASSERT_TRUE(c().pins().screenPosition(0, &px, &py));
    // The view moved so the first pin now sits at the window centre, cancelling the 200-pixel
    // offset.
    EXPECT_NEAR(px, WIDTH / 2, 0.5) << "the view went to the pin";

    // Through the HUD: the show-pins button opens the HUD's own map.
    panel().setMode(GUI_DOCK_RICH);
    panel().showPage(true);
    // The HUD's button sets the list's mapShown, which is separate from the local map object.
    clickPressButton(PINS_SHOW_MAP);
    EXPECT_TRUE(c().pins().list().mapShown);
    EXPECT_EQ(rich().buttons[PINS_SHOW_MAP]->state, GUI_STATE_SELECTED);
    ASSERT_TRUE(c().pins().screenPosition(1, &px, &py));
    const int32_t hx = static_cast<int32_t>(std::lround(px));
    // The second pin's screen point is read after the view moved. Twenty pixels above it lies
    // within its marker, as 22 did for the first.
    const int32_t hy = static_cast<int32_t>(std::lround(py)) + 20;
    EXPECT_TRUE(hud().mouseDown(false, hx, hy));
    EXPECT_TRUE(hud().mouseUp(hx, hy));
    // Choosing a marker through the HUD makes that pin current and closes the map.
    EXPECT_EQ(c().pins().list().current, 1);
    EXPECT_FALSE(c().pins().list().mapShown);
}

// The preview of a row, read back from its texture.
std::vector<uint8_t> previewPixels(const GUITexture& texture)
{
    // Four bytes per pixel for RGBA, so a 36 by 36 preview needs 5184.
    std::vector<uint8_t> pixels(static_cast<size_t>(texture.width) * texture.height * 4);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // Reads level 0 of the texture back as RGBA bytes, then unbinds it so later drawing does not
    // inherit this binding.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}
// Premultiplied: covered pixels have alpha; black ink keeps its colour near 0.
int darkPixels(const std::vector<uint8_t>& pixels)
{
    int dark = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i + 3] > 100 && pixels[i] < 60) ++dark;
    return dark;
}
int coveredPixels(const std::vector<uint8_t>& pixels)
{
    int covered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i + 3] != 0) ++covered;
    return covered;
}

TEST_F(LayersPanel, PreviewsComeFromTheEnginesLayerTexturesWhenALayerChanges)
{
    startWithThreeLayers();
    // The first frame creates the previews. The empty top layer's 36-pixel-wide preview has no
    // covered pixel.
    GlTestFramebuffer frame(WIDTH, HEIGHT);
    renderFrame(frame);
    ASSERT_TRUE(rowOf(2).preview);
    EXPECT_EQ(rowOf(2).preview->width, 36);
    EXPECT_EQ(coveredPixels(previewPixels(*rowOf(2).preview)), 0) << "an empty layer is transparent";
    // A thick black stroke across the top layer.
    BrushPresetLibrary::instance().setWidth(DEFAULT_PEN_PRESET_ID, 30);
    BrushPresetLibrary::instance().setOpacity(DEFAULT_PEN_PRESET_ID, 1);
    c().tools().selectPreset(DEFAULT_PEN_PRESET_ID);
    c().tools().press(0, false, GfxSample{100, 400, 1});
    GfxSample samples[] = {{300, 420, 1}, {500, 380, 1}, {700, 400, 1}};
    c().tools().drag(0, samples, 3);
    c().tools().release(0, GfxSample{900, 400, 1});
    renderFrame(frame);
    EXPECT_GT(darkPixels(previewPixels(*rowOf(2).preview)), 10) << "the stroke shows in the top layer's preview";
    // The middle layer was not drawn on, so its preview stays fully transparent.
    EXPECT_EQ(coveredPixels(previewPixels(*rowOf(1).preview)), 0);
    // Frames without a change draw no preview.
    const GUITexture* before = rowOf(2).preview.get();
    renderFrame(frame);
    renderFrame(frame);
    EXPECT_EQ(rowOf(2).preview.get(), before);
}

TEST_F(LayersPanel, PicturesOfEveryVariantInBothThemesAndScales)
{
    // Two themes by two scales give four sets of pictures. The controller and its document are
    // made on the first pass only and reused after that.
    for (int32_t theme : {GUI_THEME_LIGHT, GUI_THEME_DARK}) {
        for (int32_t scale : {1, 2}) {
            GUIResources::instance().theme = theme;
            if (!controller_) {
                startWithHud(scale);
                c().layers().newLayer();
                // The renamed layer and the pins give the rows names of their own, while createPin
                // names the second pin itself.
                c().layers().renameLayer("Sketch");
                c().pins().createPin();
                c().pins().createPin();
                c().pins().renamePin(0, "Harbour");
            }
            // The HUD is rebuilt every pass so the panels take the current theme, with the
            // high-density flag set for scale 2.
            hud().reset();
            hud().build(&c(), VELLUMIN_RESOURCES, scale == 2, guiTestFonts());
            hud().layOut();
            // For scale 2, for example, the suffix ends in "_2x".
            const std::string suffix = themeName() + "_" + std::to_string(scale) + "x";
            // The mini panel is captured before switching to rich mode.
            keepPanel(*panel().mini, "layers_mini_" + suffix);
            panel().setMode(GUI_DOCK_RICH);
            panel().showPage(false);
            {
                // The framebuffer, client size, viewport and stroke points all scale together, so
                // the stroke lands in the same place on the picture at either scale.
                GlTestFramebuffer frame(WIDTH * scale, HEIGHT * scale);
                c().windowState().clientWidth = WIDTH * scale;
                c().windowState().clientHeight = HEIGHT * scale;
                gfxSetViewport(c().canvas(), 0, 0, static_cast<float>(WIDTH * scale), static_cast<float>(HEIGHT * scale));
                c().tools().press(0, false, GfxSample{100.0f * scale, 300.0f * scale, 1});
                GfxSample s{700.0f * scale, 500.0f * scale, 1};
                c().tools().drag(0, &s, 1);
                c().tools().release(0, s);
                // This frame draws the previews that the rich layers page shows.
                renderFrame(frame);
            }
            keepPanel(*rich().panel, "layers_rich_" + suffix);
            panel().showPage(true);
            keepPanel(*rich().panel, "pins_rich_" + suffix);
            // Returning to the layers page and mini mode means the next pass starts from the same
            // panel state.
            panel().showPage(false);
            panel().setMode(GUI_DOCK_MINI);
        }
    }
}

}  // namespace
