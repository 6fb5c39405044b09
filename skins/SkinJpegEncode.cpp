/*
 * Compresses a DIB into a JPEG file image in memory. The size and quality are checked first, then
 * the picture is unpacked into 24-bit rows, and raw pointers to them go to one guarded function
 * that makes the compression calls. A fatal library error jumps back into that function, which
 * returns false, and its caller turns the stored message into an EJpegError.
 */
#include <cstdlib>
#include <new>
#include <string>

#include "platform/SizeCheck.h"
#include "skins/JpegGuard.h"
#include "skins/SkinJpeg.h"

namespace {

// Lives in the caller's frame, outside the reach of the longjmp, so its destructor releases the
// library's memory and the output buffer after success and failure alike.
struct TEncodeJob {
  TEncodeJob() = default;
  TEncodeJob(const TEncodeJob&) = delete;
  TEncodeJob& operator=(const TEncodeJob&) = delete;
  ~TEncodeJob() {
    if (Created) jpeg_destroy_compress(&Info);
    std::free(Output);  // the memory destination's buffer belongs to its caller
  }

  jpeg_compress_struct Info{};
  TJpegErrorManager Errors{};
  bool Created = false;
  unsigned char* Output = nullptr;
  unsigned long OutputSize = 0;
};

// C-style: a longjmp lands here, so no object with a destructor may live in this frame.
bool EncodeGuarded(TEncodeJob* job, uint8_t** rows, JDIMENSION width, JDIMENSION height, int quality,
                   bool progressive) {
  // Returns 0 when first called; after a fatal error control arrives here again with a non-zero
  // value.
  if (setjmp(job->Errors.Jump)) return false;
  jpeg_create_compress(&job->Info);
  job->Created = true;
  jpeg_mem_dest(&job->Info, &job->Output, &job->OutputSize);
  job->Info.image_width = width;
  job->Info.image_height = height;
  job->Info.input_components = 3;
  // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
  job->Info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&job->Info);
  jpeg_set_quality(&job->Info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&job->Info);
  jpeg_start_compress(&job->Info, TRUE);
  // The library advances next_scanline as it accepts rows, so it serves as both loop counter and
  // row index.
  while (job->Info.next_scanline < height) {
    JSAMPROW row = rows[job->Info.next_scanline];
    jpeg_write_scanlines(&job->Info, &row, 1);
  }
  jpeg_finish_compress(&job->Info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const bmp::TDib& picture, const TJpegEncodeOptions& options) {
  if (picture.Width <= 0 || picture.Height <= 0) throw EJpegError("an empty picture cannot be encoded");
  if (options.Quality < 1 || options.Quality > 100)
    throw EJpegError("JPEG quality " + std::to_string(options.Quality) + " is outside 1..100");

  // Any bit depth in, BGR rows top-down out; the buffer's size in 64 bits, whatever size_t is.
  const uint64_t bytes = static_cast<uint64_t>(picture.Width) * static_cast<uint64_t>(picture.Height) * 3;
  // Two positive 32-bit sides times 3 stay below 2^64, so the product tested here cannot have
  // wrapped.
  if (!FitsInMemory(bytes) || bytes > bmp::kMaxPictureBytes)
    throw EJpegError("a picture of " + std::to_string(picture.Width) + "x" + std::to_string(picture.Height) +
                     " pixels is too large to encode");
  const size_t width = static_cast<size_t>(picture.Width), height = static_cast<size_t>(picture.Height);
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  std::vector<uint8_t*> rows(height);
  for (size_t y = 0; y < height; ++y) {
    // Rows are packed without padding: at width 5, row 2 starts at byte 30.
    rows[y] = pixels.data() + y * width * 3;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t rgb = bmp::PixelRGB(picture, static_cast<int32_t>(x), static_cast<int32_t>(y));
      // The low byte goes first to match JCS_EXT_BGR: 0x112233 is stored as 33 22 11.
      rows[y][3 * x] = static_cast<uint8_t>(rgb);
      rows[y][3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
      rows[y][3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
    }
  }

  TEncodeJob job;
  // Installed before the guarded call because jpeg_create_compress can already report errors
  // through it.
  job.Info.err = InstallJpegErrors(job.Errors);
  if (!EncodeGuarded(&job, rows.data(), static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height),
                     options.Quality, options.Progressive))
    throw EJpegError(job.Errors.Message);
  // Copied out because the job frees Output when it goes out of scope.
  return std::vector<uint8_t>(job.Output, job.Output + job.OutputSize);
}
