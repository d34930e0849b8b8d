/*
 * Builds a single gallery panel of sample widgets grouped into titled sections, followed by a
 * sheet of every 1x PNG image found in the current theme folder. Small helpers make pre-sized
 * labels, rows, tool buttons and header samples, and buildGallery collects the sections in a
 * vector from top to bottom. Columns here are filled from the bottom up: a section adds its
 * content before its title, and both the sections and the image lines are added in reverse. The
 * panel is measured before it is placed at (0, 0). Focus and the text selection are set only after
 * placement.
 */
#include "GUI/GUIGallery.h"

#include "GUI/GUISlider.h"
#include "GUI/GUITextBox.h"
#include "WindowKeys.h"

#include <algorithm>
#include <filesystem>

namespace {

// The width of every section title, of the gallery header, and the width at which the image sheet
// wraps to a new line.
constexpr int32_t GALLERY_WIDTH = 560;

// Every gallery label shares the text offset (0, 3), and callers override it where a taller row
// needs more. The height defaults to 14.
std::shared_ptr<GUITextLabel> label(const std::string& text, int32_t width, int32_t height = 14)
{
    auto result = std::make_shared<GUITextLabel>();
    result->setText(text);
    result->setSize(width, height);
    result->setTextOffset(0, 3);
    return result;
}

// The gap goes into the second margin slot. Every call in this file passes 0.
std::shared_ptr<GUIContainer> row(int32_t gap = 6)
{
    auto result = std::make_shared<GUIContainer>(GUI_ROW);
    result->setMargins(0, gap, 0, 0);
    return result;
}

// Replaces all four margins with only a right margin (the third slot), so it overwrites any
// margins set on the widget earlier.
void spaced(const GUIWidgetRef& widget, int32_t right = 8) { widget->setMargins(0, 0, right, 0); }

// A titled section: the title above its content.
std::shared_ptr<GUIContainer> section(const std::string& title, const GUIWidgetRef& content)
{
    // The 10 in the second margin slot separates one section from the next.
    auto column = std::make_shared<GUIContainer>(GUI_COLUMN);
    column->setMargins(0, 10, 0, 0);
    column->addChild(content);
    column->addChild(label(title, GALLERY_WIDTH));
    return column;
}

// The given icon is the first of the four state images, and the other three are the images shared
// by all tool buttons. setState forces the shown state without any input, which is how the gallery
// shows all four states side by side.
GUIButtonRef toolButton(const std::string& icon, GUIState state)
{
    auto button = std::make_shared<GUIButton>();
    button->setStateImages(icon, "/Widget/tool_button_pressed.png", "/Widget/tool_button_selected.png",
                           "/Widget/tool_button_hover.png");
    button->setSize(36, 30);
    button->setState(state);
    spaced(button);
    return button;
}

// A small panel showing one header type.
GUIPanelRef headerSample(GUIHeaderType type)
{
    // Built like the gallery panel itself, with id -1 and a frame that does not follow the
    // position. It is measured before it is returned, so the row that holds it gets its final size
    // with the header included.
    auto panel = std::make_shared<GUIPanel>(-1);
    panel->frameFollowsPosition = false;
    panel->loadFrameImages();
    // The caption is the enum's integer value, for example "type 3".
    auto content = label("type " + std::to_string(static_cast<int>(type)), 80, 16);
    content->setTextOffset(4, 4);
    panel->frame->addChild(content);
    panel->addHeader(type, 80, 16);
    panel->measure();
    panel->setMargins(0, 0, 8, 0);
    return panel;
}

}  // namespace

// The error_code overloads keep an unreadable or missing folder from throwing. The loop stops at
// the first error and keeps the names found so far, and a missing folder gives an empty list.
std::vector<std::string> galleryImageNames(const std::string& themeFolder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(themeFolder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Only regular files ending in ".png" count, so folders and other assets are skipped.
        if (!it->is_regular_file() || it->path().extension() != ".png") continue;
        const std::string stem = it->path().stem().string();
        // Skips the 2x variants by their stem. For example, "button_2x" is skipped and "button" is
        // kept. A stem of exactly "_2x" is kept, because its length is not greater than 3.
        if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "_2x") == 0) continue;
        // Cuts the folder prefix off the full path. For example, folder "/t/Light" and file
        // "/t/Light/Widget/a.png" give "/Widget/a.png".
        names.push_back(it->path().string().substr(themeFolder.size()));
    }
    // Sorting makes the order independent of the order in which the directory is enumerated.
    std::sort(names.begin(), names.end());
    return names;
}

GUIPanelRef buildGallery()
{
    auto panel = std::make_shared<GUIPanel>(-1);
    panel->frameFollowsPosition = false;
    panel->loadFrameImages();
    // Filled from top to bottom and added to the frame in reverse at the end, to match the
    // bottom-up column.
    std::vector<GUIWidgetRef> sections;  // top to bottom

    // Buttons in their four states.
    auto buttons = row(0);
    for (GUIState state : {GUI_STATE_NORMAL, GUI_STATE_PRESSED, GUI_STATE_SELECTED, GUI_STATE_HOVER})
        buttons->addChild(toolButton("/NavigationPanel/button_brush.png", state));
    // The first text button has a left margin of 8 to set it apart from the last tool button. The
    // second has none, because the first already ends with a right margin of 8. The empty string
    // gives no pressed image.
    auto text = std::make_shared<GUITextButton>("Apply");
    text->setStateImages("/BrushPanel/button_attr_brush_bg.png", "", "/BrushPanel/button_attr_brush_selected.png",
                         "/BrushPanel/button_attr_brush_hover.png");
    text->setSize(54, 20);
    text->label->setSize(30, 12);
    text->label->setTextOffset(2, 2);
    text->setMargins(8, 0, 8, 5);
    buttons->addChild(text);
    auto hoveredText = std::make_shared<GUITextButton>("Apply");
    hoveredText->setStateImages("/BrushPanel/button_attr_brush_bg.png", "", "/BrushPanel/button_attr_brush_selected.png",
                                "/BrushPanel/button_attr_brush_hover.png");
    hoveredText->setSize(54, 20);
    hoveredText->label->setSize(30, 12);
    hoveredText->label->setTextOffset(2, 2);
    hoveredText->setMargins(0, 0, 8, 5);
    hoveredText->setState(GUI_STATE_HOVER);
    buttons->addChild(hoveredText);
    sections.push_back(section("Buttons: normal, pressed, selected, hover; text buttons", buttons));

    // Toggle buttons: unchecked, checked, hover of each.
    auto toggles = row(0);
    // i % 2 alternates unchecked and checked, and i >= 2 repeats that pair in the hover state.
    // Each toggle is given the same four images.
    for (int i = 0; i < 4; ++i) {
        auto toggle = std::make_shared<GUIToggleButton>();
        toggle->setToggleImages("/BrushPanel/tab_brush_on.png", "/BrushPanel/tab_eraser_on.png",
                                "/BrushPanel/tab_brush_on.png", "/BrushPanel/tab_eraser_on.png");
        toggle->setChecked(i % 2 == 1);
        toggle->setSize(70, 35);
        if (i >= 2) toggle->setState(GUI_STATE_HOVER);
        spaced(toggle);
        toggles->addChild(toggle);
    }
    sections.push_back(section("Toggle buttons: unchecked, checked, hovered", toggles));

    // Choice buttons: normal, pressed, selected, hover, disabled.
    auto choices = row(0);
    // The fifth entry is in the normal state and is shown disabled, because enabled is false only
    // for i == 4.
    const GUIState choiceStates[] = {GUI_STATE_NORMAL, GUI_STATE_PRESSED, GUI_STATE_SELECTED, GUI_STATE_HOVER,
                                     GUI_STATE_NORMAL};
    for (int i = 0; i < 5; ++i) {
        auto choice = std::make_shared<GUIChoiceButton>();
        choice->setStateImages("/LayersPanel/pin_add_icon.png", "/Widget/tool_button_pressed.png",
                               "/PaperPanel/paper_selected.png", "/PaperPanel/paper_hover.png");
        choice->setSize(44, 44);
        choice->setState(choiceStates[i]);
        choice->enabled = i < 4;
        spaced(choice);
        choices->addChild(choice);
    }
    sections.push_back(section("Choice buttons: normal, pressed, selected, hover, disabled", choices));

    // Labels, colour boxes and dividers.
    auto boxes = row(0);
    auto plain = std::make_shared<GUIColorBox>();
    plain->background = guiPackColor(0xE5, 0x48, 0x3C);
    plain->setSize(40, 24);
    spaced(plain);
    auto framed = std::make_shared<GUIColorBox>();
    framed->background = guiPackColor(0x2F, 0x7C, 0xF6);
    framed->framed = true;
    framed->setSize(40, 24);
    spaced(framed);
    auto preview = std::make_shared<GUIColorBox>();
    preview->background = guiPackColor(0x3C, 0xB3, 0x71);
    preview->setImage("/ColorPanel/color_preview_current.png");
    preview->setSize(40, 24);
    // The wider right margin of 16 sets the dividers column apart from the colour boxes.
    spaced(preview, 16);
    boxes->addChild(plain);
    boxes->addChild(framed);
    boxes->addChild(preview);
    // Added as solid, thin, normal, so the bottom-up column shows normal on top, matching the
    // caption. GUIDivider(true) is the thin one, sized 1 high against the normal one's 2.
    auto dividers = std::make_shared<GUIContainer>(GUI_COLUMN);
    auto thin = std::make_shared<GUIDivider>(true);
    thin->setSize(200, 1);
    thin->setMargins(0, 6, 0, 0);
    auto normal = std::make_shared<GUIDivider>(false);
    normal->setSize(200, 2);
    normal->setMargins(0, 6, 0, 0);
    auto solidLine = std::make_shared<GUISolidDivider>();
    solidLine->setSize(200, 1);
    solidLine->setMargins(0, 6, 0, 0);
    dividers->addChild(solidLine);
    dividers->addChild(thin);
    dividers->addChild(normal);
    boxes->addChild(dividers);
    sections.push_back(section("Colour boxes: plain, framed, with image; dividers: normal, thin, solid", boxes));

    // Text boxes: unfocused with a suffix, focused with a selection.
    auto fields = row(0);
    auto idle = std::make_shared<GUITextBox>();
    idle->setSize(70, 18);
    idle->setFontSize();
    idle->setTextOffset(5, 5);
    idle->setText("24", true);
    idle->setSuffix(" px");
    spaced(idle);
    auto editing = std::make_shared<GUITextBox>();
    editing->setSize(90, 18);
    editing->setFontSize();
    editing->setTextOffset(5, 5);
    // Hex-only, so "FF8000" is valid input. This box's focus and selection are set at the end of
    // buildGallery, after placement.
    editing->setHexOnly(true);
    editing->setText("FF8000", true);
    spaced(editing);
    // The true argument makes the frameless box named in the caption.
    auto frameless = std::make_shared<GUITextBox>(true);
    frameless->setSize(90, 18);
    frameless->setFontSize();
    frameless->setTextOffset(5, 5);
    frameless->setText("Layer 1", true);
    fields->addChild(idle);
    fields->addChild(editing);
    fields->addChild(frameless);
    sections.push_back(section("Text boxes: with suffix, editing with a selection, frameless", fields));

    // Sliders.
    auto sliders = row(0);
    auto slider = std::make_shared<GUISlider>();
    slider->setSize(150, 20);
    slider->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
    slider->setValue(0.6f);
    spaced(slider, 14);
    auto range = std::make_shared<GUIRangeSlider>();
    range->setSize(150, 20);
    range->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
    // The lower thumb gets its own image through the base setImage. It is resized to that image
    // only when the image loaded, and otherwise keeps the size that setImages gave it.
    range->lowerThumb->GUIWidget::setImage(SLIDER_LOWER_THUMB_IMAGE);
    if (range->lowerThumb->image) {
        range->lowerThumb->width = range->lowerThumb->image->width;
        range->lowerThumb->height = range->lowerThumb->image->height;
    }
    range->setValue(0.75f);
    range->setLowerValue(0.25f);
    spaced(range, 14);
    auto hue = std::make_shared<GUISlider>();
    hue->setSize(120, 20);
    // With an empty fill image and the fill hidden, only the hue track and its thumb show.
    hue->setImages("/ColorPanel/slider_color_hue.png", "", "/ColorPanel/slider_color_thumb.png");
    hue->fill->visible = false;
    hue->setValue(0.4f);
    spaced(hue, 14);
    auto percentPanel = std::make_shared<GUISliderPanel>(-1, GUI_FRAME_CLOSED, true, false);
    // build() runs before setValue, so the value goes to a panel whose parts already exist.
    percentPanel->build();
    percentPanel->setValue(0.35f);
    sliders->addChild(slider);
    sliders->addChild(range);
    sliders->addChild(hue);
    sliders->addChild(percentPanel);
    sections.push_back(section("Slider, range slider, hue slider, slider panel", sliders));

    // A scroll list beside the headers of the five types.
    auto lists = row(0);
    // Nine rows of 18 and eight separators of 1 make 170 in height against the list's 84, so the
    // list scrolls. scrollTo(0.3) shows it scrolled part way.
    auto list = std::make_shared<GUIScrollList>();
    list->setSize(140, 84);
    list->setMargins(0, 0, 12, 0);
    for (int i = 1; i <= 9; ++i) {
        auto item = label("Pin " + std::to_string(i), 120, 18);
        item->setTextOffset(6, 5);
        list->addRow(item);
        // Separators go only between rows, so the last row has none.
        if (i < 9) {
            auto separator = std::make_shared<GUIImage>();
            separator->setImage("/LayersPanel/pin_separator.png");
            separator->setSize(120, 1);
            list->addRow(separator);
        }
    }
    list->scrollTo(0.3f);
    lists->addChild(list);
    for (int type = 0; type <= 4; ++type) lists->addChild(headerSample(static_cast<GUIHeaderType>(type)));
    sections.push_back(section("Scroll list; headers of types 0 to 4", lists));

    // Every image of the theme.
    const std::vector<std::string> names = galleryImageNames(GUIResources::instance().themeFolder());
    auto sheet = std::make_shared<GUIContainer>(GUI_COLUMN);
    std::shared_ptr<GUIContainer> line;
    int32_t lineWidth = 0;
    std::vector<std::shared_ptr<GUIContainer>> lines;
    // Image sizes are divided by the interface scale to get layout units. For example, a 1-pixel
    // strip at scale 2 gives 0, which is raised to 8, and a 500×40 image at scale 1 is shown
    // 210×40.
    const int32_t scale = guiScale();
    for (const std::string& name : names) {
        auto picture = std::make_shared<GUIImage>();
        if (!picture->setImage(name)) continue;
        // Stretched pieces (1 pixel wide or high) are shown at a size one can see.
        const int32_t w = std::max(picture->image->width / scale, 8);
        const int32_t h = std::max(picture->image->height / scale, 8);
        picture->stretch = true;
        picture->setSize(std::min(w, 210), std::min(h, 110));
        picture->setMargins(0, 4, 6, 0);
        // Starts a new line for the first image, or when the width used so far plus this image and
        // its 6 margin would pass 560. For example, 500 + 60 + 6 = 566 wraps.
        if (!line || lineWidth + w + 6 > GALLERY_WIDTH) {
            line = std::make_shared<GUIContainer>(GUI_ROW);
            lines.push_back(line);
            lineWidth = 0;
        }
        line->addChild(picture);
        lineWidth += std::min(w, 210) + 6;
    }
    // Reversed, so the first line of images ends up on top.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) sheet->addChild(*it);
    sections.push_back(section("Every image (" + std::to_string(names.size()) + ")", sheet));

    for (auto it = sections.rbegin(); it != sections.rend(); ++it) panel->frame->addChild(*it);
    // The header is added once the frame holds everything. It is measured before setPosition, so
    // the position applies to the final size.
    panel->addHeader(GUI_HEADER_HANDLE_ONLY, GALLERY_WIDTH);
    panel->frame->setMargins(12, 8, 12, 12);
    panel->measure();
    panel->setPosition(0, 0);
    // The editing box takes the focus once placed, with its last three characters selected.
    editing->takeFocus();
    // The selected state is set explicitly after takeFocus, so the box draws as focused.
    editing->state = GUI_STATE_SELECTED;
    // End moves the cursor to the end of "FF8000". The three Shift+Left presses then extend the
    // selection back over "000".
    editing->entry.specialKey(WINDOW_KEY_END, 0);
    for (int i = 0; i < 3; ++i) editing->entry.specialKey(WINDOW_KEY_LEFT, WINDOW_MODIFIER_SHIFT);
    return panel;
}
