// ExportFramebuffer — the framebuffer object an export renders its tiles into: an
// RGBA8 colour renderbuffer and a packed 24-bit depth / 8-bit stencil renderbuffer,
// bound for as long as it lives. Rendering off the window means no part of the window
// covered by a dialog or another window can spoil a tile, and the window keeps what
// it shows. When the GL cannot make a complete one, none is used (the engine renders
// into the window's back buffer, as it can).
#pragma once

#include <cstdint>

class ExportFramebuffer {
public:
    // Makes and binds the framebuffer (a GL context must be current).
    ExportFramebuffer(int32_t width, int32_t height);
    // Deletes it and binds the framebuffer that was bound before.
    ~ExportFramebuffer();
    ExportFramebuffer(const ExportFramebuffer&) = delete;
    ExportFramebuffer& operator=(const ExportFramebuffer&) = delete;

    bool complete() const { return framebuffer_ != 0; }
    // Binds the framebuffer that was bound before (while a dialog may draw the window)
    // and back again.
    void release();
    void bind();

private:
    uint32_t framebuffer_ = 0;
    uint32_t colour_ = 0;
    uint32_t depthStencil_ = 0;
    int32_t previous_ = 0;
};
