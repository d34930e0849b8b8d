// Papers: the nineteen textures we make (JPEG, tileable, each of its own character),
// the controller's three paper operations, and the paper panel opened from the layers
// panel's paper row (thumbnails, strength slider and box, Apply, close, its colour).
#include "Canvas/Papers.h"
#include "GUI/GUILayersPanel.h"
#include "GUI/GUIPaperPanel.h"
#include "JpegErrors.h"
#include "Menus/MenuCommands.h"
#include "PanelTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// ---- the textures ------------------------------------------------------------------------

struct Grey {
    int width = 0;
    int height = 0;
    std::vector<float> values;  // row 0 on top
    float at(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool decodeGrey(const std::vector<uint8_t>& bytes, Grey* out)
{
    // Errors raised through the handler fitted by useJpegErrors end in a longjmp to errors.jump,
    // and the setjmp below then destroys the decompressor and returns false; it has to be armed
    // before the first libjpeg call that can fail.
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = useJpegErrors(&errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Asking for grey output makes libjpeg convert colour files, so each sample is one luminance
    // byte and one row holds output_width bytes.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    std::vector<uint8_t> row(info.output_width);
    out->values.clear();
    // Scanlines are decoded one at a time and appended, so values ends up width * height long with
    // the top row first.
    while (info.output_scanline < info.output_height) {
        JSAMPROW pointer = row.data();
        jpeg_read_scanlines(&info, &pointer, 1);
        for (uint8_t v : row) out->values.push_back(v);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::string paperPath(int number)
{
    char name[64];
    // Numbers below ten get a leading zero, so 5 becomes /Paper/05.jpg and 12 becomes
    // /Paper/12.jpg, appended to the resources directory.
    std::snprintf(name, sizeof name, number < 10 ? "/Paper/0%d.jpg" : "/Paper/%d.jpg", number);
    return std::string(VELLUMIN_RESOURCES) + name;
}

Grey paper(int number)
{
    Grey grey;
    // EXPECT rather than ASSERT, so a missing or broken file marks the test failed, tagged with
    // its number, and still returns whatever was decoded.
    EXPECT_TRUE(decodeGrey(readFile(paperPath(number)), &grey)) << number;
    return grey;
}

// Mean absolute difference between neighbouring columns (dx 1) or rows, and across the
// wrap: the last column against the first.
double neighbourDifference(const Grey& g, bool columns, bool acrossSeam)
{
    double sum = 0;
    int count = 0;
    // along is the direction the differences are taken in, across the number of lines each
    // compared; for columns these are the width and the height.
    const int along = columns ? g.width : g.height;
    const int across = columns ? g.height : g.width;
    for (int a = 0; a < across; ++a) {
        // The seam case takes one pair per line, the first sample against the last, as if the tile
        // were laid beside a copy of itself.
        if (acrossSeam) {
            const float first = columns ? g.at(0, a) : g.at(a, 0);
            const float last = columns ? g.at(along - 1, a) : g.at(a, along - 1);
            sum += std::fabs(first - last);
            ++count;
            continue;
        }
        // Pairs run from (1, 2) to (along - 2, along - 1): on a 512-wide image that is 510 pairs
        // per row.
        for (int i = 1; i < along - 1; ++i) {
            const float p = columns ? g.at(i, a) : g.at(a, i);
            const float q = columns ? g.at(i + 1, a) : g.at(a, i + 1);
            sum += std::fabs(p - q);
            ++count;
        }
    }
    // The mean over all pairs taken, in grey levels: 2.0 means neighbours differ by two levels on
    // average.
    return sum / count;
}

// Population standard deviation over every pixel, in grey levels; a sheet whose pixels all share
// one value gives 0.
double standardDeviation(const Grey& g)
{
    double mean = 0;
    for (float v : g.values) mean += v;
    mean /= static_cast<double>(g.values.size());
    double variance = 0;
    for (float v : g.values) variance += (v - mean) * (v - mean);
    return std::sqrt(variance / static_cast<double>(g.values.size()));
}

// Correlation of the image with itself moved by (dx, dy), wrapping: 1 for a pattern
// that repeats at that step.
double autocorrelation(const Grey& g, int dx, int dy)
{
    double mean = 0;
    for (float v : g.values) mean += v;
    mean /= static_cast<double>(g.values.size());
    // product sums each pixel's deviation times that of the pixel (dx, dy) further on, energy the
    // squared deviations; their ratio is 1 when the shifted image matches itself and near 0 when
    // the two are unrelated.
    double product = 0, energy = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const double a = g.at(x, y) - mean;
            // The modulo wraps the shift around the tile: with dx 16 on 512 columns, x 500 is
            // paired with x 4. dx and dy must not be negative, or the index leaves the image.
            const double b = g.at((x + dx) % g.width, (y + dy) % g.height) - mean;
            product += a * b;
            energy += a * a;
        }
    return product / energy;
}

TEST(PaperTextures, NineteenJpegsThatTileWithoutSeams)
{
    for (int number = 1; number <= 19; ++number) {
        const std::vector<uint8_t> bytes = readFile(paperPath(number));
        ASSERT_GE(bytes.size(), 2u) << number;
        // The first two bytes must be the JPEG start-of-image marker, so each file really holds
        // JPEG data.
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        const Grey g = paper(number);
        ASSERT_EQ(g.width, 512);
        ASSERT_EQ(g.height, 512);
        // Across the wrap the paper changes no more than between any two neighbours.
        for (bool columns : {true, false}) {
            const double inside = neighbourDifference(g, columns, false);
            const double seam = neighbourDifference(g, columns, true);
            // The seam may exceed the inner average by 60 percent plus one level: with neighbours
            // differing by 5 inside, the wrap must stay under 9.
            EXPECT_LT(seam, inside * 1.6 + 1.0) << "paper " << number << (columns ? " left/right" : " top/bottom");
        }
    }
}

TEST(PaperTextures, EachPaperHasAGrainOfItsOwn)
{
    std::vector<Grey> papers;
    // papers[i] holds paper i + 1, so the indices below are one less than the file numbers:
    // papers[18] is 19.jpg.
    for (int number = 1; number <= 19; ++number) papers.push_back(paper(number));
    // No two alike.
    for (size_t a = 0; a < papers.size(); ++a)
        for (size_t b = a + 1; b < papers.size(); ++b) {
            double difference = 0;
            // Mean absolute difference per pixel over the whole sheet; every paper is 512 by 512,
            // as the first test asserts, so the same index is the same pixel in both.
            for (size_t i = 0; i < papers[a].values.size(); ++i) difference += std::fabs(papers[a].values[i] - papers[b].values[i]);
            EXPECT_GT(difference / static_cast<double>(papers[a].values.size()), 3.0) << a + 1 << " and " << b + 1;
        }
    // Every one a light sheet: the grain darkens it, it does not make it grey.
    for (size_t i = 0; i < papers.size(); ++i) {
        double mean = 0;
        for (float v : papers[i].values) mean += v;
        mean /= static_cast<double>(papers[i].values.size());
        // On the 0 to 255 scale, above 190 keeps the sheet light and below 252 leaves room for the
        // grain to darken it.
        EXPECT_GT(mean, 190.0) << "paper " << i + 1;
        EXPECT_LT(mean, 252.0) << "paper " << i + 1;
    }
    // Smooth cartridge and hot-press are quiet; sand tooth and rough watercolour loud.
    EXPECT_LT(standardDeviation(papers[0]), 4.0);
    EXPECT_LT(standardDeviation(papers[7]), 6.0);
    EXPECT_GT(standardDeviation(papers[18]), 12.0);
    EXPECT_GT(standardDeviation(papers[6]), 12.0);
    // Laid paper: lines across every 8 pixels, chain lines every 128 down.
    EXPECT_GT(autocorrelation(papers[4], 0, 8), 0.5);
    // The 4-pixel shift must score at least 0.2 below the 8-pixel one, so the lines repeat at 8
    // and not at any shorter step.
    EXPECT_LT(autocorrelation(papers[4], 0, 4), autocorrelation(papers[4], 0, 8) - 0.2);
    EXPECT_GT(autocorrelation(papers[4], 128, 0), 0.8);
    // Canvas: threads every 16 pixels both ways, grooves half a thread off them.
    EXPECT_GT(autocorrelation(papers[8], 16, 0), 0.6);
    EXPECT_GT(autocorrelation(papers[8], 0, 16), 0.6);
    // Half a thread (8 pixels) must score at least 0.3 below a whole thread, which a pattern
    // repeating every 8 pixels would not.
    EXPECT_LT(autocorrelation(papers[8], 8, 0), autocorrelation(papers[8], 16, 0) - 0.3);
    // Fine grain forgets itself within a few pixels; vellum's clouds do not.
    EXPECT_LT(autocorrelation(papers[1], 6, 0), 0.3);
    EXPECT_GT(autocorrelation(papers[15], 6, 0), 0.9);
}

TEST(PaperTextures, ThumbnailsAreTheirPaperSmall)
{
    // Paper 16 reduced to a 34 by 34 thumbnail of RGBA bytes.
    const std::vector<uint8_t> rgba = paperThumbnail(readFile(paperPath(16)), 34);
    ASSERT_EQ(rgba.size(), 34u * 34u * 4u);
    uint8_t darkest = 255, lightest = 0;
    // Only the red byte of each pixel is tracked for the range; every alpha byte must be 255.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        darkest = std::min(darkest, rgba[i]);
        lightest = std::max(lightest, rgba[i]);
        EXPECT_EQ(rgba[i + 3], 255);
    }
    EXPECT_GT(lightest - darkest, 10) << "vellum's clouds show";
    // Input that starts like a JPEG but stops after four bytes, and no input at all, both give an
    // empty thumbnail rather than a picture.
    EXPECT_TRUE(paperThumbnail({0xFF, 0xD8, 0x00, 0x11}, 34).empty());
    EXPECT_TRUE(paperThumbnail({}, 34).empty());
}

// ---- the controller's paper --------------------------------------------------------------

class PaperPanel : public PanelTest {
protected:
    // The layers panel controller is one shared instance; panel() reaches the paper panel it owns,
    // which startWithHud must have built.
    GUILayersPanelController& layers() { return GUILayersPanelController::instance(); }
    GUIPaperPanel& panel() { return *layers().rich.paper; }
    void openPaperPanel()
    {
        // The HUD is laid out over the whole window before the click, so the paper row has been
        // placed where the click lands.
        layers().setMode(GUI_DOCK_RICH);
        layers().showPage(false);
        hud().layout(0, 0, WIDTH, HEIGHT);
        click(*layers().rich.paperRow);
    }
    GfxSketchAttributes paperAttributes()
    {
        // Only the six paper fields are read back, so the tests compare those and nothing else.
        return attributes(GFX_SKETCH_PAPER_TEXTURE_MODE | GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TEXTURE_STRENGTH |
                          GFX_SKETCH_PAPER_TINT | GFX_SKETCH_PAPER_MULTI_SCALE | GFX_SKETCH_PAPER_IMAGE);
    }
};

TEST_F(PaperPanel, SelectingAPaperResetsStrengthAndColourAndAnEmptyEntryIsFlat)
{
    startWithHud();
    // A grey colour and 0.3 strength are set first, so the checks below show selectPaper replacing
    // them with white and full strength.
    c().papers().setPaperColour(128, 128, 128);
    c().papers().setPaperStrength(0.3f);
    // Marked clean so that the isClean check proves selecting a paper counts as a change to the
    // document.
    c().markClean();
    c().papers().selectPaper(5);
    GfxSketchAttributes a = paperAttributes();
    EXPECT_EQ(a.paperTextureMode, 1);
    EXPECT_FLOAT_EQ(a.paperTextureStrength, 1.0f);
    EXPECT_EQ(a.paperColour[0], 255);
    EXPECT_EQ(a.paperColour[2], 255);
    EXPECT_EQ(a.paperTint, 1);
    EXPECT_EQ(a.paperMultiScale, 1);
    // The attributes carry the JPEG's own bytes: their length equals the size of 05.jpg on disk.
    EXPECT_EQ(a.paperImage.length, static_cast<int32_t>(readFile(paperPath(5)).size()));
    EXPECT_EQ(c().papers().selected(), 5);
    EXPECT_FALSE(c().isClean());
    // Entry 0 is no paper: the mode drops to 0 and the colour is white again.
    c().papers().selectPaper(0);
    a = paperAttributes();
    EXPECT_EQ(a.paperTextureMode, 0);
    EXPECT_EQ(a.paperColour[1], 255);
    EXPECT_EQ(c().papers().selected(), 0);
    // Strength is clamped; the colour tints.
    c().papers().setPaperStrength(1.5f);
    EXPECT_FLOAT_EQ(paperAttributes().paperTextureStrength, 1.0f);
    c().papers().setPaperStrength(-2);
    EXPECT_FLOAT_EQ(paperAttributes().paperTextureStrength, 0.0f);
    c().papers().setPaperColour(10, 20, 30);
    a = paperAttributes();
    EXPECT_EQ(a.paperColour[0], 10);
    EXPECT_EQ(a.paperColour[2], 30);
    // Setting a colour while no paper is selected still leaves tinting on.
    EXPECT_EQ(a.paperTint, 1);
}

TEST_F(PaperPanel, ThePaperRowOpensThePanelAndItsChoicesReachTheCanvas)
{
    startWithHud();
    openPaperPanel();
    ASSERT_TRUE(panel().visible);
    EXPECT_TRUE(c().interfaceState().paperColourTarget) << "picked colours go to the paper";
    // Twenty cells: entry 0 for no paper, which has no thumbnail, then one for each paper 1 to 19.
    EXPECT_EQ(panel().cells.size(), 20u);
    EXPECT_FALSE(panel().cells[0]->thumbnail) << "no paper";
    for (int i = 1; i < 20; ++i) EXPECT_TRUE(panel().cells[static_cast<size_t>(i)]->thumbnail) << i;
    // The panel's right edge meets the layers panel's left edge.
    EXPECT_EQ(panel().x + panel().width, layers().rich.panel->x) << "beside the layers panel";
    // A thumbnail is chosen, framed; Apply puts it on the canvas.
    click(*panel().cells[7]);
    EXPECT_EQ(panel().chosen(), 7);
    EXPECT_TRUE(panel().cells[7]->chosen);
    EXPECT_FALSE(panel().cells[0]->chosen);
    EXPECT_EQ(panel().strengthBox->text, "100");
    EXPECT_EQ(paperAttributes().paperTextureMode, 0) << "only Apply applies";
    click(*panel().applyButton);
    EXPECT_EQ(paperAttributes().paperTextureMode, 1);
    EXPECT_EQ(c().papers().selected(), 7);
    // Applying also hands the same thumbnail to the paper row as its preview.
    EXPECT_EQ(layers().rich.paperRow->preview, panel().cells[7]->thumbnail) << "the row shows the paper";
    // The slider sends its strength at once and writes the box.
    GUISlider& slider = *panel().strengthSlider;
    // A click a quarter of the way along the slider sets 25 on its 0 to 100 scale; the canvas gets
    // 25 / 100 = 0.25 and the box shows 25.
    click(slider.x + slider.width / 4, slider.y + slider.height / 2);
    EXPECT_NEAR(paperAttributes().paperTextureStrength, 0.25f, 0.01f);
    EXPECT_EQ(panel().strengthBox->text, "25");
    // Typing in the box moves the slider; its range clamps.
    panel().strengthBox->setText("40", false);
    EXPECT_FLOAT_EQ(slider.getValue(), 40);
    EXPECT_FLOAT_EQ(paperAttributes().paperTextureStrength, 0.4f);
    panel().strengthBox->setText("150", false);
    EXPECT_EQ(panel().strengthBox->text, "100");
    EXPECT_FLOAT_EQ(paperAttributes().paperTextureStrength, 1.0f);
    // The paper colour chooser.
    panel().hexBox->setText("E0D0B0", false);
    GfxSketchAttributes a = paperAttributes();
    EXPECT_EQ(a.paperColour[0], 0xE0);
    EXPECT_EQ(a.paperColour[1], 0xD0);
    EXPECT_EQ(a.paperColour[2], 0xB0);
    // A double click applies at once and closes.
    click(panel().cells[3]->x + 5, panel().cells[3]->y + 5, true);
    EXPECT_EQ(c().papers().selected(), 3);
    EXPECT_FALSE(panel().visible);
    // Closing this way hands picked colours back to the pen; the close button below must do the
    // same.
    EXPECT_FALSE(c().interfaceState().paperColourTarget);
    // The close button.
    openPaperPanel();
    click(*panel().closeButton);
    EXPECT_FALSE(panel().visible);
    EXPECT_FALSE(c().interfaceState().paperColourTarget);
}

TEST_F(PaperPanel, ThePickerTakesThePapersColourWhileThePanelIsOpen)
{
    startWithHud();
    openPaperPanel();
    // With the panel open, paperColourTarget is set, so the picker's colour goes to the paper and
    // not to the pen.
    c().tools().setTool(TOOL_COLOUR_PICKER, false);
    // Created before rendering, so gfxRenderSketch has a target the size of the window.
    GlTestFramebuffer frame(WIDTH, HEIGHT);
    c().papers().setPaperColour(200, 100, 50);
    gfxRenderSketch(c().canvas());
    // A press and release at (300, 300) pick the colour there; the HUD sees the result only once
    // the document events are delivered.
    c().tools().press(0, false, GfxSample{300, 300, 1});
    c().tools().release(0, GfxSample{300, 300, 1});
    hud().deliverDocumentEvents(c());
    // 200, 100 and 50 written in hex are C8, 64 and 32.
    EXPECT_EQ(panel().hexBox->text, "C86432");
    const GfxSketchAttributes a = attributes(GFX_SKETCH_PEN_COLOUR);
    EXPECT_EQ(a.penColour[0], 0) << "the pen kept its colour";
}

TEST_F(PaperPanel, PaperAndStrengthChangeWhatTheCanvasShows)
{
    startWithHud();
    GlTestFramebuffer frame(WIDTH, HEIGHT);
    // Renders the sketch and returns the spread of the red byte, brightest minus darkest, over the
    // block x 300 to 699, y 300 to 499; a flat sheet gives 0.
    auto canvasSpread = [&] {
        gfxRenderSketch(c().canvas());
        const std::vector<uint8_t> pixels = frame.readPixels();
        uint8_t low = 255, high = 0;
        for (int y = 300; y < 500; ++y)
            for (int x = 300; x < 700; ++x) {
                const uint8_t v = pixels[(static_cast<size_t>(y) * WIDTH + x) * 4];
                low = std::min(low, v);
                high = std::max(high, v);
            }
        return high - low;
    };
    EXPECT_EQ(canvasSpread(), 0) << "no paper: flat white";
    c().papers().selectPaper(19);
    const int textured = canvasSpread();
    // Paper 19 at full strength must vary by more than 30 levels there.
    EXPECT_GT(textured, 30);
    c().papers().setPaperStrength(0.2f);
    const int faint = canvasSpread();
    // Lowering the strength to 0.2 and then to 0 must each shrink the spread.
    EXPECT_LT(faint, textured);
    c().papers().setPaperStrength(0);
    EXPECT_LT(canvasSpread(), faint);
}

TEST_F(PaperPanel, RestoringThePaperBringsNoPaperBack)
{
    startWithHud();
    MenuCommands menus(window_);
    menus.setController(&c());
    // The HUD listens for the menu's restore-defaults command, so the panel and the paper row
    // follow it, as the last two checks require.
    hud().listenForDefaults(menus);
    c().papers().selectPaper(12);
    // refreshPaper brings the panel's chosen cell in line with the controller before the restore,
    // so the return to 0 below is a real change.
    layers().refreshPaper();
    EXPECT_EQ(panel().chosen(), 12);
    menus.restoreDefaults(DEFAULTS_PAPER);
    EXPECT_EQ(c().papers().selected(), 0);
    EXPECT_EQ(paperAttributes().paperTextureMode, 0);
    EXPECT_EQ(panel().chosen(), 0);
    EXPECT_EQ(layers().rich.paperRow->preview, nullptr);
}

TEST_F(PaperPanel, PicturesInBothThemesAndScales)
{
    for (int32_t theme : {GUI_THEME_LIGHT, GUI_THEME_DARK}) {
        for (int32_t scale : {1, 2}) {
            GUIResources::instance().theme = theme;
            // The controller is started only for the first combination; each later one resets and
            // rebuilds the HUD, with the theme set beforehand and scale 2 passed as true.
            if (!controller_) startWithHud(scale);
            hud().reset();
            hud().build(&c(), VELLUMIN_RESOURCES, scale == 2, guiTestFonts());
            hud().layOut();
            // Paper 6 is selected, so the row and the panel show a real paper in the picture.
            c().papers().selectPaper(6);
            openPaperPanel();
            ASSERT_TRUE(panel().visible);
            // Each of the four pictures is kept under a name made of the theme's name and the
            // scale, ending in _1x or _2x.
            keepPanel(*layers().rich.panel, std::string("paper_") + themeName() + "_" + std::to_string(scale) + "x");
        }
    }
}

}  // namespace
