// A saved and reloaded canvas looks as it did: every kind of element, two layers with
// an opacity, erasing and a cut, rendered before saving and after loading, in both
// blob formats.
#include "RenderTestSupport.h"

#include <cstdlib>
#include <thread>

namespace {

// How many pixels differ by more than `tolerance` in any channel.
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    int count = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++count;
                break;
            }
        }
    }
    return count;
}

class SerializeRenderTest : public RenderTest {
protected:
    // Every kind of element, erasing, a cut and a second layer with an opacity.
    void drawEveryKind()
    {
        setPen(marker(200, 30, 30, 6, 0.7f));
        drawLine(6, 10, 58, 20);
        setPen(pencil(4, 0.9f));
        drawPath({{8, 40, 0.4f}, {20, 52, 1}, {34, 44, 0.7f}, {50, 56, 1}});
        setPen(marker(20, 90, 200, 3, 1));
        drawShape(GFX_ELEMENT_RECTANGLE, 40, 34, 16, 10, 20);
        drawShape(GFX_ELEMENT_ELLIPSE, 16, 24, 14, 8, 0);
        drawImage(48, 46, 10, 8, Rgba{30, 160, 60, 255});
        PenSettings eraser = marker(0, 0, 0, 5, 1);
        eraser.erase = 1;
        setPen(eraser);
        drawLine(30, 4, 30, 60);
        gfxCutRegion(sketch, 2, 2, 10, 10);
        ASSERT_EQ(error(), GFX_OK);
        gfxAddLayer(sketch, nullptr);
        setLayerOpacity(1, 0.5f);
        setPen(marker(0, 0, 0, 10, 1));
        drawLine(4, 32, 60, 32);
    }

    std::vector<uint8_t> blobOf(GfxSketch* from, int32_t format)
    {
        uint8_t* blob = gfxSerializeSketch(from, format);
        if (!blob) return {};
        int32_t bytes = 0;
        std::memcpy(&bytes, blob, sizeof bytes);
        std::vector<uint8_t> copy(blob, blob + bytes + 4);
        system->allocator.release(blob);
        return copy;
    }

    std::vector<uint8_t> renderOf(GfxSketch* loaded)
    {
        // Poison the target so nothing of an earlier render can pass for this one.
        target->bind();
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        gfxSetViewport(loaded, 0, 0, SIZE, SIZE);
        gfxRenderSketch(loaded);
        EXPECT_EQ(error(), GFX_OK);
        return pixels();
    }
};

TEST_F(SerializeRenderTest, ALoadWithoutCellsHoldsNoBuffersYetRendersAndSavesAsAFullLoad)
{
    drawEveryKind();
    const std::vector<uint8_t> blob = blobOf(sketch, 0);
    ASSERT_FALSE(blob.empty());
    GfxSketch* full = gfxCreateSketchFromBlob(system, blob.data(), static_cast<int32_t>(blob.size()));
    ASSERT_NE(full, nullptr);
    GfxSketch* bare =
        gfxCreateSketchFromBlobWithFlags(system, blob.data(), static_cast<int32_t>(blob.size()), GFX_LOAD_NO_CELLS);
    ASSERT_NE(bare, nullptr);
    for (int32_t slot = 0; slot < bare->layerTable.count; ++slot) {
        const GfxLayer* layer = gfxLayerAtSlot(bare, slot);
        ASSERT_NE(layer, nullptr);
        EXPECT_LT(layer->vertexBuffer, 0) << "slot " << slot;
        // A full load makes each layer's buffer once, at the size its cells need.
        const GfxLayer* built = gfxLayerAtSlot(full, slot);
        if (built->verticesUsed > 0) {
            EXPECT_EQ(built->verticesReserved, built->verticesUsed + GFX_VERTEX_BUFFER_LOAD_ROOM) << "slot " << slot;
        }
    }
    GfxSketchAttributes stats;
    stats.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(bare, &stats);
    const int32_t bareStrokes = stats.stats.strokeCount;
    gfxGetSketchAttributes(full, &stats);
    EXPECT_EQ(bareStrokes, stats.stats.strokeCount);
    // Saved again, both give the same bytes (the size hints included).
    EXPECT_EQ(blobOf(bare, 0), blobOf(full, 0));
    // The cells come at the first render: the same pixels as the full load.
    EXPECT_EQ(renderOf(bare), renderOf(full));
    gfxDestroySketch(bare);
    gfxDestroySketch(full);
}

TEST_F(SerializeRenderTest, SavingInTwoStepsGivesTheSameBlobWhileTheCanvasGoesOn)
{
    drawEveryKind();
    for (int32_t format : {0, 1}) {
        SCOPED_TRACE(format == 0 ? "format 0" : "format 1");
        const std::vector<uint8_t> whole = blobOf(sketch, format);
        int32_t rawBytes = 0;
        uint8_t* raw = gfxSerializeSketchRaw(sketch, format, &rawBytes);
        ASSERT_NE(raw, nullptr);
        ASSERT_GT(rawBytes, 0);
        // The compression runs on another thread while the canvas is drawn on.
        uint8_t* blob = nullptr;
        int32_t blobBytes = 0;
        std::thread worker([&] { blob = gfxCompressRawBlob(system, raw, rawBytes, &blobBytes); });
        setPen(marker(10, 200, 10, 4, 1));
        for (int i = 0; i < 20; ++i) drawLine(4.0f + i, 60, 60, 4.0f + i);
        worker.join();
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(blob, blob + blobBytes), whole);
        system->allocator.release(blob);
        system->allocator.release(raw);
    }
    int32_t rawBytes = 7;
    EXPECT_EQ(gfxSerializeSketchRaw(sketch, 0, nullptr), nullptr);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    GfxElementInput open;
    const GfxSample first{5, 5, 1};
    open.samples = &first;
    open.sampleCount = 1;
    gfxBeginElement(sketch, &open);
    EXPECT_EQ(gfxSerializeSketchRaw(sketch, 0, &rawBytes), nullptr);
    EXPECT_EQ(error(), GFX_ERR_INTERNAL);
    EXPECT_EQ(rawBytes, 0);
    gfxEndElement(sketch, &open);
    EXPECT_EQ(gfxCompressRawBlob(system, nullptr, 4, &rawBytes), nullptr);
}

TEST_F(SerializeRenderTest, AReloadedCanvasRendersAsItWasSaved)
{
    drawEveryKind();
    render();
    const std::vector<uint8_t> before = pixels();

    for (int32_t format : {0, 1}) {
        SCOPED_TRACE(format == 0 ? "format 0" : "format 1");
        uint8_t* blob = gfxSerializeSketch(sketch, format);
        ASSERT_NE(blob, nullptr);
        int32_t bytes = 0;
        std::memcpy(&bytes, blob, sizeof bytes);
        GfxSketch* loaded = gfxCreateSketchFromBlob(system, blob, bytes + 4);
        GfxSystemAttributes hooks;
        hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
        gfxGetSystemAttributes(system, &hooks);
        hooks.free(blob, hooks.userData);
        ASSERT_NE(loaded, nullptr) << "load failed with " << error();

        // Poison the target so nothing of the first render can pass for the second.
        target->bind();
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        gfxSetViewport(loaded, 0, 0, SIZE, SIZE);
        gfxRenderSketch(loaded);
        ASSERT_EQ(error(), GFX_OK);
        const std::vector<uint8_t> after = pixels();
        // Positions come back within 1/32 px (format 0) or 1/4 px (format 1): only
        // anti-aliased edges may move a little.
        EXPECT_EQ(differingPixels(before, after, 40), 0);
        EXPECT_LT(differingPixels(before, after, 8), format == 0 ? SIZE * SIZE / 100 : SIZE * SIZE / 20);
        gfxDestroySketch(loaded);
    }
}

}  // namespace
