#include "skins/SkinJpeg.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "platform/SizeCheck.h"
#include "skins/JpegGuard.h"

namespace {

extern "C" void ExitWithJump(j_common_ptr info) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->Message);
  std::longjmp(manager->Jump, 1);
}

// Warnings (damaged entropy data, a missing end marker) are counted by the library and decoding goes
// on; nothing is printed, as a GUI program has no console.
extern "C" void Silent(j_common_ptr) {}

struct TScanLimit {
  jpeg_progress_mgr Pub;  // first: the library's progress pointer is also a pointer to this
  int MaxScans;
};

extern "C" void CheckScans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  auto* limit = reinterpret_cast<TScanLimit*>(info->progress);
  if (d->input_scan_number > limit->MaxScans) JpegFail(info, "the picture has too many scans");
}

// Everything the decoder works on. The library points into it, so it stays where it was made.
struct TDecodeJob {
  TDecodeJob() = default;
  TDecodeJob(const TDecodeJob&) = delete;
  TDecodeJob& operator=(const TDecodeJob&) = delete;
  ~TDecodeJob() {
    if (Created) jpeg_destroy_decompress(&Info);
  }

  jpeg_decompress_struct Info{};
  TJpegErrorManager Errors{};
  TScanLimit Scans{};
  bool Created = false;
  bool Cmyk = false;
};

// --- C-style functions: a longjmp lands in them, so no object with a destructor may live here. ---

bool ReadHeaderGuarded(TDecodeJob* job, const uint8_t* data, unsigned long size, size_t memoryLimit) {
  if (setjmp(job->Errors.Jump)) return false;
  jpeg_create_decompress(&job->Info);
  job->Created = true;
  job->Info.mem->max_memory_to_use = static_cast<long>(memoryLimit);
  job->Info.progress = &job->Scans.Pub;
  jpeg_mem_src(&job->Info, data, size);
  jpeg_read_header(&job->Info, TRUE);
  return true;
}

// Adobe writes CMYK inverted; black ink scales the other three.
void CmykToBgr(const JSAMPLE* cmyk, uint8_t* bgr, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = cmyk[3];
    bgr[0] = static_cast<uint8_t>(cmyk[2] * k / 255);
    bgr[1] = static_cast<uint8_t>(cmyk[1] * k / 255);
    bgr[2] = static_cast<uint8_t>(cmyk[0] * k / 255);
  }
}

// rows[y] is the destination of picture row y from the top; scratch holds one CMYK row when needed.
bool DecodeRowsGuarded(TDecodeJob* job, uint8_t** rows, JSAMPLE* scratch) {
  if (setjmp(job->Errors.Jump)) return false;
  jpeg_start_decompress(&job->Info);
  while (job->Info.output_scanline < job->Info.output_height) {
    const JDIMENSION y = job->Info.output_scanline;
    JSAMPROW target = job->Cmyk ? scratch : rows[y];
    if (jpeg_read_scanlines(&job->Info, &target, 1) != 1)
      JpegFail(reinterpret_cast<j_common_ptr>(&job->Info), "the picture rows cannot be read");
    if (job->Cmyk) CmykToBgr(scratch, rows[y], job->Info.output_width);
  }
  jpeg_finish_decompress(&job->Info);
  return true;
}

// --- end of the C-style functions ---

[[noreturn]] void Throw(const TDecodeJob& job) {
  throw EJpegError(job.Errors.Message[0] ? job.Errors.Message : "the picture cannot be decoded");
}

}  // namespace

jpeg_error_mgr* InstallJpegErrors(TJpegErrorManager& manager) {
  jpeg_error_mgr* err = jpeg_std_error(&manager.Pub);
  err->error_exit = ExitWithJump;
  err->output_message = Silent;
  manager.Message[0] = '\0';
  return err;
}

void JpegFail(j_common_ptr info, const char* message) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(info->err);
  std::snprintf(manager->Message, sizeof manager->Message, "%s", message);
  std::longjmp(manager->Jump, 1);
}

namespace {

// Reads the header into the job, ready to decode.
void OpenJob(TDecodeJob& job, const uint8_t* data, size_t size, const TJpegLimits& limits) {
  if (!data || size == 0) throw EJpegError("the picture is empty");
  if constexpr (sizeof(size_t) > sizeof(unsigned long))  // the memory source takes an unsigned long
    if (size > ULONG_MAX) throw EJpegError("the picture is too large");
  job.Info.err = InstallJpegErrors(job.Errors);
  job.Scans.Pub.progress_monitor = CheckScans;
  job.Scans.MaxScans = limits.MaxScans;
  if (!ReadHeaderGuarded(&job, data, static_cast<unsigned long>(size), limits.MaxLibraryMemory)) Throw(job);
}

}  // namespace

TJpegSize ReadJpegSize(const uint8_t* data, size_t size) {
  TDecodeJob job;
  OpenJob(job, data, size, TJpegLimits());
  return TJpegSize{job.Info.image_width, job.Info.image_height};
}

bmp::TDib DecodeJpeg(const uint8_t* data, size_t size, const TJpegLimits& limits) {
  TDecodeJob job;
  OpenJob(job, data, size, limits);

  // Checked before the library or we allocate anything for the pixels, in 64 bits whatever size_t is.
  const uint64_t width = job.Info.image_width, height = job.Info.image_height;
  if (width > limits.MaxSide || height > limits.MaxSide || width * height > limits.MaxPixels ||
      !FitsInMemory((width * 3 + 3) / 4 * 4 * height))
    throw EJpegError("a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                     " pixels is too large");

  job.Cmyk = job.Info.jpeg_color_space == JCS_CMYK || job.Info.jpeg_color_space == JCS_YCCK;
  job.Info.out_color_space = job.Cmyk ? JCS_CMYK : JCS_EXT_BGR;
  job.Info.scale_num = job.Info.scale_denom = 1;

  bmp::TDib dib;
  std::vector<uint8_t*> rows;
  std::vector<JSAMPLE> scratch;
  try {
    dib.Width = static_cast<int32_t>(width);
    dib.Height = static_cast<int32_t>(height);
    dib.BitCount = 24;
    dib.Bits.assign(dib.Stride() * static_cast<size_t>(height), 0);
    rows.resize(static_cast<size_t>(height));
    for (size_t y = 0; y < rows.size(); ++y)  // bottom-up, as a DIB keeps them
      rows[y] = dib.Bits.data() + (rows.size() - 1 - y) * dib.Stride();
    if (job.Cmyk) scratch.resize(static_cast<size_t>(width) * 4);
  } catch (const std::bad_alloc&) {
    throw EJpegError("not enough memory for a picture of " + std::to_string(width) + "x" +
                     std::to_string(height) + " pixels");
  }
  if (!DecodeRowsGuarded(&job, rows.data(), scratch.data())) Throw(job);
  return dib;
}
