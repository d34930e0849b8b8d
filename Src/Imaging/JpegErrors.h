// JpegErrors — the program's one libjpeg error manager.
//
// libjpeg reports a fatal error through a callback that must not return; by default
// it prints and exits the process. Ours long-jumps back to the function that called
// libjpeg, which cleans up and reports a failure; warnings are counted, never printed.
//
// Use:
//   JpegErrors errors;
//   info.err = useJpegErrors(&errors);
//   if (setjmp(errors.jump)) { jpeg_destroy_...(&info); ...; return failure; }
//   jpeg_create_...(&info); ...
// Between setjmp and the jump only plain data may live in the frame (no destructors
// are run by the jump); what must be released after it is held in volatile locals.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t

#include <jpeglib.h>

struct JpegErrors {
    jpeg_error_mgr library;
    std::jmp_buf jump;
    // libjpeg met the end of its data before the end of the image (it then inserts a
    // fake end marker and warns): a file cut short.
    bool endedEarly = false;
};

// Prepares `errors` and returns the manager for the compress or decompress record's `err`.
jpeg_error_mgr* useJpegErrors(JpegErrors* errors);

// Takes the same jump as libjpeg's own fatal errors, for faults our code finds.
[[noreturn]] void failJpeg(j_common_ptr info);
