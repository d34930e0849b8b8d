// After a zoom, pan or turn, large layers show their old texture moved with the view
// at once and are redrawn over the next frames. The frame that ends the redraw must
// be exactly a full redraw; exports never see a moved texture.
#include "RenderTestSupport.h"

#include <cmath>
#include <random>

namespace {

class RefineRenderTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Small enough to see several frames on a test canvas: one short chunk a frame.
        sketch->render.refineMinRecords = 40;
        sketch->render.refineBudgetSeconds = 0;
        sketch->render.refineChunk = 16;
    }

    // Many strokes of every pen on two layers, the upper one current with strokes
    // held back, and an image among them.
    void drawManyStrokes()
    {
        std::mt19937 random(4);
        std::uniform_real_distribution<float> at(4, 60);
        for (int layer = 0; layer < 2; ++layer) {
            if (layer == 1) {
                gfxAddLayer(sketch, nullptr);
                setLayerOpacity(1, 0.8f);
            }
            for (int i = 0; i < 70; ++i) {
                const int kind = i % 3;
                if (kind == 0) setPen(marker(static_cast<uint8_t>(30 * layer + 2 * i), 60, 150, 3, 0.5f));
                if (kind == 1) setPen(pencil(2.5f, 0.6f));
                if (kind == 2) setPen(PenSettings{2, {150, 40, 20}, 3, 0.4f, 1, 1, 0.5f, 0});
                drawLine(at(random), at(random), at(random), at(random));
                if (i == 35 && layer == 0) drawImage(30, 30, 14, 10, Rgba{200, 200, 40, 255}, 20);
            }
        }
        render();
        render();
    }

    bool refining()
    {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_REFINING;
        gfxGetSketchAttributes(sketch, &a);
        return a.refining != 0;
    }

    // Renders until the redraw is complete; the number of frames it took.
    int framesUntilRefined()
    {
        int frames = 0;
        do {
            render();
            ++frames;
        } while (refining() && frames < 1000);
        return frames;
    }

    std::vector<uint8_t> fullRedraw()
    {
        sketch->needsRedraw = 1;
        render();
        EXPECT_FALSE(refining());
        return pixels();
    }
};

TEST_F(RefineRenderTest, TheRefinedFrameIsAFullRedrawAfterZoomPanAndTurn)
{
    drawManyStrokes();
    const int64_t walkedBefore = stats().recordsWalked;
    zoomView(1.7f, 20, 30);
    EXPECT_GT(framesUntilRefined(), 3);
    const std::vector<uint8_t> refined = pixels();
    EXPECT_EQ(refined, fullRedraw());

    // A pan in the middle of a redraw starts it again from the new view.
    zoomView(0.6f, 32, 32);
    render();
    render();
    EXPECT_TRUE(refining());
    panView(7, -5);
    GfxGesture turn;
    turn.kind = GFX_GESTURE_ROTATE;
    turn.centreX = 30;
    turn.centreY = 34;
    turn.angle = 33;
    gfxBeginViewGesture(sketch, &turn);
    gfxEndViewGesture(sketch, &turn);
    EXPECT_GT(framesUntilRefined(), 3);
    const std::vector<uint8_t> turned = pixels();
    EXPECT_EQ(turned, fullRedraw());
    EXPECT_GT(stats().recordsWalked, walkedBefore);
}

TEST_F(RefineRenderTest, TheFirstFrameShowsTheOldPictureMovedWithTheView)
{
    setPen(marker(0, 0, 0, 6, 1));
    for (int i = 0; i < 60; ++i) drawLine(10, 20, 22, 20);  // one dark bar, drawn many times
    render();
    render();
    EXPECT_TRUE(near(pixel(16, 20), Rgba{0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(pixel(46, 20), Rgba{255, 255, 255, 255}, 0));
    panView(30, 0);
    render();
    EXPECT_TRUE(refining());
    EXPECT_TRUE(near(pixel(46, 20), Rgba{0, 0, 0, 255}, 0));  // moved at once
    EXPECT_TRUE(near(pixel(16, 20), Rgba{255, 255, 255, 255}, 0));
    framesUntilRefined();
    EXPECT_EQ(pixels(), fullRedraw());
}

TEST_F(RefineRenderTest, DrawingDuringTheRedrawAndExportsGiveWholePictures)
{
    drawManyStrokes();
    zoomView(1.3f, 10, 10);
    render();
    EXPECT_TRUE(refining());
    // An export now renders every layer whole.
    GfxImageRequest request;
    request.mode = GFX_IMAGE_MODE_SKETCH;
    request.sourceWidth = SIZE;
    request.width = SIZE;
    request.height = SIZE;
    GfxImage* exported = gfxRenderRegionToImage(sketch, &request);
    ASSERT_NE(exported, nullptr);
    const std::vector<uint8_t> image(exported->data + 8, exported->data + exported->byteSize);
    system->allocator.release(exported);
    sketch->render.refineMinRecords = 1 << 30;  // everything at once from here
    sketch->needsRedraw = 1;
    GfxImage* whole = gfxRenderRegionToImage(sketch, &request);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(image, std::vector<uint8_t>(whole->data + 8, whole->data + whole->byteSize));
    system->allocator.release(whole);

    // A stroke drawn while the layers are being redrawn is there when they are done.
    sketch->render.refineMinRecords = 40;
    zoomView(0.8f, 40, 20);
    render();
    EXPECT_TRUE(refining());
    setPen(marker(250, 0, 0, 5, 1));
    drawLine(6, 56, 58, 56);
    framesUntilRefined();
    const std::vector<uint8_t> refined = pixels();
    EXPECT_EQ(refined, fullRedraw());
}

}  // namespace
