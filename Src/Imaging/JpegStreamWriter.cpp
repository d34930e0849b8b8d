// JpegStreamWriter: libjpeg's errors long-jump (JpegErrors.h) back into the member
// that called it, which destroys the compressor and marks the writer failed.
#include "JpegStreamWriter.h"

#include "JpegErrors.h"

#include <cstring>

namespace {

// The progress manager comes first: libjpeg hands the monitor the compressor, whose
// `progress` field points at it.
struct ProgressHook {
    jpeg_progress_mgr library;
    // Points at State::pump, whose address stays fixed because State lives on the heap for the
    // writer's lifetime.
    std::function<void()>* pump;
};

void monitor(j_common_ptr info)
{
    auto* progress = reinterpret_cast<ProgressHook*>(info->progress);
    if (progress->pump && *progress->pump) (*progress->pump)();
}

}  // namespace

// Held behind a pointer so the compressor, the jump buffer and the pump keep their addresses;
// later begin calls reuse it.
struct JpegStreamWriter::State {
    jpeg_compress_struct info;
    JpegErrors errors;
    ProgressHook progress;
    std::function<void()> pump;
};

JpegStreamWriter::JpegStreamWriter() = default;
JpegStreamWriter::~JpegStreamWriter() { release(); }

void JpegStreamWriter::release()
{
    // started_ is true only between a successful jpeg_create_compress and the next release, so a
    // compressor is never destroyed twice or before it exists.
    if (state_ && started_) jpeg_destroy_compress(&state_->info);
    started_ = false;
}

bool JpegStreamWriter::begin(std::FILE* file, int32_t width, int32_t height, int32_t dotsPerInch,
                             std::function<void()> pump)
{
    release();
    // The writer counts as failed until begin reaches its end; every early return and every jump
    // leaves it so.
    failed_ = true;
    rowsWritten_ = 0;
    // JPEG sizes are 16-bit; the density is a 16-bit field too.
    if (!file || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        dotsPerInch <= 0 || dotsPerInch > 65535)
        return false;
    if (!state_) state_ = std::make_unique<State>();
    State* s = state_.get();
    std::memset(&s->info, 0, sizeof s->info);
    s->pump = std::move(pump);
    s->info.err = useJpegErrors(&s->errors);
    width_ = width;
    height_ = height;
    if (setjmp(s->errors.jump)) {
        release();
        return false;
    }
    jpeg_create_compress(&s->info);
    // Set right after creation, so a jump from any later call in begin destroys the compressor.
    started_ = true;
    jpeg_stdio_dest(&s->info, file);
    s->info.image_width = static_cast<JDIMENSION>(width);
    s->info.image_height = static_cast<JDIMENSION>(height);
    s->info.input_components = 3;
    s->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, QUALITY, TRUE);
    s->info.write_JFIF_header = TRUE;
    s->info.density_unit = 1;  // dots per inch
    s->info.X_density = static_cast<UINT16>(dotsPerInch);
    s->info.Y_density = static_cast<UINT16>(dotsPerInch);
    std::memset(&s->progress, 0, sizeof s->progress);
    s->progress.library.progress_monitor = monitor;
    s->progress.pump = &s->pump;
    s->info.progress = &s->progress.library;
    jpeg_start_compress(&s->info, TRUE);
    failed_ = false;
    return true;
}

bool JpegStreamWriter::writeRows(const uint8_t* rows, int32_t count, size_t stride)
{
    // Rows past the height fail the writer: with height 100 and 98 rows written, a count of 3 is
    // refused.
    if (failed_ || !started_ || !rows || count < 0 || count > height_ - rowsWritten_) {
        failed_ = true;
        return false;
    }
    State* s = state_.get();
    // Each member sets its own jump target, because the buffer set in begin points into a frame
    // that no longer exists once begin has returned.
    if (setjmp(s->errors.jump)) {
        failed_ = true;
        release();
        return false;
    }
    for (int32_t row = 0; row < count; ++row) {
        JSAMPROW line = const_cast<JSAMPROW>(rows + stride * static_cast<size_t>(row));
        // A row that libjpeg does not take is treated like a libjpeg error and takes the same
        // jump.
        if (jpeg_write_scanlines(&s->info, &line, 1) != 1) failJpeg(reinterpret_cast<j_common_ptr>(&s->info));
        ++rowsWritten_;
    }
    return true;
}

bool JpegStreamWriter::finish()
{
    // Missing rows end the image too: 99 of 100 rows gives false, and the compressor is destroyed.
    if (failed_ || !started_ || rowsWritten_ != height_) {
        failed_ = true;
        release();
        return false;
    }
    State* s = state_.get();
    if (setjmp(s->errors.jump)) {
        failed_ = true;
        release();
        return false;
    }
    jpeg_finish_compress(&s->info);
    // release clears started_, so a later writeRows or finish returns false until begin is called
    // again.
    release();
    return true;
}
