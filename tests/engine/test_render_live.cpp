// While an element is drawn, a frame redraws only the rectangle its changed cells
// cover. Those frames must be exactly the frames a full redraw gives, for every pen,
// over held-back strokes, images and other layers, and the frame after the element
// ends must be the last one drawn while it was open.
#include "RenderTestSupport.h"

#include <cmath>

namespace {

class LiveRenderTest : public RenderTest {
protected:
    // Strokes under the open one: some in the cache, the newest held back.
    void drawBackground()
    {
        setPen(marker(200, 40, 40, 5, 0.8f));
        drawLine(4, 8, 60, 20);
        drawImage(40, 44, 16, 12, Rgba{40, 170, 60, 255}, 15);
        setPen(pencil(3, 0.7f));
        drawPath({{6, 50, 0.5f}, {30, 30, 1}, {58, 52, 0.7f}});
        render();
        render();
    }

    // The pixels a full redraw of the current state gives.
    std::vector<uint8_t> fullRedraw()
    {
        sketch->needsRedraw = 1;
        render();
        return pixels();
    }

    // Draws a looping freehand stroke that crosses itself and the background, one
    // sample per extend, rendering after each; every `compareEvery`-th frame is
    // compared with a full redraw (the frames between build on each other).
    void drawLiveStroke(const PenSettings& pen, int32_t compareEvery)
    {
        setPen(pen);
        std::vector<GfxSample> samples;
        for (int i = 0; i < 90; ++i) {
            const float t = static_cast<float>(i) * 0.12f;
            samples.push_back({32 + 22 * std::cos(t) + 0.15f * static_cast<float>(i), 32 + 18 * std::sin(1.7f * t),
                               0.35f + 0.3f * std::sin(0.5f * t) + 0.3f});
        }
        GfxElementInput input;
        input.kind = GFX_ELEMENT_FREEHAND;
        input.sampleCount = 1;
        input.samples = &samples[0];
        gfxBeginElement(sketch, &input);
        ASSERT_EQ(error(), GFX_OK);
        render();
        const int64_t rectanglesBefore = stats().liveRectangles;
        std::vector<uint8_t> lastLive;
        for (size_t i = 1; i < samples.size(); ++i) {
            input.samples = &samples[i];
            gfxExtendElement(sketch, &input);
            ASSERT_EQ(error(), GFX_OK);
            render();
            lastLive = pixels();
            if (i % static_cast<size_t>(compareEvery) == 0 || i + 1 == samples.size()) {
                ASSERT_EQ(lastLive, fullRedraw()) << "after sample " << i;
            }
        }
        EXPECT_GT(stats().liveRectangles, rectanglesBefore);  // the rectangle path was taken
        // When the last extend rebuilt the stroke, an end without a sample leaves the
        // points (and the cells) as the last frame showed them.
        // An odd number of kept samples: one more, so the last extend rebuilds.
        if (sketch->rawSamples.count() % 2 != 0) {
            const GfxSample extra{samples.back().x + 3, samples.back().y + 2, 0.5f};
            input.samples = &extra;
            gfxExtendElement(sketch, &input);
            render();
            lastLive = pixels();
        }
        ASSERT_EQ(sketch->rawSamples.count() % 2, 0);
        input.sampleCount = 0;
        gfxEndElement(sketch, &input);
        ASSERT_EQ(error(), GFX_OK);
        render();
        EXPECT_EQ(pixels(), lastLive) << "the frame after the end";
        EXPECT_EQ(pixels(), fullRedraw());
    }
};

TEST_F(LiveRenderTest, FramesWhileDrawingAreFullRedrawsForEveryPen)
{
    drawBackground();
    PenSettings erasing = marker(0, 0, 0, 4, 0.9f);
    erasing.erase = 1;
    const PenSettings pens[] = {marker(30, 60, 220, 6, 0.6f), pencil(5, 0.8f), erasing,
                                PenSettings{2, {120, 20, 160}, 5, 0.7f, 1, 1, 0.5f, 0}};
    for (const PenSettings& pen : pens) {
        SCOPED_TRACE(testing::Message() << "pen type " << pen.type << " erase " << pen.erase);
        drawLiveStroke(pen, 3);
    }
}

TEST_F(LiveRenderTest, FramesBuildOnEachOtherAcrossManyExtends)
{
    drawBackground();
    gfxAddLayer(sketch, nullptr);  // the open stroke on an upper layer, over a lower one
    setLayerOpacity(1, 0.7f);
    drawLiveStroke(marker(10, 10, 10, 8, 0.5f), 30);
}

TEST_F(LiveRenderTest, AShapeBeingDraggedRedrawsOnlyWhatItCovers)
{
    drawBackground();
    setPen(marker(0, 90, 200, 3, 1));
    GfxElementInput input;
    input.kind = GFX_ELEMENT_RECTANGLE;
    const float start[4] = {20, 20, 6, 4};
    std::memcpy(input.rect, start, sizeof start);
    gfxBeginElement(sketch, &input);
    ASSERT_EQ(error(), GFX_OK);
    render();
    for (int i = 1; i <= 12; ++i) {
        // Growing and turning, then jumping away: the old outline must go.
        const float rect[4] = {i % 4 == 0 ? 46.0f : 20.0f + i, 20 + 0.5f * i, i % 4 == 0 ? 8.0f : 6 + 3.0f * i,
                               4 + 2.0f * i};
        std::memcpy(input.rect, rect, sizeof rect);
        input.angle = 5.0f * static_cast<float>(i);
        gfxExtendElement(sketch, &input);
        render();
        const std::vector<uint8_t> live = pixels();
        ASSERT_EQ(live, fullRedraw()) << "step " << i;
    }
    // Nothing changed: the frame is left as it was.
    const int64_t unchanged = stats().liveUnchanged;
    render();
    EXPECT_EQ(stats().liveUnchanged, unchanged + 1);
    gfxEndElement(sketch, &input);
    ASSERT_EQ(error(), GFX_OK);
}

}  // namespace
