// Renders the gallery (every widget in every state, every image) and the HUD off-screen
// in both themes and both scales, and keeps the pictures in test-artifacts/gui.
#include "GUI/GUIGallery.h"
#include "GuiTestSupport.h"
#include "GUI/GUITextBox.h"
#include "GUI/HUD.h"

#include <algorithm>

#include <filesystem>

namespace {

using Gallery = GuiTest;

// Every image name the panels use, which each theme must have at 1x and 2x.
const char* const REQUIRED_IMAGES[] = {
    "/Panel/panel_top_left_corner.png", "/Panel/panel_drag_handle.png", "/Panel/panel_expand_left.png",
    "/Panel/panel_shrink_right.png", "/NavigationPanel/button_window_opacity.png", "/ShapePanel/shape_multi_line.png",
    "/BrushPanel/rich_erasers_tab_on.png", "/ColorPanel/colour_wheel_spectrum.png", "/ColorPanel/slider_color_hue.png",
    "/LayersPanel/Pin_icon_highlighted.png", "/LayersPanel/pin_hud_highlighted.png", "/LayersPanel/latest_icon.png",
    "/PaperPanel/papers_bg.png", "/SliderPanel/slider_thumb_shadow.png", "/SliderPanel/slider_increment.png",
    "/Widget/divider_right_edge_thin.png", "/Widget/scroll_thumb_mid_slice.png", "/Widget/textbox_mid_field.png",
};

// Each test picture is drawn in an off-screen framebuffer of the given size with the GUI
// projection, cleared to a grey level. The pixels are read back four bytes per pixel, row by row.
// A framebuffer that is not complete is recorded as a failure, but the drawing still runs.
std::vector<uint8_t> render(int width, int height, const std::function<void()>& draw, uint8_t background)
{
    GlTestFramebuffer frame(width, height);
    EXPECT_TRUE(frame.complete());
    guiProjection(width, height);
    glClearColor(background / 255.0f, background / 255.0f, background / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    return frame.readPixels();
}

TEST_F(Gallery, EveryImageExistsInBothThemesAndScales)
{
    const std::string root = VELLUMIN_RESOURCES;
    // The light set must hold at least 100 names, and the dark set must list exactly the same
    // names.
    const std::vector<std::string> light = galleryImageNames(root + "/light");
    EXPECT_GE(light.size(), 100u);
    EXPECT_EQ(galleryImageNames(root + "/dark"), light);
    for (const std::string& name : light) {
        // Dropping the 4-character ".png" gives the stem for the "_2x.png" twin. Each 2x image
        // must be exactly twice as wide and twice as tall.
        const std::string stem = name.substr(0, name.size() - 4);
        for (const char* theme : {"/light", "/dark"}) {
            int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            std::vector<uint8_t> pixels;
            ASSERT_TRUE(decodePngFile(root + theme + name, &w1, &h1, &pixels)) << theme << name;
            ASSERT_TRUE(decodePngFile(root + theme + stem + "_2x.png", &w2, &h2, &pixels)) << theme << name;
            EXPECT_EQ(w2, 2 * w1) << name;
            EXPECT_EQ(h2, 2 * h1) << name;
        }
    }
    // The dark list equals the light list, so finding each required name in the light list is
    // enough.
    for (const char* name : REQUIRED_IMAGES)
        EXPECT_NE(std::find(light.begin(), light.end(), name), light.end()) << name;
}

TEST_F(Gallery, RendersInBothThemesAndScales)
{
    std::filesystem::create_directories(VELLUMIN_ARTIFACTS);
    std::vector<uint8_t> previous;
    for (int32_t theme : {GUI_THEME_LIGHT, GUI_THEME_DARK}) {
        for (int32_t scale : {1, 2}) {
            GUIResources::instance().theme = theme;
            useScale(scale, 4000, 4000);
            GUIPanelRef gallery = buildGallery();
            // A margin of 10 × scale pixels surrounds the gallery on each side.
            const int width = gallery->width + 20 * scale;
            const int height = gallery->height + 20 * scale;
            gallery->setPosition(10 * scale, 10 * scale);
            // The light theme is cleared to white (0xFF) and the dark theme to grey 0x18.
            const uint8_t background = theme == GUI_THEME_LIGHT ? 0xFF : 0x18;
            const std::vector<uint8_t> pixels =
                render(width, height, [&] { gallery->draw(); }, background);
            const std::string name = std::string(VELLUMIN_ARTIFACTS) + "/gallery_" +
                                     (theme == GUI_THEME_LIGHT ? "light" : "dark") + "_" + std::to_string(scale) + "x.png";
            EXPECT_TRUE(writePng(name, width, height, pixels));
            // The panel's own colour fills it: a point inside its frame is not the background.
            const size_t inside = (static_cast<size_t>(gallery->y + 8 * scale) * static_cast<size_t>(width) +
                                   static_cast<size_t>(gallery->x + gallery->width / 2)) * 4;
            EXPECT_NE(pixels[inside], background);
            // Each theme and scale must give a picture different from the one before.
            EXPECT_NE(pixels, previous);
            previous = pixels;
            // A text box that took focus during drawing is released so no focus carries into the
            // next gallery.
            if (auto box = GUITextBox::focused()) box->loseFocus();
        }
    }
}

TEST_F(Gallery, TheHudDrawsItsPanelsInBothThemes)
{
    std::filesystem::create_directories(VELLUMIN_ARTIFACTS);
    for (int32_t theme : {GUI_THEME_LIGHT, GUI_THEME_DARK}) {
        for (int32_t scale : {1, 2}) {
            GUIResources::instance().theme = theme;
            HUD& hud = HUD::instance();
            // The HUD is cleared and built with no controller, then laid out over 900 × 640 pixels
            // times the scale.
            hud.forget();
            hud.build(nullptr, VELLUMIN_RESOURCES, scale == 2, fonts());
            const int width = 900 * scale, height = 640 * scale;
            hud.layout(0, 0, width, height);
            const std::vector<uint8_t> pixels = render(width, height, [&] { hud.draw(); }, 0xFF);
            EXPECT_TRUE(writePng(std::string(VELLUMIN_ARTIFACTS) + "/hud_" + (theme == GUI_THEME_LIGHT ? "light" : "dark") +
                                     "_" + std::to_string(scale) + "x.png",
                                 width, height, pixels));
            // The toolbar's corner is drawn, the canvas's middle is not.
            GUIPanel* navigation = hud.panel(GUI_PANEL_NAVIGATION);
            // The probe is 3 pixels down and 10 across inside the navigation panel, and its green
            // byte must differ from white.
            const size_t inNavigation = (static_cast<size_t>(navigation->y + 3) * width + navigation->x + 10) * 4;
            EXPECT_NE(pixels[inNavigation + 1], 0xFF);
            const size_t middle = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
            EXPECT_EQ(pixels[middle], 0xFF);
            // The HUD is cleared after each pass so the next build starts empty.
            hud.forget();
        }
    }
}

}  // namespace
