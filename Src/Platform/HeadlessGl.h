// HeadlessGl.h — an OpenGL context without a window or display (Mesa's EGL
// surfaceless platform). The command-line tool loads and renders canvases on it
// (images are uploaded as textures and cells into vertex buffers, so the engine needs
// a context), and the tests, benchmarks and fuzzers render on one.
#pragma once

#include <string>

class HeadlessGl {
public:
    HeadlessGl() = default;
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // Creates the context and makes it current; false with `why()` telling the step.
    bool create();
    const std::string& why() const { return why_; }
    // Makes the context current again (after another was); false when there is none.
    bool makeCurrent();

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string why_;
};
