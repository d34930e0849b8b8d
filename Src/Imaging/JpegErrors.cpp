/*
 * Routes libjpeg's fatal errors into a long jump to the caller's setjmp, drops trace messages,
 * counts warnings without printing them and flags data that ended early.
 */
#include "JpegErrors.h"

#include <jerror.h>

namespace {

void emitMessage(j_common_ptr info, int level)
{
    // Valid because library is the first member of JpegErrors and info->err points at it.
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level >= 0) return;  // trace messages
    errors->library.num_warnings++;
    if (errors->library.msg_code == JWRN_JPEG_EOF) errors->endedEarly = true;
}

void outputMessage(j_common_ptr) {}

}  // namespace

[[noreturn]] void failJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

jpeg_error_mgr* useJpegErrors(JpegErrors* errors)
{
    jpeg_error_mgr* manager = jpeg_std_error(&errors->library);
    manager->error_exit = failJpeg;
    manager->emit_message = emitMessage;
    manager->output_message = outputMessage;
    errors->endedEarly = false;
    return manager;
}
