/*
 * Shrinks a layer texture into a small RGBA texture in two fixed-function passes, both through a
 * single framebuffer object that the renderer creates on first use and keeps. The first pass
 * letterboxes the layer into an intermediate texture eight times the preview's size, which is kept
 * between calls while that size does not change. The second pass draws the intermediate, averaged
 * through its mipmaps, into a new texture that is handed to the returned GUITexture. Both passes
 * copy texels with blending off, so the premultiplied colour survives, and drawPremultiplied
 * blends the result on screen.
 */
#include "GUI/GUILayerPreviews.h"

#include <GL/glew.h>

#include <algorithm>

namespace {

// For a 36×26 preview at scale 2 (72×52), the intermediate is 576×416.
constexpr int32_t SUPERSAMPLING = 8;

// Storage is allocated without data. Clamping to the edge keeps linear filtering from pulling in
// texels from the opposite border. The mipmapped filter is chosen only when the caller can
// generate mipmaps.
GLuint newTexture(int32_t width, int32_t height, bool mipmapped)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return name;
}

// A quad over (x0, y0)-(x1, y1) of the unit square showing texels (0, 0)-(s, t).
void quad(float x0, float y0, float x1, float y1, float s, float t)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(s, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(s, t);
    glVertex2f(x1, y1);
    glTexCoord2f(0, t);
    glVertex2f(x0, y1);
    glEnd();
}

// A false result, for example when the format cannot be rendered to, makes the caller skip that
// pass.
bool attach(GLuint texture)
{
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

// GL_ONE for the source is used because the colour is already multiplied by alpha, and GL_REPLACE
// keeps the current colour from tinting it. Afterwards, texturing and blending are disabled and
// texture 0 is bound, whatever they were before the call.
void drawPremultiplied(const GUITexture& texture, float x, float y, float width, float height)
{
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + width, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + width, y + height);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + height);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

GUILayerPreviewRenderer::~GUILayerPreviewRenderer()
{
    // Only names that were created are deleted. Each is copied into a GLuint for the deletion
    // call.
    if (intermediate_) {
        GLuint texture = intermediate_;
        glDeleteTextures(1, &texture);
    }
    if (framebuffer_) {
        GLuint framebuffer = framebuffer_;
        glDeleteFramebuffers(1, &framebuffer);
    }
}

GUITextureRef GUILayerPreviewRenderer::render(uint32_t layer, float viewWidth, float viewHeight, int32_t width,
                                              int32_t height)
{
    // A null glGenFramebuffers means the driver offers no framebuffer objects. The function
    // returns before any GL state is touched, so nothing needs restoring.
    if (width <= 0 || height <= 0 || !glGenFramebuffers) return nullptr;
    GLint previousFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    // The framebuffer binding and the viewport are not covered by the glPushAttrib bits, so they
    // are saved by hand and restored at the end.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_SCISSOR_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The unit-square projection lets quad coordinates be fractions of whichever texture is
    // attached.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);

    if (!framebuffer_) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        framebuffer_ = framebuffer;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);

    // 1. The layer, its aspect kept, into the intermediate (premultiplied, copied as is).
    const int32_t bigWidth = width * SUPERSAMPLING;
    const int32_t bigHeight = height * SUPERSAMPLING;
    // The intermediate is reallocated only when the preview size changes.
    if (bigWidth != intermediateWidth_ || bigHeight != intermediateHeight_) {
        if (intermediate_) {
            GLuint texture = intermediate_;
            glDeleteTextures(1, &texture);
        }
        intermediate_ = newTexture(bigWidth, bigHeight, glGenerateMipmap != nullptr);
        intermediateWidth_ = bigWidth;
        intermediateHeight_ = bigHeight;
    }
    GUITextureRef result;
    if (attach(intermediate_)) {
        glViewport(0, 0, bigWidth, bigHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Letterboxed: the view's shape inside the preview's.
        float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
        // Example: a 1600×900 view (aspect 1.78) in a 36×26 box (aspect 1.38) gives h = 0.78, so
        // the picture spans y 0.11 to 0.89 with transparent bands above and below. Without a view
        // size, the picture fills the whole box.
        if (viewWidth > 0 && viewHeight > 0) {
            const float viewAspect = viewWidth / viewHeight;
            const float boxAspect = static_cast<float>(width) / static_cast<float>(height);
            if (viewAspect > boxAspect) {
                const float h = boxAspect / viewAspect;
                y0 = (1 - h) / 2;
                y1 = y0 + h;
            } else {
                const float w = viewAspect / boxAspect;
                x0 = (1 - w) / 2;
                x1 = x0 + w;
            }
        }
        GLint textureWidth = 0, textureHeight = 0;
        if (layer) {
            glBindTexture(GL_TEXTURE_2D, layer);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
        }
        // Texture 0, or a texture with no level 0, leaves the intermediate cleared to transparent.
        if (layer && textureWidth > 0 && textureHeight > 0) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glDisable(GL_BLEND);
            // Only the view's part of the layer texture is sampled. For example, a 1600-wide view
            // in a 2048-wide texture gives s = 0.78. The ratio is capped at 1.
            quad(x0, y0, x1, y1, std::min(1.0f, viewWidth / static_cast<float>(textureWidth)),
                 std::min(1.0f, viewHeight / static_cast<float>(textureHeight)));
            // The engine draws its layer textures texel for texel.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glBindTexture(GL_TEXTURE_2D, intermediate_);
        // Regenerated after every draw, so the second pass averages the current contents.
        if (glGenerateMipmap) glGenerateMipmap(GL_TEXTURE_2D);

        // 2. The intermediate averaged down (its mipmaps do the averaging).
        GLuint preview = newTexture(width, height, false);
        // When the preview cannot be attached, it is deleted and the result stays null. renders
        // counts only successful previews.
        if (attach(preview)) {
            glViewport(0, 0, width, height);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindTexture(GL_TEXTURE_2D, intermediate_);
            glDisable(GL_BLEND);
            quad(0, 0, 1, 1, 1, 1);
            result = std::make_shared<GUITexture>();
            result->width = width;
            result->height = height;
            result->name = preview;
            ++renders;
        } else {
            glDeleteTextures(1, &preview);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glGetError();  // an unsupported format is no error of the caller's
    return result;
}
