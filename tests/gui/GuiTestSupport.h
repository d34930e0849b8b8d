// The interface's tests: a real GL context, the built resources (images and font)
// and a framebuffer to draw into.
#pragma once

#include <GL/glew.h>

#include "GUI/GUIFontManager.h"
#include "GUI/GUIResources.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

// The process keeps one font manager for every test.
inline GUIFontManager* guiTestFonts()
{
    static GUIFontManager* manager = [] {
        GUIFontManager* created = nullptr;
        initFontManager(VELLUMIN_RESOURCES, nullptr, &created);
        return created;
    }();
    return manager;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(glTestContextMakeCurrent());
        useScale(1);
        GUIResources::instance().theme = GUI_THEME_LIGHT;
        setGuiClock(nullptr);
    }
    void TearDown() override
    {
        setGuiClock(nullptr);
        GUIResources::instance().theme = GUI_THEME_LIGHT;
    }
    static GUIFontManager* fonts() { return guiTestFonts(); }
    void useScale(int32_t scale, int32_t clientWidth = 1000, int32_t clientHeight = 800)
    {
        GUIResources::instance().fill(VELLUMIN_RESOURCES, scale == 2, fonts());
        GUIResources::instance().clientWidth = clientWidth;
        GUIResources::instance().clientHeight = clientHeight;
    }
};

// Sets up an orthographic projection of `width` × `height` pixels, as the frame does.
inline void guiProjection(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
}

// RGBA pixels, bottom row first, as a PNG file (top row first).
inline bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}
