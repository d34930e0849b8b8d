// Layer operations on a real controller and engine: limits, refusals, names, moves,
// merges, flips, opacity, the commands, and undo through the engine.
#include "Menus/MenuModel.h"
#include "CanvasProbe.h"
#include "Commands/CommandRegistry.h"
#include "ControllerFixture.h"
#include "App/ErrorMessages.h"
#include "App/Fatal.h"
#include "Canvas/LayerOperations.h"
#include "App/Shell.h"

#include <functional>
#include <limits>

namespace {

using probe::layerNames;
using probe::picture;

// The fixture runs each test on a real controller. Its window is 800 by 600, which puts the flip
// centre at (400, 300). It also records every layer change the controller announces.
class LayerOperationsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        controller = &create();
        // The flip test's expected bounds depend on this size.
        Shell(window_).reshape(800, 600);
        // Startup messages are dropped so that expectOneWarning counts only what the test itself
        // caused.
        window_.messages.clear();
        // Every announced LayerChange is appended in order, so tests can check both the count and
        // the last entry.
        controller->layers().listeners().add([this](const LayerChange& change) { changes.push_back(change); });
    }

    // Adds layers until the canvas holds `count`.
    void growTo(int32_t count)
    {
        while (probe::sketch(*controller, GFX_SKETCH_LAYER_COUNT).layerCount < count) ASSERT_TRUE(controller->layers().newLayer());
    }
    // The operation must have shown exactly one message: the given text, captioned and iconed as a
    // warning, and owned by the window.
    void expectOneWarning(const char* text)
    {
        ASSERT_EQ(window_.messages.size(), 1u);
        EXPECT_EQ(window_.messages[0].text, text);
        EXPECT_EQ(window_.messages[0].caption, "Warning");
        EXPECT_EQ(window_.messages[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(window_.messages[0].owned);
    }
    // Reads the kind of the engine's latest undo entry. Comparing it before and after shows
    // whether an operation entered the history.
    int32_t undoKind() { return probe::sketch(*controller, GFX_SKETCH_UNDO_KIND).undoKind; }

    DocumentController* controller = nullptr;
    // Filled by the listener added in SetUp and cleared by tests that want to count one
    // operation's changes.
    std::vector<LayerChange> changes;
};

// Names, current index and stroke count must match exactly. The four bounds may differ by up to
// half a unit, since flips and undo round the coordinates.
void expectSamePicture(const probe::LayerPicture& actual, const probe::LayerPicture& expected, const char* when)
{
    EXPECT_EQ(actual.names, expected.names) << when;
    EXPECT_EQ(actual.current, expected.current) << when;
    EXPECT_EQ(actual.strokes, expected.strokes) << when;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual.bounds[i], expected.bounds[i], 0.5f) << when << " bound " << i;
}

// ---------------------------------------------------------------------------------------
// New layer, the limit and the name counter
// ---------------------------------------------------------------------------------------

TEST_F(LayerOperationsTest, TheTwentiethLayerIsAcceptedAndTheTwentyFirstRefused)
{
    // The document starts with one layer, so the loop adds 19 and reaches MAX_LAYERS = 20. Indices
    // start at 0, so the new top layer, which is also the current one, is index 19.
    controller->markClean();
    for (int i = 2; i <= MAX_LAYERS; ++i) ASSERT_TRUE(controller->layers().newLayer()) << "layer " << i;
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_FALSE(controller->isClean());
    std::vector<std::string> names = layerNames(*controller);
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.back(), "Layer 20");
    EXPECT_EQ(probe::sketch(*controller, GFX_SKETCH_CURRENT_LAYER).currentLayer, 19);
    ASSERT_EQ(changes.size(), 19u);
    EXPECT_EQ(changes.back().kind, LayerChangeKind::Added);
    EXPECT_EQ(changes.back().position, 19);

    // Clean state and layersChanged are reset here so the refused 21st layer can be shown to leave
    // both untouched.
    controller->markClean();
    controller->interfaceState().layersChanged = false;
    EXPECT_FALSE(controller->layers().newLayer());
    expectOneWarning(LAYER_LIMIT_MESSAGE);
    EXPECT_EQ(layerNames(*controller), names);
    EXPECT_TRUE(controller->isClean());
    EXPECT_FALSE(controller->interfaceState().layersChanged);
    EXPECT_EQ(controller->layers().nameCounter(), 21);  // a refused layer takes no number
    EXPECT_EQ(changes.size(), 19u);
}

// Default names come from a counter that never goes back. After "Layer 2" is deleted, the next new
// layer is "Layer 4", placed at position 1 above "Layer 1". Only a new document restarts the
// numbering.
TEST_F(LayerOperationsTest, DefaultNamesCountOnAcrossDeletionsAndStartAgainAfterNew)
{
    growTo(3);
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1", "Layer 2", "Layer 3"}));
    probe::selectLayer(*controller, 1);
    controller->layers().deleteLayer();
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1", "Layer 3"}));
    ASSERT_TRUE(controller->layers().newLayer());
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1", "Layer 4", "Layer 3"}));
    EXPECT_EQ(controller->layers().added(), 4);

    // The answer No is consumed by the "save changes?" prompt that newDocument raises for the
    // modified document.
    window_.messageAnswers = {MessageAnswer::No};  // "Save changes?"
    controller->files().newDocument();
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1"}));
    ASSERT_TRUE(controller->layers().newLayer());
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1", "Layer 2"}));
}

// Deleting the last remaining layer empties it instead of removing it. The layer keeps its name,
// the change is reported as Cleared, and the strokes stay undoable.
TEST_F(LayerOperationsTest, DeletingTheOnlyLayerLeavesOneEmptyLayerWithItsName)
{
    controller->layers().renameLayer("Sky");
    probe::drawStroke(*controller, 100, 100);
    ASSERT_EQ(picture(*controller).strokes, 1);
    controller->markClean();

    controller->layers().deleteLayer();
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Sky"}));
    EXPECT_EQ(picture(*controller).strokes, 0);
    EXPECT_EQ(picture(*controller).current, 0);
    EXPECT_FALSE(controller->isClean());
    EXPECT_TRUE(controller->interfaceState().layersChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, LayerChangeKind::Cleared);

    gfxUndo(controller->canvas());  // the user gets the strokes back
    EXPECT_EQ(picture(*controller).strokes, 1);
}

// The change reports the index the deleted layer had (2), and the layer below it becomes current.
TEST_F(LayerOperationsTest, DeletingRemovesTheCurrentLayerAndReportsItsPosition)
{
    growTo(3);
    probe::selectLayer(*controller, 2);
    controller->layers().deleteLayer();
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1", "Layer 2"}));
    EXPECT_EQ(picture(*controller).current, 1);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().kind, LayerChangeKind::Deleted);
    EXPECT_EQ(changes.back().position, 2);
}

// ---------------------------------------------------------------------------------------
// Moving
// ---------------------------------------------------------------------------------------

TEST_F(LayerOperationsTest, MovesSwapNeighboursAndDoNothingPastTheEnds)
{
    // move points to the LayerOperations member to call, so one loop can cover both directions.
    struct Case {
        const char* name;
        int32_t start;
        void (LayerOperations::*move)();
        std::vector<std::string> names;  // afterwards, bottom up
        int32_t current;
        bool changed;
    };
    // A move swaps the current layer with its neighbour, and the current index follows the moved
    // layer (middle up goes from 1 to 2). Moving the top layer up or the bottom layer down changes
    // nothing.
    const std::vector<Case> cases = {
        {"top up", 2, &LayerOperations::moveLayerUp, {"Layer 1", "Layer 2", "Layer 3"}, 2, false},
        {"bottom down", 0, &LayerOperations::moveLayerDown, {"Layer 1", "Layer 2", "Layer 3"}, 0, false},
        {"middle up", 1, &LayerOperations::moveLayerUp, {"Layer 1", "Layer 3", "Layer 2"}, 2, true},
        {"middle down", 1, &LayerOperations::moveLayerDown, {"Layer 2", "Layer 1", "Layer 3"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new three-layer document. No answers the save prompt that the
        // previous case's changes cause.
        window_.messageAnswers = {MessageAnswer::No};
        controller->files().newDocument();
        growTo(3);
        probe::selectLayer(*controller, c.start);
        controller->markClean();
        controller->interfaceState().layersChanged = false;
        changes.clear();
        const int32_t undoBefore = undoKind();

        (controller->layers().*c.move)();
        EXPECT_EQ(layerNames(*controller), c.names);
        EXPECT_EQ(picture(*controller).current, c.current);
        EXPECT_EQ(controller->isClean(), !c.changed);
        EXPECT_EQ(controller->interfaceState().layersChanged, c.changed);
        if (c.changed) {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].kind, LayerChangeKind::Moved);
            // position is where the layer was, target is where it went.
            EXPECT_EQ(changes[0].position, c.start);
            EXPECT_EQ(changes[0].target, c.current);
        } else {
            EXPECT_TRUE(changes.empty());
            EXPECT_EQ(undoKind(), undoBefore);  // nothing entered the history
        }
    }
}

// ---------------------------------------------------------------------------------------
// Merging, flipping, opacity, renaming
// ---------------------------------------------------------------------------------------

TEST_F(LayerOperationsTest, MergeDownJoinsTheCurrentLayerIntoTheOneBelow)
{
    // Merging the top layer into the one below leaves a single layer that holds both strokes. The
    // Merged change carries the index of the layer that was merged away (1).
    probe::drawStroke(*controller, 100, 100);
    ASSERT_TRUE(controller->layers().newLayer());
    probe::drawStroke(*controller, 300, 200);
    changes.clear();
    controller->layers().mergeLayerDown();
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1"}));
    EXPECT_EQ(picture(*controller).strokes, 2);
    EXPECT_EQ(picture(*controller).current, 0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, LayerChangeKind::Merged);
    EXPECT_EQ(changes[0].position, 1);

    // The bottom layer has nothing to merge into: nothing happens, nothing is marked.
    controller->markClean();
    controller->layers().mergeLayerDown();
    EXPECT_TRUE(controller->isClean());
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(window_.messages.empty());
}

TEST_F(LayerOperationsTest, FlipsMirrorTheLayerAboutTheWindowCentre)
{
    // Both layers hold the same stroke from (100, 150) to (140, 150); only the current
    // one flips, so the drawing then spans the stroke and its mirror image.
    struct Case {
        FlipAxis axis;
        float left, bottom, right, top;  // of the whole drawing, pen width aside
    };
    const Case cases[] = {
        {FlipAxis::Horizontal, 100, 150, 700, 150},  // mirrored about x = 400
        {FlipAxis::Vertical, 100, 150, 140, 450},    // mirrored about y = 300
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis == FlipAxis::Horizontal ? "horizontal" : "vertical");
        window_.messageAnswers = {MessageAnswer::No};
        controller->files().newDocument();
        probe::drawStroke(*controller, 100, 150);
        ASSERT_TRUE(controller->layers().newLayer());
        probe::drawStroke(*controller, 100, 150);
        controller->markClean();
        controller->interfaceState().layersChanged = false;
        window_.messages.clear();

        controller->layers().flipLayer(c.axis);
        EXPECT_TRUE(window_.messages.empty());
        EXPECT_FALSE(controller->isClean());
        EXPECT_TRUE(controller->interfaceState().layersChanged);
        const probe::LayerPicture flipped = picture(*controller);
        const float pen = 3;  // half the pen width and the cells' filter margin
        EXPECT_NEAR(flipped.bounds[0], c.left, pen);
        EXPECT_NEAR(flipped.bounds[1], c.bottom, pen);
        // bounds hold left, bottom, width and height, so right and top are origin plus extent.
        EXPECT_NEAR(flipped.bounds[0] + flipped.bounds[2], c.right, pen);
        EXPECT_NEAR(flipped.bounds[1] + flipped.bounds[3], c.top, pen);
    }
}

// Every operation that would change the current layer's content must refuse while that layer is
// hidden. Each must show one warning and leave the clean state, the change list, the undo history,
// the picture and the opacity as they were.
TEST_F(LayerOperationsTest, AHiddenCurrentLayerRefusesEveryContentChange)
{
    struct Case {
        const char* name;
        std::function<void(DocumentController&)> operation;
    };
    const Case cases[] = {
        {"flip horizontally", [](DocumentController& c) { c.layers().flipLayer(FlipAxis::Horizontal); }},
        {"flip vertically", [](DocumentController& c) { c.layers().flipLayer(FlipAxis::Vertical); }},
        {"clear", [](DocumentController& c) { c.layers().clearLayer(); }},
        {"merge down", [](DocumentController& c) { c.layers().mergeLayerDown(); }},
        {"opacity", [](DocumentController& c) { EXPECT_EQ(c.layers().setOpacity(0.25f), LAYER_OPACITY_REFUSED); }},
    };
    // Layer 1, the top layer and current after newLayer, holds its own stroke and is then hidden.
    probe::drawStroke(*controller, 100, 100);
    ASSERT_TRUE(controller->layers().newLayer());
    probe::drawStroke(*controller, 300, 300);
    probe::setVisible(*controller, 1, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.messages.clear();
        controller->markClean();
        changes.clear();
        const int32_t undoBefore = undoKind();
        // The "before" picture is taken with the layer shown, and the later comparison also shows
        // it first, so both pictures describe the same visibility.
        probe::setVisible(*controller, 1, true);
        const probe::LayerPicture before = picture(*controller);
        probe::setVisible(*controller, 1, false);

        c.operation(*controller);
        expectOneWarning(HIDDEN_LAYER_MESSAGE);
        EXPECT_TRUE(controller->isClean());
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(undoKind(), undoBefore);
        probe::setVisible(*controller, 1, true);
        expectSamePicture(picture(*controller), before, c.name);
        // Only the opacity case tries 0.25; the check shows the refusal kept the layer at full
        // opacity.
        EXPECT_FLOAT_EQ(probe::layer(*controller, 1).opacity, 1.0f);
        probe::setVisible(*controller, 1, false);
    }
}

// Values are clamped into 0..1: 1.5 is stored as 1 and -2 as 0, and NaN also ends up as 0. Every
// call counts as done and marks the document modified.
TEST_F(LayerOperationsTest, OpacityIsSetWithinZeroToOne)
{
    const struct {
        float value;
        float stored;
    } cases[] = {{0.4f, 0.4f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        controller->markClean();
        EXPECT_EQ(controller->layers().setOpacity(c.value), LAYER_OPACITY_DONE);
        EXPECT_FLOAT_EQ(probe::layer(*controller, 0).opacity, c.stored) << c.value;
        EXPECT_FALSE(controller->isClean());
    }
}

// Long names are cut to 255 bytes without splitting a character. "x" plus 127 two-byte characters
// is exactly 255 bytes, and the next character would make 257.
TEST_F(LayerOperationsTest, RenameKeepsWholeCharactersWithinTheEnginesLimit)
{
    controller->markClean();
    controller->layers().renameLayer("Inks");
    EXPECT_STREQ(probe::layer(*controller, 0).name, "Inks");
    EXPECT_FALSE(controller->isClean());

    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // 400 bytes of two-byte characters
    controller->layers().renameLayer("x" + accented);
    const std::string stored = probe::layer(*controller, 0).name;
    EXPECT_EQ(stored.size(), 255u);  // "x" and 127 whole characters
    EXPECT_EQ(stored, "x" + accented.substr(0, 254));
}

// ---------------------------------------------------------------------------------------
// Undo through the engine
// ---------------------------------------------------------------------------------------

TEST_F(LayerOperationsTest, UndoAndRedoOfEachOperationGiveBackWhatTheUserSaw)
{
    // Each operation runs on a two-layer document with one stroke per layer. One undo must restore
    // the earlier picture, and redo must restore the later one.
    struct Case {
        const char* name;
        std::function<void(DocumentController&)> operation;
    };
    const Case cases[] = {
        {"new layer", [](DocumentController& c) { c.layers().newLayer(); }},
        {"delete layer", [](DocumentController& c) { c.layers().deleteLayer(); }},
        {"delete the only layer", [](DocumentController& c) {
             c.layers().deleteLayer();
             c.layers().deleteLayer();
         }},
        {"clear layer", [](DocumentController& c) { c.layers().clearLayer(); }},
        {"move down", [](DocumentController& c) { c.layers().moveLayerDown(); }},
        {"merge down", [](DocumentController& c) { c.layers().mergeLayerDown(); }},
        {"flip horizontally", [](DocumentController& c) { c.layers().flipLayer(FlipAxis::Horizontal); }},
        {"flip vertically", [](DocumentController& c) { c.layers().flipLayer(FlipAxis::Vertical); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.messageAnswers = {MessageAnswer::No};
        controller->files().newDocument();
        probe::drawStroke(*controller, 100, 100);
        ASSERT_TRUE(controller->layers().newLayer());
        probe::drawStroke(*controller, 300, 250);
        const probe::LayerPicture before = picture(*controller);

        c.operation(*controller);
        const probe::LayerPicture after = picture(*controller);
        // This guard makes sure the operation visibly changed something; otherwise the undo and
        // redo comparisons would prove nothing.
        ASSERT_TRUE(after.names != before.names || after.strokes != before.strokes ||
                    after.bounds != before.bounds || after.current != before.current)
            << "the operation changed nothing";

        // That case deletes twice and so made two history entries, which need two undo and two
        // redo steps.
        const int steps = std::string(c.name) == "delete the only layer" ? 2 : 1;
        for (int i = 0; i < steps; ++i) gfxUndo(controller->canvas());
        ASSERT_EQ(gfxGetLastError(controller->engine()), GFX_OK);
        expectSamePicture(picture(*controller), before, "after undo");
        for (int i = 0; i < steps; ++i) gfxRedo(controller->canvas());
        ASSERT_EQ(gfxGetLastError(controller->engine()), GFX_OK);
        expectSamePicture(picture(*controller), after, "after redo");
    }
}

// ---------------------------------------------------------------------------------------
// Engine errors and commands
// ---------------------------------------------------------------------------------------

TEST_F(LayerOperationsTest, AnEngineErrorStopsTheProgram)
{
    // An engine failure during a layer operation must show a message that starts with the engine
    // error's text and then end the program; the test sees that as ScriptedExit.
    struct Case {
        const char* name;
        std::function<void(DocumentController&)> operation;
    };
    const Case cases[] = {
        {"new layer", [](DocumentController& c) { c.layers().newLayer(); }},
        {"delete layer", [](DocumentController& c) { c.layers().deleteLayer(); }},
        {"move down", [](DocumentController& c) { c.layers().moveLayerDown(); }},
        {"merge down", [](DocumentController& c) { c.layers().mergeLayerDown(); }},
        {"flip", [](DocumentController& c) { c.layers().flipLayer(FlipAxis::Horizontal); }},
    };
    ASSERT_TRUE(controller->layers().newLayer());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stroke left open behind the controller's back: the engine refuses every change.
        GfxSample sample{10, 10, 1};
        GfxElementInput input;
        input.sampleCount = 1;
        input.samples = &sample;
        gfxBeginElement(controller->canvas(), &input);
        window_.messages.clear();
        EXPECT_THROW(c.operation(*controller), ScriptedExit);
        ASSERT_FALSE(window_.messages.empty());
        // rfind with position 0 returns 0 only when the message begins with the error text.
        EXPECT_EQ(window_.messages[0].text.rfind(messageFor(GFX_ERR_ELEMENT_ACTIVE), 0), 0u);
        // The element is closed so the next case can open its own on the same canvas.
        gfxEndElement(controller->canvas(), &input);
    }
}

// The registered command names and the menu identifiers reach the same operations. runMenuItem
// returns false for identifiers that are not layer items.
TEST_F(LayerOperationsTest, MenuCommandsAndIdentifiersRunTheOperations)
{
    CommandRegistry registry;
    registerLayerAndPinCommands(registry);
    for (const char* name : {"menuNewLayer", "menuDeleteLayer", "menuFlipLayerHorizontally", "menuFlipLayerVertically",
                             "menuMoveLayerUp", "menuMoveLayerDown", "menuMergeLayerDown"})
        EXPECT_NE(registry.findCommand(name), nullptr) << name;

    registry.runLine("menuNewLayer");
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 1", "Layer 2"}));
    registry.runLine("menuMoveLayerDown");
    EXPECT_EQ(layerNames(*controller), (std::vector<std::string>{"Layer 2", "Layer 1"}));

    EXPECT_TRUE(controller->layers().runMenuItem(MENU_NEW_LAYER));
    EXPECT_EQ(layerNames(*controller).size(), 3u);
    EXPECT_TRUE(controller->layers().runMenuItem(MENU_DELETE_LAYER));
    EXPECT_EQ(layerNames(*controller).size(), 2u);
    // 10047 is an identifier the layer operations do not handle, and the shortcut list belongs to
    // another menu, so both return false.
    EXPECT_FALSE(controller->layers().runMenuItem(10047));
    EXPECT_FALSE(controller->layers().runMenuItem(MENU_SHORTCUT_LIST));

    // Without a controller the commands do nothing.
    setTheController(nullptr);
    registry.runLine("menuNewLayer");
    setTheController(controller);
    EXPECT_EQ(layerNames(*controller).size(), 2u);
}

}  // namespace
