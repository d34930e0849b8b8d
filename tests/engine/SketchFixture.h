// The start of every engine fixture: one engine system and one canvas on the tests'
// GL context, with a viewport and a first layer unless the fixture asks otherwise.
#pragma once

#include "Gfx.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>

class SketchFixture : public ::testing::Test {
protected:
    struct Options {
        float width = 200;   // the viewport; 0 sets none
        float height = 200;
        bool firstLayer = true;
    };
    SketchFixture() = default;
    explicit SketchFixture(Options options) : options_(options) {}

    void SetUp() override
    {
        ASSERT_TRUE(glTestContextMakeCurrent());
        system = gfxCreateSystem();
        ASSERT_NE(system, nullptr);
        sketch = gfxCreateSketch(system, nullptr);
        ASSERT_NE(sketch, nullptr);
        if (options_.width > 0 && options_.height > 0) gfxSetViewport(sketch, 0, 0, options_.width, options_.height);
        if (options_.firstLayer) gfxAddLayer(sketch, nullptr);
        ASSERT_EQ(gfxGetLastError(system), GFX_OK);
    }
    void TearDown() override { gfxDestroySystem(system); }

    int32_t error() const { return gfxGetLastError(system); }

    GfxSystem* system = nullptr;
    GfxSketch* sketch = nullptr;

private:
    Options options_;
};
