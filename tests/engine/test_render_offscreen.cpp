// Off-screen images: one pass or tiles (both equal to one large render), the four
// modes, the mirrored view form, the window left as it was, bad requests and
// memory failures; band by band (the same pixels, top band first, a sink that
// stops, memory failures).
#include "RenderTestSupport.h"

namespace {

// Expected where nothing is drawn, in the tests that set no paper colour.
const Rgba WHITE{255, 255, 255, 255};

// Reads a GfxImage as the renderer lays it out: width and height as two 4-byte integers, then the
// pixels packed row after row, 4 bytes each for RGBA and 3 for any other format.
struct ImageView {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    const uint8_t* pixels = nullptr;
    explicit ImageView(const GfxImage* image)
    {
        // Copied byte by byte because data gives no alignment guarantee for an int32 read; the
        // header is read in the machine's own byte order.
        std::memcpy(&width, image->data, 4);
        std::memcpy(&height, image->data + 4, 4);
        channels = image->format == GFX_IMAGE_FORMAT_RGBA ? 4 : 3;
        pixels = image->data + 8;
    }
    Rgba at(int x, int y) const
    {
        // Row y starts at y × width × channels; the offset is computed in size_t rather than int.
        const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * channels;
        // RGB images carry no alpha, so 255 is filled in and they compare against opaque
        // expectations.
        return Rgba{p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t{255}};
    }
};

class RenderOffscreenTest : public RenderTest {
protected:
    // Keeps the system's free hook and user data, because every image the render calls return is
    // handed back through them in release.
    void SetUp() override
    {
        RenderTest::SetUp();
        GfxSystemAttributes hooks;
        hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
        gfxGetSystemAttributes(system, &hooks);
        freeHook = hooks.free;
        userData = hooks.userData;
    }
    void release(GfxImage* image) { freeHook(image, userData); }

    // sourceWidth sketch units are scaled to width pixels, and the source height follows from that
    // scale: sourceWidth 32, width 64 and height 32 give a scale of 2 and cover 16 units of
    // height, 24..40 in the test below.
    GfxImage* region(int32_t mode, float x, float y, float sourceWidth, int32_t width, int32_t height, int32_t layer = 0)
    {
        GfxImageRequest request;
        request.mode = mode;
        request.layer = layer;
        request.sourceX = x;
        request.sourceY = y;
        request.sourceWidth = sourceWidth;
        request.width = width;
        request.height = height;
        // The test target is bound before every render, so each call starts with the window's
        // framebuffer current.
        target->bind();
        return gfxRenderRegionToImage(sketch, &request);
    }

    // Strokes in several colours reaching over the tile seams at 64 and 128.
    void drawAcross()
    {
        setPen(marker(200, 30, 30, 6, 1.0f));
        drawLine(2, 2, 150, 80);
        setPen(marker(30, 160, 30, 5, 0.6f));
        drawLine(60, 10, 70, 120);
        setPen(marker(20, 20, 200, 9, 0.8f));
        // Runs along the seam at row 64, so a tile edge passes through a stroke.
        drawLine(0, 63, 140, 66);
    }

    // Replaced by the counting allocator's free in the memory failure test, so release goes to the
    // allocator that made the image.
    GfxFreeFn freeHook = nullptr;
    int32_t userData = 0;
};

TEST_F(RenderOffscreenTest, TilesAndOnePassEqualOneLargeRender)
{
    drawAcross();
    // The reference: one 160 × 160 render of the whole sketch into its own framebuffer, after
    // which the viewport goes back to SIZE.
    GlTestFramebuffer large(160, 160);
    large.bind();
    gfxSetViewport(sketch, 0, 0, 160, 160);
    gfxRenderSketch(sketch);
    const std::vector<uint8_t> reference = large.readPixels();
    gfxSetViewport(sketch, 0, 0, SIZE, SIZE);

    const struct {
        int32_t width, height;
        int64_t renders;
    } cases[] = {{64, 64, 1}, {40, 20, 1}, {65, 64, 2}, {65, 65, 4}, {150, 70, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const int64_t renders = stats().offscreenRenders;
        // sourceWidth equals width, a scale of 1, so image pixel (x, y) must match reference pixel
        // (x, y) exactly.
        GfxImage* image = region(GFX_IMAGE_MODE_SKETCH, 0, 0, static_cast<float>(c.width), c.width, c.height);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(error(), GFX_OK);
        EXPECT_EQ(stats().offscreenRenders - renders, c.renders);
        const ImageView view(image);
        EXPECT_EQ(image->format, GFX_IMAGE_FORMAT_RGB);
        // An 8-byte header, then 3 bytes a pixel: 40 × 20 gives 8 + 2400 = 2408.
        EXPECT_EQ(image->byteSize, 8 + c.width * c.height * 3);
        ASSERT_EQ(view.width, c.width);
        ASSERT_EQ(view.height, c.height);
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Reference rows are 160 pixels of 4 bytes; its alpha is not compared, and the
                // image pixel must read as opaque.
                const uint8_t* expected = &reference[(static_cast<size_t>(y) * 160 + x) * 4];
                const Rgba actual = view.at(x, y);
                if (!near(actual, Rgba{expected[0], expected[1], expected[2], 255}, 0)) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
        release(image);
    }
}

TEST_F(RenderOffscreenTest, ARegionIsScaledToTheImageWidth)
{
    setPen(marker(0, 0, 0, 2, 1.0f));
    drawLine(20, 30, 40, 30);
    // The region 16..48 x 24..40 at twice the size: the line lands at y 12, x 8..48.
    GfxImage* image = region(GFX_IMAGE_MODE_SKETCH, 16, 24, 32, 64, 32);
    ASSERT_NE(image, nullptr);
    const ImageView view(image);
    EXPECT_TRUE(near(view.at(30, 12), Rgba{0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(view.at(30, 15), WHITE, 0));  // 4 wide at this size
    // x 2 is sketch x 17 (16 + 2 / 2), left of where the line starts at 20.
    EXPECT_TRUE(near(view.at(2, 12), WHITE, 0));
    release(image);
}

TEST_F(RenderOffscreenTest, TheFourModes)
{
    setPaperColour(10, 20, 30);
    setPen(marker(200, 100, 50, 8, 0.5f));
    drawLine(8, 32, 56, 32);
    struct Case {
        int32_t mode;
        int32_t format;
        Rgba onStroke;
        Rgba offStroke;
    };
    // The marker's opacity of 0.5 is expected as an alpha of 127 out of 255, laid over the paper
    // colour set above.
    const float alpha = 127 / 255.0f;
    const Case cases[] = {
        {GFX_IMAGE_MODE_SKETCH, GFX_IMAGE_FORMAT_RGB, over(Rgba{10, 20, 30, 255}, Rgba{200, 100, 50, 255}, alpha),
         Rgba{10, 20, 30, 255}},
        // Un-premultiplied: the stroke's own colour, half covering.
        {GFX_IMAGE_MODE_SKETCH_TRANSPARENT, GFX_IMAGE_FORMAT_RGBA, Rgba{200, 100, 50, 127}, Rgba{0, 0, 0, 0}},
        {GFX_IMAGE_MODE_LAYER, GFX_IMAGE_FORMAT_RGBA, Rgba{200, 100, 50, 127}, Rgba{0, 0, 0, 0}},
        {GFX_IMAGE_MODE_PAPER, GFX_IMAGE_FORMAT_RGB, Rgba{10, 20, 30, 255}, Rgba{10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GfxImage* image = region(c.mode, 0, 0, SIZE, SIZE, SIZE);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->format, c.format);
        const ImageView view(image);
        const Rgba on = view.at(32, 32);
        // The sketch mode blends over the paper and allows 1 of rounding; the other modes must
        // match exactly.
        EXPECT_TRUE(near(on, c.onStroke, c.mode == GFX_IMAGE_MODE_SKETCH ? 1 : 0));
        if (c.format == GFX_IMAGE_FORMAT_RGBA) {
            // Half coverage may round either way, so an alpha of 127 or 128 passes.
            EXPECT_TRUE(on[3] == 127 || on[3] == 128) << int(on[3]);
        }
        // (32, 56) lies 24 units from the line at y 32, well outside its 8-unit width.
        EXPECT_TRUE(near(view.at(32, 56), c.offStroke, 0));
        release(image);
    }
}

TEST_F(RenderOffscreenTest, ALayerAloneShowsEvenWhenHidden)
{
    setPen(marker(0, 0, 255, 8, 1.0f));
    drawLine(8, 32, 56, 32);
    gfxAddLayer(sketch, nullptr);
    setPen(marker(255, 0, 0, 8, 1.0f));
    drawLine(32, 8, 32, 56);
    setLayerVisible(0, 0);
    setLayerOpacity(0, 0.3f);
    // Layer 0 is hidden and faded to 0.3, yet the layer mode still gives its blue at full
    // strength, and the red stroke on layer 1 is absent.
    GfxImage* image = region(GFX_IMAGE_MODE_LAYER, 0, 0, SIZE, SIZE, SIZE, 0);
    ASSERT_NE(image, nullptr);
    const ImageView view(image);
    EXPECT_TRUE(near(view.at(16, 32), Rgba{0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(view.at(32, 32), Rgba{0, 0, 255, 255}, 0));  // the layer above is not in it
    // On the red line only, which is on the other layer, so layer 0 is transparent here.
    EXPECT_EQ(view.at(32, 50)[3], 0);
    release(image);
}

TEST_F(RenderOffscreenTest, TheViewFormAppliesTheGestureAndMirrors)
{
    setPen(marker(0, 0, 0, 4, 1.0f));
    drawLine(8, 8, 20, 8);
    drawLine(8, 8, 8, 40);
    GfxImageRequest request;
    request.width = 48;
    request.height = 48;
    GfxGesture gesture;
    // With scaleX 1 and scaleY 0 the combined gesture leaves the view as it is; the mirror flags
    // below are passed in scaleY.
    gesture.kind = GFX_GESTURE_COMBINED;
    gesture.scaleX = 1;
    gesture.scaleY = 0;
    target->bind();
    GfxImage* plain = gfxRenderViewToImage(sketch, &gesture, &request);
    ASSERT_NE(plain, nullptr);
    const ImageView p(plain);
    // On the horizontal line from x 8 to 20 at y 8.
    EXPECT_TRUE(near(p.at(14, 8), Rgba{0, 0, 0, 255}, 0));
    const struct {
        float flag;
        bool horizontal;
    } mirrors[] = {{GFX_MIRROR_HORIZONTAL, true}, {GFX_MIRROR_VERTICAL, false}};
    for (const auto& m : mirrors) {
        SCOPED_TRACE(m.flag);
        gesture.scaleY = m.flag;
        GfxImage* mirrored = gfxRenderViewToImage(sketch, &gesture, &request);
        ASSERT_NE(mirrored, nullptr);
        const ImageView q(mirrored);
        int mismatches = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                // Over 48 pixels a horizontal mirror sends x to 47 − x and a vertical one sends y
                // to 47 − y; every pixel must match exactly.
                const Rgba expected = m.horizontal ? p.at(47 - x, y) : p.at(x, 47 - y);
                if (!near(q.at(x, y), expected, 0)) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
        release(mirrored);
    }
    // A zoom about the origin and a move.
    gesture.scaleX = 2;
    gesture.scaleY = 0;
    gesture.translateX = 4;
    GfxImage* zoomed = gfxRenderViewToImage(sketch, &gesture, &request);
    ASSERT_NE(zoomed, nullptr);
    const ImageView z(zoomed);
    EXPECT_TRUE(near(z.at(32, 16), Rgba{0, 0, 0, 255}, 0));  // (14, 8) x 2 + (4, 0)
    // Mapped back, (14, 8) is sketch (5, 4), off both lines, which run along y 8 and x 8 with a
    // width of 4.
    EXPECT_TRUE(near(z.at(14, 8), WHITE, 0));
    release(zoomed);
    release(plain);
}

TEST_F(RenderOffscreenTest, TheWindowShowsTheSameViewAfterwards)
{
    setPen(marker(50, 50, 200, 6, 0.7f));
    drawLine(4, 10, 60, 50);
    // The window view is zoomed first, so the check below covers a view other than the identity.
    zoomView(1.5f, 10, 10);
    render();
    const std::vector<uint8_t> before = pixels();
    // Saved before any off-screen render and compared bit for bit afterwards with memcmp.
    float viewBefore[16], scaleBefore = 0, viewportBefore[4];
    gfxGetView(sketch, viewBefore, &scaleBefore);
    gfxGetViewport(sketch, viewportBefore);

    // Three region renders in different modes and sizes, the first needing 4 × 3 tiles at 200 ×
    // 150, then a mirrored view render; the window state is checked only after all of them.
    GfxImage* images[] = {region(GFX_IMAGE_MODE_SKETCH, 5, 5, 13, 200, 150),
                          region(GFX_IMAGE_MODE_LAYER, 0, 0, 64, 32, 32),
                          region(GFX_IMAGE_MODE_PAPER, 0, 0, 64, 100, 10)};
    GfxGesture gesture;
    gesture.kind = GFX_GESTURE_COMBINED;
    gesture.scaleX = 3;
    gesture.scaleY = GFX_MIRROR_VERTICAL;
    GfxImageRequest request;
    request.mode = GFX_IMAGE_MODE_SKETCH_TRANSPARENT;
    request.width = request.height = 90;
    GfxImage* view = gfxRenderViewToImage(sketch, &gesture, &request);
    for (GfxImage* image : images) ASSERT_NE(image, nullptr);
    ASSERT_NE(view, nullptr);

    float viewAfter[16], scaleAfter = 0, viewportAfter[4];
    gfxGetView(sketch, viewAfter, &scaleAfter);
    gfxGetViewport(sketch, viewportAfter);
    EXPECT_EQ(std::memcmp(viewBefore, viewAfter, sizeof viewBefore), 0);
    EXPECT_EQ(scaleBefore, scaleAfter);
    EXPECT_EQ(std::memcmp(viewportBefore, viewportAfter, sizeof viewportBefore), 0);
    EXPECT_EQ(pixels(), before);  // drawn again without being asked
    for (GfxImage* image : images) release(image);
    release(view);
}

TEST_F(RenderOffscreenTest, BadRequestsGiveNoImage)
{
    // Out-of-range layers and a zero source width return nullptr with lastError untouched; a zero
    // width, a negative height or an unknown mode give GFX_ERR_INVALID; 40000 × 40000 would need 8
    // + 4,800,000,000 bytes and gives GFX_ERR_FAILED.
    const struct {
        const char* name;
        int32_t mode, layer;
        float sourceWidth;
        int32_t width, height;
        int32_t error;  // GFX_ERR_INTERNAL: lastError is left as it was
    } cases[] = {
        {"layer below 0", GFX_IMAGE_MODE_LAYER, -1, 64, 64, 64, GFX_ERR_INTERNAL},
        {"layer above the top", GFX_IMAGE_MODE_LAYER, 1, 64, 64, 64, GFX_ERR_INTERNAL},
        {"no source width", GFX_IMAGE_MODE_SKETCH, 0, 0, 64, 64, GFX_ERR_INTERNAL},
        {"no width", GFX_IMAGE_MODE_SKETCH, 0, 64, 0, 64, GFX_ERR_INVALID},
        {"negative height", GFX_IMAGE_MODE_SKETCH, 0, 64, 64, -3, GFX_ERR_INVALID},
        {"unknown mode", 4, 0, 64, 64, 64, GFX_ERR_INVALID},
        {"too large for the hooks", GFX_IMAGE_MODE_SKETCH, 0, 64, 40000, 40000, GFX_ERR_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset before each case, so a case expecting GFX_ERR_INTERNAL shows that the call
        // returned nullptr without writing lastError.
        system->lastError = GFX_ERR_INTERNAL;
        EXPECT_EQ(region(c.mode, 0, 0, c.sourceWidth, c.width, c.height, c.layer), nullptr);
        EXPECT_EQ(error(), c.error);
    }
    // A null request or gesture gives GFX_ERR_INVALID; a null sketch only yields nullptr.
    EXPECT_EQ(gfxRenderRegionToImage(sketch, nullptr), nullptr);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    GfxImageRequest request;
    request.width = request.height = 8;
    EXPECT_EQ(gfxRenderViewToImage(sketch, nullptr, &request), nullptr);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    EXPECT_EQ(gfxRenderRegionToImage(nullptr, &request), nullptr);
}

TEST_F(RenderOffscreenTest, MemoryFailuresLeaveTheViewAndFreeEverything)
{
    // Rebuilt on the counting allocator so allocations can be made to fail and live bytes counted;
    // freeHook follows, so release frees through the same allocator.
    gfxDestroySystem(system);
    CountingAllocator::reset();
    system = gfxCreateSystemWithAllocator(CountingAllocator::allocator());
    freeHook = &CountingAllocator::free;
    userData = CountingAllocator::allocator().userData;
    sketch = gfxCreateSketch(system, nullptr);
    gfxAddLayer(sketch, nullptr);
    gfxSetViewport(sketch, 0, 0, SIZE, SIZE);
    setPen(marker(0, 0, 0, 4, 1.0f));
    drawLine(8, 8, 56, 56);
    render();
    float viewBefore[16];
    gfxGetView(sketch, viewBefore, nullptr);
    const int64_t live = CountingAllocator::liveBytes;
    const struct {
        const char* name;
        int64_t allocationsBeforeFailure;
        int32_t width;
    } cases[] = {{"the image", 0, 64}, {"the tile buffer", 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingAllocator::failAfter = c.allocationsBeforeFailure;
        EXPECT_EQ(region(GFX_IMAGE_MODE_SKETCH, 0, 0, 64, c.width, 64), nullptr);
        CountingAllocator::failAfter = -1;
        EXPECT_EQ(error(), GFX_ERR_FAILED);
        // Everything taken before the failure is given back, and the view is as it was.
        EXPECT_EQ(CountingAllocator::liveBytes, live);
        float viewAfter[16];
        gfxGetView(sketch, viewAfter, nullptr);
        EXPECT_EQ(std::memcmp(viewBefore, viewAfter, sizeof viewBefore), 0);
    }
    GfxImage* image = region(GFX_IMAGE_MODE_SKETCH, 0, 0, 64, 100, 64);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(CountingAllocator::liveBytes, live);
    release(image);  // one block: the image with its pixels
    EXPECT_EQ(CountingAllocator::liveBytes, live);
}

// ----------------------------------------------------------------------------------
// Band by band
// ----------------------------------------------------------------------------------
struct CollectedBands {
    std::vector<GfxImageBand> bands;      // as handed over (pixels not kept)
    std::vector<uint8_t> topFirst;        // the rows of every band, appended
    int32_t stopAfter = -1;               // bands to take before stopping; -1 all
    static int32_t take(void* user, const GfxImageBand* band)
    {
        auto* self = static_cast<CollectedBands*>(user);
        // Bytes in the band are width × rows × 3 or 4 channels, appended in the order the bands
        // arrive.
        const size_t bytes = static_cast<size_t>(band->width) * band->rows * (band->format == GFX_IMAGE_FORMAT_RGBA ? 4 : 3);
        self->topFirst.insert(self->topFirst.end(), band->pixels, band->pixels + bytes);
        self->bands.push_back(*band);
        self->bands.back().pixels = nullptr;
        // Returning 1 asks the renderer to stop; with stopAfter 1 that happens on the first band,
        // with -1 never.
        return self->stopAfter >= 0 && static_cast<int32_t>(self->bands.size()) >= self->stopAfter ? 1 : 0;
    }
};

// The whole image's rows turned top first.
std::vector<uint8_t> topFirstOf(const GfxImage* image)
{
    const ImageView view(image);
    const size_t row = static_cast<size_t>(view.width) * view.channels;
    std::vector<uint8_t> rows;
    // The last stored row is the top one, so rows are read from height − 1 down to 0.
    for (int32_t y = view.height - 1; y >= 0; --y)
        rows.insert(rows.end(), view.pixels + row * y, view.pixels + row * (y + 1));
    return rows;
}

TEST_F(RenderOffscreenTest, BandsHandOverTheWholeImageFromTheTopDown)
{
    drawAcross();
    // Bands are at most 64 rows, counted from the top, and the first band takes the remainder: 140
    // = 12 + 64 + 64 and 65 = 1 + 64; width never splits a band.
    const struct {
        int32_t width, height;
        std::vector<std::pair<int32_t, int32_t>> bands;  // top, rows
    } cases[] = {
        {64, 64, {{0, 64}}},
        {40, 20, {{0, 20}}},
        {65, 64, {{0, 64}}},
        {65, 65, {{0, 1}, {1, 64}}},
        {150, 140, {{0, 12}, {12, 64}, {76, 64}}},
    };
    for (int32_t mode : {GFX_IMAGE_MODE_SKETCH, GFX_IMAGE_MODE_SKETCH_TRANSPARENT}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << c.width << " x " << c.height);
            // The reference image is rendered from the same request, at a scale of 1 / 0.9 and
            // offset by (3, 2).
            GfxImage* image = region(mode, 3, 2, static_cast<float>(c.width) * 0.9f, c.width, c.height);
            ASSERT_NE(image, nullptr);
            GfxImageRequest request;
            request.mode = mode;
            request.sourceX = 3;
            request.sourceY = 2;
            request.sourceWidth = static_cast<float>(c.width) * 0.9f;
            request.width = c.width;
            request.height = c.height;
            CollectedBands collected;
            target->bind();
            // Returns 1 once every band has been taken.
            EXPECT_EQ(gfxRenderRegionToBands(sketch, &request, &CollectedBands::take, &collected), 1);
            EXPECT_EQ(error(), GFX_OK);
            ASSERT_EQ(collected.bands.size(), c.bands.size());
            for (size_t i = 0; i < c.bands.size(); ++i) {
                EXPECT_EQ(collected.bands[i].top, c.bands[i].first) << i;
                EXPECT_EQ(collected.bands[i].rows, c.bands[i].second) << i;
                EXPECT_EQ(collected.bands[i].width, c.width);
                EXPECT_EQ(collected.bands[i].format, image->format);
            }
            EXPECT_TRUE(collected.topFirst == topFirstOf(image)) << "the same pixels as the whole image";
            release(image);
        }
    }
}

TEST_F(RenderOffscreenTest, ViewBandsEqualTheViewImage)
{
    drawAcross();
    GfxGesture gesture;
    gesture.kind = GFX_GESTURE_COMBINED;
    gesture.scaleX = 1.5f;
    gesture.scaleY = GFX_MIRROR_HORIZONTAL;
    gesture.angle = 20;
    gesture.translateX = 10;
    GfxImageRequest request;
    request.mode = GFX_IMAGE_MODE_LAYER;
    request.width = 100;
    request.height = 90;
    target->bind();
    GfxImage* image = gfxRenderViewToImage(sketch, &gesture, &request);
    ASSERT_NE(image, nullptr);
    CollectedBands collected;
    EXPECT_EQ(gfxRenderViewToBands(sketch, &gesture, &request, &CollectedBands::take, &collected), 1);
    // 90 rows give a band of 26 and one of 64.
    EXPECT_EQ(collected.bands.size(), 2u);
    EXPECT_TRUE(collected.topFirst == topFirstOf(image));
    release(image);
    // Without a sink, or without a gesture, the call returns 0 with GFX_ERR_INVALID.
    EXPECT_EQ(gfxRenderViewToBands(sketch, &gesture, &request, nullptr, nullptr), 0);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    EXPECT_EQ(gfxRenderViewToBands(sketch, nullptr, &request, &CollectedBands::take, &collected), 0);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
}

TEST_F(RenderOffscreenTest, ASinkThatStopsEndsTheRenderAndTheWindowIsAsBefore)
{
    setPen(marker(50, 50, 200, 6, 0.7f));
    drawLine(4, 10, 60, 50);
    render();
    const std::vector<uint8_t> before = pixels();
    float viewBefore[16], viewportBefore[4];
    gfxGetView(sketch, viewBefore, nullptr);
    gfxGetViewport(sketch, viewportBefore);
    const int64_t renders = stats().offscreenRenders;
    GfxImageRequest request;
    request.sourceWidth = 64;
    request.width = 200;
    request.height = 200;  // 4 bands of 4 tiles
    CollectedBands collected;
    collected.stopAfter = 1;
    target->bind();
    // The sink stops after the first band: the call returns 0, renders only that band's 4 tiles,
    // and leaves the view, viewport and window pixels as they were.
    EXPECT_EQ(gfxRenderRegionToBands(sketch, &request, &CollectedBands::take, &collected), 0);
    EXPECT_EQ(error(), GFX_OK) << "a stop asked for is no error";
    EXPECT_EQ(collected.bands.size(), 1u);
    EXPECT_EQ(stats().offscreenRenders - renders, 4) << "no tile past the stop";
    float viewAfter[16], viewportAfter[4];
    gfxGetView(sketch, viewAfter, nullptr);
    gfxGetViewport(sketch, viewportAfter);
    EXPECT_EQ(std::memcmp(viewBefore, viewAfter, sizeof viewBefore), 0);
    EXPECT_EQ(std::memcmp(viewportBefore, viewportAfter, sizeof viewportBefore), 0);
    EXPECT_EQ(pixels(), before);
}

TEST_F(RenderOffscreenTest, BandMemoryFailuresFreeEverything)
{
    gfxDestroySystem(system);
    CountingAllocator::reset();
    system = gfxCreateSystemWithAllocator(CountingAllocator::allocator());
    sketch = gfxCreateSketch(system, nullptr);
    gfxAddLayer(sketch, nullptr);
    gfxSetViewport(sketch, 0, 0, SIZE, SIZE);
    setPen(marker(0, 0, 0, 4, 1.0f));
    drawLine(8, 8, 56, 56);
    render();
    const int64_t live = CountingAllocator::liveBytes;
    const struct {
        const char* name;
        int64_t allocationsBeforeFailure;
        int32_t width;
    } cases[] = {{"the band, one pass", 0, 64}, {"the band, tiles", 0, 100}, {"the tile", 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfxImageRequest request;
        request.sourceWidth = 64;
        request.width = c.width;
        request.height = 64;
        CollectedBands collected;
        CountingAllocator::failAfter = c.allocationsBeforeFailure;
        target->bind();
        EXPECT_EQ(gfxRenderRegionToBands(sketch, &request, &CollectedBands::take, &collected), 0);
        CountingAllocator::failAfter = -1;
        EXPECT_EQ(error(), GFX_ERR_FAILED);
        // No band reaches the sink, and everything that was allocated is freed.
        EXPECT_TRUE(collected.bands.empty());
        EXPECT_EQ(CountingAllocator::liveBytes, live);
    }
}

}  // namespace
