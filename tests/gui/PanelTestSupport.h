// Panels with a real controller: the scripted window layer, the Mesa context, the built
// resources, and the HUD built for the controller. Helpers press, drag and release as
// the HUD receives them, render the frame (canvas, then HUD) and keep pictures.
#pragma once

#include "ControllerFixture.h"
#include "GuiTestSupport.h"
#include "GUI/GUITextBox.h"
#include "GUI/HUD.h"
#include "GUI/SwatchLibrary.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>

class PanelTest : public ControllerTest {
protected:
    static constexpr int32_t WIDTH = 1000;
    static constexpr int32_t HEIGHT = 800;

    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(glTestContextMakeCurrent());
        GUIResources::instance().theme = GUI_THEME_LIGHT;
        setGuiClock(nullptr);
        HUD::instance().forget();
        SwatchLibrary::instance().reset();
    }
    void TearDown() override
    {
        // The panels hold engine objects: they go before the controller.
        HUD::instance().forget();
        if (auto box = GUITextBox::focused()) box->loseFocus();
        GUIResources::instance().theme = GUI_THEME_LIGHT;
        setGuiClock(nullptr);
        ControllerTest::TearDown();
    }

    // A controller whose window is `width` × `height`, with the HUD built and laid out.
    DocumentController& startWithHud(int32_t scale = 1, int32_t width = WIDTH, int32_t height = HEIGHT)
    {
        DocumentController& c = create();
        c.windowState().clientWidth = width;
        c.windowState().clientHeight = height;
        gfxSetViewport(c.canvas(), 0, 0, static_cast<float>(width), static_cast<float>(height));
        HUD& hud = HUD::instance();
        hud.build(&c, VELLUMIN_RESOURCES, scale == 2, guiTestFonts());
        hud.layout(0, 0, width, height);
        c.markClean();
        return c;
    }
    DocumentController& c() { return *controller_; }
    HUD& hud() { return HUD::instance(); }
    GfxSketchAttributes attributes(int32_t flags)
    {
        GfxSketchAttributes a;
        a.flags = flags;
        gfxGetSketchAttributes(c().canvas(), &a);
        return a;
    }
    std::array<uint8_t, 3> penColour()
    {
        const GfxSketchAttributes a = attributes(GFX_SKETCH_PEN_COLOUR);
        return {a.penColour[0], a.penColour[1], a.penColour[2]};
    }

    // A click as the HUD gets it: press and release at one point.
    bool click(int32_t x, int32_t y, bool doubleClick = false)
    {
        const bool taken = hud().mouseDown(doubleClick, x, y);
        hud().mouseUp(x, y);
        return taken;
    }
    bool click(const GUIWidget& widget) { return click(widget.x + widget.width / 2, widget.y + widget.height / 2); }
    void drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t steps = 8)
    {
        hud().mouseDown(false, x0, y0);
        for (int32_t i = 1; i <= steps; ++i) hud().mouseDrag(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        hud().mouseUp(x1, y1);
    }

    // The canvas and the HUD drawn as a frame is, into a framebuffer of the window's size.
    std::vector<uint8_t> renderFrame(GlTestFramebuffer& frame)
    {
        gfxRenderSketch(c().canvas());
        hud().drawFrame(c());
        return frame.readPixels();
    }
    // The pixels of a region drawn by `draw` inside the GUI projection.
    static std::vector<uint8_t> renderGui(int32_t width, int32_t height, const std::function<void()>& draw,
                                          uint8_t background = 0x80)
    {
        GlTestFramebuffer frame(width, height);
        EXPECT_TRUE(frame.complete());
        guiProjection(width, height);
        glClearColor(background / 255.0f, background / 255.0f, background / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        return frame.readPixels();
    }
    // A panel alone, kept as test-artifacts/gui/<name>.png. Text and scissors work in
    // window pixels, so the panel itself is moved into the picture and back.
    static void keepPanel(GUIPanel& panel, const std::string& name)
    {
        std::filesystem::create_directories(VELLUMIN_ARTIFACTS);
        GUIResources& resources = GUIResources::instance();
        const int32_t clientWidth = resources.clientWidth;
        const int32_t clientHeight = resources.clientHeight;
        resources.clientWidth = resources.clientHeight = 0;  // nothing clamps the move
        const int32_t margin = 10 * guiScale();
        int32_t x = 0, y = 0, w = 0, h = 0;
        panel.getPosition(&x, &y);
        panel.getSize(&w, &h);
        // Room below for pop-ups that hang lower than the panel.
        panel.moveTo(margin, margin + 40 * guiScale());
        GUIPanel* shown = &panel;
        if (auto* dock = dynamic_cast<GUIPanelDock*>(&panel)) shown = dock->current();
        int32_t right = shown->x + w;
        int32_t top = shown->y + h;
        int32_t bottom = shown->y;
        for (const GUIPanel::Popup& popup : shown->popups) {
            if (!popup.panel->visible) continue;
            right = std::max(right, popup.panel->x + popup.panel->width);
            top = std::max(top, popup.panel->y + popup.panel->height);
            bottom = std::min(bottom, popup.panel->y);
        }
        panel.moveTo(margin, shown->y - bottom + margin);
        const int32_t width = right + margin;
        const int32_t height = top - bottom + 2 * margin;
        const uint8_t background = resources.theme == GUI_THEME_LIGHT ? 0xFF : 0x30;
        const std::vector<uint8_t> pixels = renderGui(width, height, [&] { panel.draw(); }, background);
        EXPECT_TRUE(writePng(std::string(VELLUMIN_ARTIFACTS) + "/" + name + ".png", width, height, pixels));
        panel.moveTo(x, y);
        resources.clientWidth = clientWidth;
        resources.clientHeight = clientHeight;
    }
    static std::string themeName() { return GUIResources::instance().theme == GUI_THEME_LIGHT ? "light" : "dark"; }
};
