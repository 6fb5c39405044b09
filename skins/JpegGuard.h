// libjpeg's fatal-error path for the decoder and the encoder.
//
// libjpeg's error_exit must not return. Ours copies the message and longjmps back to the setjmp of the
// small C-style function that called into the library; those functions hold no C++ object with a
// destructor, so the jump skips nothing that needs cleaning up. The library objects themselves live
// in a caller's frame and are destroyed there.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

struct TJpegErrorManager {
  jpeg_error_mgr Pub;  // first, so that the library's err pointer is also a pointer to this
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// Points info->err at the manager; call before jpeg_create_(de)compress.
jpeg_error_mgr* InstallJpegErrors(TJpegErrorManager& manager);

// Ends the current library call with our own message, through the same jump.
[[noreturn]] void JpegFail(j_common_ptr info, const char* message);
