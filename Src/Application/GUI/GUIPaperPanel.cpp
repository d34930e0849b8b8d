/*
 * Builds the paper panel: a title with a close button, a grid of paper cells, a strength slider
 * with a number box and an Apply button, and a paper colour editor made of a saturation-value
 * square, a hue slider and a hex box. Paper JPEGs are decoded at an eighth of their size and
 * box-averaged into square, bottom-up RGBA thumbnails. Each control writes into the panel's shared
 * state (chosen_, strength_, hsv_) and updates its sibling controls while updating_ is set, so
 * their change handlers do not fire back. Only choices made by the user reach the apply, strength,
 * colour and close handler lists.
 */
#include "GUI/GUIPaperPanel.h"

#include "GUI/GUIPanelParts.h"
#include "JpegErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// [SECTION] Thumbnails
// [SECTION] GUIPaperCell
// [SECTION] Building
// [SECTION] Choices

namespace {

// Cells are 38 logical pixels square with thumbnails of 34, which leaves the 2-pixel inset that
// draw() keeps on each side.
constexpr int32_t CELL_SIZE = 38;
constexpr int32_t COLUMNS = 5;
constexpr int32_t THUMBNAIL_SIDE = 34;

// The grid of papers on its background, stretched to the grid.
class GUIPaperGrid : public GUIContainer {
public:
    GUIPaperGrid() : GUIContainer(GUI_COLUMN) {}
    void draw() override
    {
        // The background image is stretched over the grid's whole measured rectangle and drawn
        // before the cells, so the cells appear over it.
        if (!visible) return;
        if (image)
            drawTextureRect(*image, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                            static_cast<float>(height));
        for (const GUIWidgetRef& child : children) child->draw();
    }
};

struct JpegPixels {
    std::vector<uint8_t> rgb;
    int32_t width = 0;
    int32_t height = 0;
};

// Only plain data lives across the setjmp: the pixels go to a caller's record.
bool decodeEighth(const std::vector<uint8_t>& jpeg, JpegPixels* out)
{
    // Input shorter than 4 bytes is rejected before libjpeg is set up at all.
    if (jpeg.size() < 4) return false;
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = useJpegErrors(&errors);
    // A decoding error jumps back here through the JpegErrors handler; the decompressor is
    // destroyed and the paper gets no thumbnail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    // A scale of 1/8 lets libjpeg decode at an eighth of the size, which is enough for a thumbnail
    // of a few dozen pixels and costs far less.
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    out->width = static_cast<int32_t>(info.output_width);
    out->height = static_cast<int32_t>(info.output_height);
    // JCS_RGB gives 3 bytes per pixel, which the buffer size and the row offsets below rely on.
    out->rgb.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height) * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is written straight into its place in out->rgb, one row per call, at
        // output_scanline times the row width in bytes.
        JSAMPROW row = out->rgb.data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(out->width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // A stream the error handler marked as ended early counts as a failure even though decoding
    // reached the end.
    return !errors.endedEarly;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Thumbnails
// ---------------------------------------------------------------------------------------

std::vector<uint8_t> paperThumbnail(const std::vector<uint8_t>& jpeg, int32_t side)
{
    JpegPixels decoded;
    // An empty result stands for any failure: a bad side, a failed decode or an empty image.
    if (side <= 0 || !decodeEighth(jpeg, &decoded) || decoded.width <= 0 || decoded.height <= 0) return {};
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
    // Each thumbnail pixel averages the block of decoded pixels it covers.
    for (int32_t ty = 0; ty < side; ++ty) {
        // Each thumbnail pixel covers the decoded rows and columns from i*size/side up to
        // (i+1)*size/side: for a width of 100 and side 34, tx 1 covers columns 2 to 4.
        const int32_t y0 = ty * decoded.height / side;
        const int32_t y1 = std::max(y0 + 1, (ty + 1) * decoded.height / side);
        for (int32_t tx = 0; tx < side; ++tx) {
            const int32_t x0 = tx * decoded.width / side;
            // The max keeps every block at least one pixel wide, so when the decoded image is
            // smaller than side, for a width of 20, tx 1 still takes column 0, and count is never
            // 0.
            const int32_t x1 = std::max(x0 + 1, (tx + 1) * decoded.width / side);
            uint32_t sum[3] = {0, 0, 0};
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += decoded.rgb[(static_cast<size_t>(y) * static_cast<size_t>(decoded.width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)];
            const uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            // The file's top row ends at the bottom of a GUI texture's rows.
            uint8_t* p = &rgba[(static_cast<size_t>(side - 1 - ty) * static_cast<size_t>(side) + static_cast<size_t>(tx)) * 4];
            // Each channel is the plain average of its block; alpha is always fully opaque.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
            p[3] = 255;
        }
    }
    return rgba;
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIPaperCell
// ---------------------------------------------------------------------------------------

GUIPaperCell::GUIPaperCell(int32_t paperIndex, int32_t logicalSize) : paper(paperIndex)
{
    // The hover and selected frames are loaded once here and drawn over the whole cell.
    setSize(logicalSize, logicalSize);
    loadImage("/PaperPanel/paper_hover.png", &hoverFrame);
    loadImage("/PaperPanel/paper_selected.png", &chosenFrame);
}

void GUIPaperCell::setState(GUIState s) { state = s; }

bool GUIPaperCell::mouseDown(bool doubleClick, int32_t, int32_t)
{
    // A press reports this cell's paper index and whether it was a double click; both press and
    // release are consumed, so they do not pass to the widgets under the cell.
    if (pressed) pressed(paper, doubleClick);
    return true;
}

bool GUIPaperCell::mouseUp(int32_t, int32_t) { return true; }

void GUIPaperCell::draw()
{
    if (!visible) return;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The 2-logical-pixel inset is scaled to screen pixels, so the frame images drawn over the
    // full cell stay clear of the picture.
    const float inset = static_cast<float>(2 * guiScale());
    if (thumbnail) {
        drawTextureRect(*thumbnail, fx + inset, fy + inset, w - 2 * inset, h - 2 * inset);
    } else {
        // No paper: the plain sheet.
        guiFillRect(guiPackColor(255, 255, 255), fx + inset, fy + inset, w - 2 * inset, h - 2 * inset);
        guiFillRect(guiPackColor(200, 60, 60), fx + inset, fy + h / 2 - 0.5f * static_cast<float>(guiScale()),
                    w - 2 * inset, static_cast<float>(guiScale()));
    }
    // The selected frame wins over hover, so hovering the chosen paper does not change its look.
    if (chosen && chosenFrame) drawTextureRect(*chosenFrame, fx, fy, w, h);
    else if (state == GUI_STATE_HOVER && hoverFrame) drawTextureRect(*hoverFrame, fx, fy, w, h);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Building
// ---------------------------------------------------------------------------------------

GUIPaperPanel::GUIPaperPanel() : GUIPanel(PAPER_PANEL_ID)
{
    // The paper panel keeps its frame style wherever it stands instead of opening on the side it
    // touches.
    frameFollowsPosition = false;
}

void GUIPaperPanel::build()
{
    loadFrameImages();
    closeButton = iconButton(PAPER_CLOSE, "/PaperPanel/button_close.png", 20, 14);
    closeButton->addClickHandler([this](int32_t) { close(); });
    // The label is WIDTH - 20 wide so the title row, with the 20-wide close button, fills the
    // panel's width.
    auto title = panelRow({panelLabel("Paper", WIDTH - 20, 14, 4, 3), closeButton});

    // The grid on its background, the first paper top left.
    auto grid = std::make_shared<GUIPaperGrid>();
    grid->GUIWidget::setImage("/PaperPanel/papers_bg.png");
    grid->setMargins(2, 0, 0, 0);
    std::vector<GUIWidgetRef> rows;
    // Papers fill rows of COLUMNS cells in index order; the last row is shorter when PAPER_CHOICES
    // is not a multiple of COLUMNS.
    for (int32_t first = 0; first < PAPER_CHOICES; first += COLUMNS) {
        auto row = std::make_shared<GUIContainer>(GUI_ROW);
        row->setMargins(4, 0, 0, 0);
        for (int32_t paper = first; paper < std::min(first + COLUMNS, PAPER_CHOICES); ++paper) {
            auto cell = std::make_shared<GUIPaperCell>(paper, CELL_SIZE);
            cell->setMargins(0, 1, 2, 1);
            cell->pressed = [this](int32_t index, bool doubleClick) {
                // A single click only chooses a paper; a double click also applies it and closes
                // the panel.
                choose(index);
                if (!doubleClick) return;
                // A double click applies it at once and closes the panel.
                for (const auto& handler : std::vector(applyHandlers)) handler(index);
                close();
            };
            cells.push_back(cell);
            row->addChild(cell);
        }
        rows.push_back(row);
    }
    // Rows are added last first because the column stacks from the bottom, so paper 0 ends up top
    // left.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) grid->addChild(*it);

    strengthSlider = std::make_shared<GUISlider>();
    strengthSlider->setSize(192, 20);
    strengthSlider->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
    strengthSlider->setRange(0, 100);
    strengthSlider->setValue(100);
    strengthSlider->setMargins(6, 0, 0, 0);
    strengthSlider->addValueChangedHandler([this](float value) {
        // Values set by choose or setStrength arrive while updating_ is set and are ignored; only
        // user drags go on to setStrength and notify.
        if (!updating_) setStrength(static_cast<int32_t>(value), true);
    });
    strengthBox = numberBox(PAPER_STRENGTH_BOX, 32, 14);
    strengthBox->setRange(0, 100);
    strengthBox->setMaximumLength(3);
    strengthBox->setTextOffset(3, 3);
    strengthBox->setText("100", true);
    strengthBox->setMargins(6, 3, 0, 3);
    strengthBox->addTextChangedHandler([this](const std::string& text) {
        // An empty box, such as while the user is retyping, is ignored; other text goes through
        // atoi and setStrength clamps it to 0 to 100.
        if (updating_ || text.empty()) return;
        setStrength(std::atoi(text.c_str()), true);
    });
    applyButton = textButton(PAPER_APPLY, "Apply", 54, 20);
    applyButton->addClickHandler([this](int32_t) {
        // Apply reports the chosen paper without closing the panel.
        for (const auto& handler : std::vector(applyHandlers)) handler(chosen_);
    });
    // The spacer takes what is left of WIDTH after the box, the % label, the button and the
    // margins, which pushes Apply to the right end.
    auto strengthRow = panelRow({strengthBox, panelLabel("%", 14, 20, 3, 6), spacer(WIDTH - 6 - 32 - 14 - 54 - 4, 20),
                                 applyButton});

    // The paper colour: a square for saturation and value, a hue slider, a hex box.
    colourSquare = std::make_shared<GUIColorSquare>(192, 40);
    colourSquare->setMargins(6, 0, 0, 0);
    // The square changes only saturation and value; the hue is kept from hsv_.
    colourSquare->changed = [this](float s, float v) {
        if (updating_) return;
        GUIHsv next = hsv_;
        next.s = s;
        next.v = v;
        chooseHsv(next);
    };
    hueSlider = std::make_shared<GUISlider>();
    hueSlider->setSize(192, 14);
    hueSlider->setImages("/ColorPanel/slider_color_hue.png", "", "/ColorPanel/slider_color_thumb.png");
    // The fill is hidden so the track's hue image shows along its whole length.
    hueSlider->fill->visible = false;
    hueSlider->setMargins(6, 0, 0, 0);
    hueSlider->addValueChangedHandler([this](float value) {
        if (updating_) return;
        GUIHsv next = hsv_;
        // The slider's value is scaled by 360 to give the hue in degrees, and showColour sets it
        // back by dividing by 360.
        next.h = value * 360.0f;
        chooseHsv(next);
    });
    hexBox = numberBox(-1, 64, 18, true);
    hexBox->setMaximumLength(6);
    hexBox->addTextChangedHandler([this](const std::string& text) {
        GUIColor4 colour;
        // Text that does not parse, such as a half-typed code, is ignored; a valid colour updates
        // the square and slider and is reported.
        if (updating_ || !parseHexColour(text, &colour)) return;
        showColour(colour);
        for (const auto& handler : std::vector(colourHandlers)) handler(colour.r, colour.g, colour.b);
    });
    auto hexRow = panelRow({panelLabel("Paper colour #", 90, 18, 6, 5), hexBox});

    // The gap of 4 replaces the top margin of each of these eight direct children.
    frame->addChild(panelColumn({title, grid, panelLabel("Paper Strength:", 158, 14, 6, 3), strengthSlider, strengthRow,
                                 colourSquare, hueSlider, hexRow},
                                4));
    measure();
    // Paper 0 and white are the starting state; choose and showColour set it without calling any
    // handler.
    choose(0);
    showColour(GUIColor4{255, 255, 255, 255});
}

void GUIPaperPanel::setThumbnails(const std::array<const std::vector<uint8_t>*, PAPER_CHOICES>& jpegs)
{
    // Thumbnails are made only once; later calls return at once, even with different bytes.
    if (thumbnailsMade_) return;
    thumbnailsMade_ = true;
    // The side is in screen pixels, e.g. 68 at a scale of 2, so the texture is not stretched.
    const int32_t side = THUMBNAIL_SIDE * guiScale();
    for (const auto& cell : cells) {
        const std::vector<uint8_t>* bytes = jpegs[static_cast<size_t>(cell->paper)];
        // A missing or empty JPEG leaves the cell showing the plain sheet.
        if (!bytes || bytes->empty()) continue;
        const std::vector<uint8_t> rgba = paperThumbnail(*bytes, side);
        if (!rgba.empty()) cell->thumbnail = createTexture(side, side, rgba.data());
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Choices
// ---------------------------------------------------------------------------------------

void GUIPaperPanel::choose(int32_t paper)
{
    // Out-of-range indices change nothing, neither the cells nor chosen_.
    if (paper < 0 || paper >= PAPER_CHOICES) return;
    for (const auto& cell : cells) {
        cell->chosen = cell->paper == paper;
        cell->setState(cell->chosen ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
    }
    chosen_ = paper;
    updating_ = true;
    // Choosing a paper resets the strength to 100 while updating_ is set, so no strength handler
    // hears it.
    strengthBox->setText("100", true);
    // 100 is clamped to the slider's range in case the slider does not reach 100.
    strengthSlider->setValue(std::clamp(100.0f, strengthSlider->minimum, strengthSlider->maximum));
    updating_ = false;
    strength_ = 100;
}

void GUIPaperPanel::setStrength(int32_t percent, bool notify)
{
    // Input outside 0 to 100 is clamped first, e.g. 150 becomes 100, and the box, slider and
    // handlers all get the clamped value.
    percent = std::clamp(percent, 0, 100);
    strength_ = percent;
    updating_ = true;
    char text[16];
    std::snprintf(text, sizeof text, "%d", percent);
    // The box is rewritten only when its text differs, so a number the user has just typed is left
    // as it is.
    if (strengthBox->text != text) strengthBox->setText(text, true);
    strengthSlider->setValue(static_cast<float>(percent));
    updating_ = false;
    if (!notify) return;
    // Handlers get a fraction: 40 percent is reported as 0.4.
    for (const auto& handler : std::vector(strengthHandlers)) handler(static_cast<float>(percent) / 100.0f);
}

void GUIPaperPanel::showColour(GUIColor4 colour)
{
    // Sets every colour control from an RGB colour without notifying, for colours set from outside
    // and for the hex box's own entry.
    hsv_ = rgbToHsv(colour);
    updating_ = true;
    colourSquare->setHue(hsv_.h);
    colourSquare->setSaturationValue(hsv_.s, hsv_.v);
    hueSlider->setValue(std::clamp(hsv_.h / 360.0f, 0.0f, 1.0f));
    hexBox->setText(hexText(colour), true);
    updating_ = false;
}

void GUIPaperPanel::chooseHsv(GUIHsv hsv)
{
    // The hue slider is not moved: the square keeps hsv_.h and the slider is already at the new
    // hue.
    hsv_ = hsv;
    const GUIColor4 colour = hsvToRgb(hsv);
    updating_ = true;
    colourSquare->setHue(hsv.h);
    colourSquare->setSaturationValue(hsv.s, hsv.v);
    hexBox->setText(hexText(colour), true);
    updating_ = false;
    // The handlers get the RGB form of the new HSV colour, after the controls show it.
    for (const auto& handler : std::vector(colourHandlers)) handler(colour.r, colour.g, colour.b);
}

void GUIPaperPanel::close()
{
    // Closing only hides the panel and tells the close handlers; the chosen paper, strength and
    // colour stay as they were.
    visible = false;
    for (const auto& handler : std::vector(closeHandlers)) handler();
}
