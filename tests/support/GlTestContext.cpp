/*
 * Gives the tests a GL context and an offscreen RGBA target to draw into and read back.
 * glTestContextMakeCurrent creates one headless context on its first call and only makes it
 * current again on later calls. A GlTestFramebuffer issues GL calls in its constructor, so build
 * it only after that call succeeds. Both read methods bind the framebuffer first, so reads still
 * work after other framebuffers were bound.
 */
#include "GlTestContext.h"

#include "HeadlessGl.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>

bool glTestContextMakeCurrent()
{
    // One context for the whole process, made on first use and kept to the end.
    static HeadlessGl* context = nullptr;
    static bool ready = false;
    if (!context) {
        context = new HeadlessGl;
        ready = context->create();
        if (!ready) std::fprintf(stderr, "no OpenGL context for the tests: %s\n", context->why().c_str());
        return ready;
    }
    // If creation failed, ready stays false and every later call returns false without trying
    // again.
    return ready && context->makeCurrent();
}

GlTestFramebuffer::GlTestFramebuffer(int width, int height) : width_(width), height_(height)
{
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    // Mesa only accepts depth and stencil packed together on a framebuffer object.
    glGenRenderbuffers(1, &depthStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    // Construction goes on whether or not the framebuffer is complete, so callers must check
    // complete_.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);
}

GlTestFramebuffer::~GlTestFramebuffer()
{
    // Binds the default framebuffer before deleting, so no deleted object stays bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depthStencil_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &framebuffer_);
}

void GlTestFramebuffer::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width_, height_);
}

std::vector<uint8_t> GlTestFramebuffer::readPixels() const
{
    // Four bytes per pixel, multiplied in size_t, so a 512 x 512 target needs 1048576 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL returns rows from the bottom up, so the vector's first row is the image's bottom row.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::array<uint8_t, 4> GlTestFramebuffer::pixel(int x, int y) const
{
    std::array<uint8_t, 4> rgba{};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // x and y count from the bottom-left corner, as GL does.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}
