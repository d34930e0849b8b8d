/*
 * Makes an offscreen framebuffer with an RGBA8 colour renderbuffer and a packed depth-stencil
 * renderbuffer, leaves it bound, and remembers the framebuffer that was bound before. If the size
 * is not positive, the GL lacks framebuffer objects, or the result is incomplete, complete() is
 * false and bind, release and the destructor do nothing. bind and release switch between this
 * framebuffer and the earlier one. All of them need the GL context that was current at
 * construction.
 */
#include "Export/ExportFramebuffer.h"

#include <GL/glew.h>

ExportFramebuffer::ExportFramebuffer(int32_t width, int32_t height)
{
    // Under GLEW, glGenFramebuffers is a function pointer that is null when the context does not
    // offer framebuffer objects.
    if (width <= 0 || height <= 0 || !glGenFramebuffers) return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    previous_ = previous;
    GLuint names[2] = {0, 0};
    glGenRenderbuffers(2, names);
    colour_ = names[0];
    depthStencil_ = names[1];
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    // Unbinds the renderbuffer once both are allocated, so later renderbuffer calls elsewhere do
    // not touch these.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    // Because the renderbuffer is packed, the same one is attached to both the depth and the
    // stencil points.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    // On failure the earlier binding comes back and every object is deleted, leaving framebuffer_
    // at 0 so complete() is false.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, names);
        colour_ = depthStencil_ = 0;
        glGetError();  // a refused size or format is not the caller's GL error
        return;
    }
    framebuffer_ = framebuffer;
    // Directs drawing and reading to this colour buffer, so pixels read back come from the export
    // and not from the window.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

ExportFramebuffer::~ExportFramebuffer()
{
    // release binds the earlier framebuffer before the delete, so the GL is never left with a
    // deleted binding.
    if (!framebuffer_) return;
    release();
    GLuint framebuffer = framebuffer_;
    glDeleteFramebuffers(1, &framebuffer);
    const GLuint names[2] = {colour_, depthStencil_};
    glDeleteRenderbuffers(2, names);
}

void ExportFramebuffer::release()
{
    if (!framebuffer_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
    // The default framebuffer cannot use GL_COLOR_ATTACHMENT0 as its draw or read buffer, so it
    // gets GL_BACK back.
    if (previous_ == 0) {
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
}

void ExportFramebuffer::bind()
{
    if (!framebuffer_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Sets the buffers again, because release may have switched them to GL_BACK.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}
