/*
 * Shapes a form's window from a region file: a four-byte count, then a region header and its
 * rectangles. The bytes are checked and rebuilt into a system region, and a mask that could not be
 * built carries an error text instead. The form side loads such a mask, applies it to the window
 * and keeps the reason when it does not fit. A window whose middle would fall outside the region
 * stays a full rectangle.
 */
#include "platform/CoolForm.h"

#include <algorithm>
#include <vector>

#include "platform/Files.h"

namespace {

constexpr size_t kCountBytes = 4;
constexpr uint32_t kHeaderBytes = sizeof(RGNDATAHEADER);
constexpr uint32_t kRectBytes = sizeof(RECT);
// The parser reads fields at fixed offsets and copies rectangles in 16-byte steps, so other
// structure sizes must stop the build.
static_assert(kHeaderBytes == 32 && kRectBytes == 16, "the file layout is the 32-bit system's");

// Least significant byte first, at any alignment: 20 01 00 00 (hex) gives 0x120, or 288.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int32_t GetInt32(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }

std::string Num(uint64_t v) { return std::to_string(v); }

}  // namespace

TRegionMask TRegionMask::Failed(std::string why) {
  TRegionMask m;
  m.FError = std::move(why);
  return m;
}

// Each check guards the reads and subtractions after it, so their order matters. The smallest
// accepted input is one rectangle: a count of 32 + 16 = 48, in 52 bytes altogether.
TRegionMask TRegionMask::FromBytes(const uint8_t* data, size_t size) {
  if (!data || size < kCountBytes) return Failed("the data is shorter than its byte count");
  const uint32_t count = Get32(data);
  const uint64_t rest = static_cast<uint64_t>(size) - kCountBytes;
  if (count > MaxBytes) return Failed("the byte count " + Num(count) + " is over the limit of " + Num(MaxBytes));
  if (count != rest)
    return Failed("the byte count " + Num(count) + " does not match the " + Num(rest) + " bytes that follow it");
  if (count < kHeaderBytes) return Failed("the region block is shorter than its header");

  const uint8_t* block = data + kCountBytes;
  const uint32_t headerSize = Get32(block), type = Get32(block + 4), rects = Get32(block + 8);
  if (headerSize != kHeaderBytes) return Failed("the region header says it is " + Num(headerSize) + " bytes long");
  if (type != RDH_RECTANGLES) return Failed("the region is not made of rectangles (type " + Num(type) + ")");
  if (rects == 0) return Failed("the region has no rectangles");
  // Multiplied in 64 bits: 0x10000000 rectangles times 16 would wrap to 0 in 32 bits and pass.
  // Spare bytes after the last rectangle are tolerated.
  if (static_cast<uint64_t>(rects) * kRectBytes > count - kHeaderBytes)
    return Failed("the region claims " + Num(rects) + " rectangles, but the block holds " +
                  Num((count - kHeaderBytes) / kRectBytes));

  // The system gets a block built from the checked rectangles only, with its own bounds and sizes, in
  // storage aligned for it.
  std::vector<uint32_t> storage((kHeaderBytes + static_cast<size_t>(rects) * kRectBytes) / sizeof(uint32_t));
  auto* region = reinterpret_cast<RGNDATA*>(storage.data());
  RECT* out = reinterpret_cast<RECT*>(region->Buffer);
  // Starts inside out, so the first rectangle replaces all four sides.
  RECT bound{MaxCoordinate, MaxCoordinate, -MaxCoordinate, -MaxCoordinate};
  for (uint32_t i = 0; i < rects; ++i) {
    const uint8_t* p = block + kHeaderBytes + static_cast<size_t>(i) * kRectBytes;
    const RECT r{GetInt32(p), GetInt32(p + 4), GetInt32(p + 8), GetInt32(p + 12)};
    const auto sane = [](LONG v) { return v >= -MaxCoordinate && v <= MaxCoordinate; };
    if (!sane(r.left) || !sane(r.top) || !sane(r.right) || !sane(r.bottom))
      return Failed("rectangle " + Num(i) + " lies outside the coordinate range of a window");
    // Equal edges pass here; a region made only of such zero-area rectangles is caught by the
    // NULLREGION test below.
    if (r.left > r.right || r.top > r.bottom) return Failed("rectangle " + Num(i) + " is turned inside out");
    out[i] = r;
    bound.left = std::min(bound.left, r.left);
    bound.top = std::min(bound.top, r.top);
    bound.right = std::max(bound.right, r.right);
    bound.bottom = std::max(bound.bottom, r.bottom);
  }
  region->rdh.dwSize = kHeaderBytes;
  region->rdh.iType = RDH_RECTANGLES;
  region->rdh.nCount = rects;
  region->rdh.nRgnSize = rects * kRectBytes;
  region->rdh.rcBound = bound;

  TRegionMask m;
  m.FRegion.Reset(ExtCreateRegion(nullptr, static_cast<DWORD>(storage.size() * sizeof(uint32_t)), region));
  if (!m.FRegion) return Failed("the system refused the region");
  RECT box;
  if (GetRgnBox(m.FRegion.Get(), &box) == NULLREGION) return Failed("the region is empty");
  return m;
}

TRegionMask TRegionMask::LoadFromFile(const std::string& path) {
  if (!FileExists(path)) return Failed(path + ": the file does not exist");
  std::string bytes;
  // The limit includes the count itself, so a block of exactly MaxBytes still loads.
  if (!ReadFileBytes(path, kCountBytes + MaxBytes, bytes))
    return Failed(path + ": the file cannot be read or is larger than " + Num(kCountBytes + MaxBytes) + " bytes");
  TRegionMask m = FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (m.Empty()) m.FError = path + ": " + m.FError;
  return m;
}

// Only the middle point is tested: a 300 x 200 window needs (150, 100) inside the region.
bool TRegionMask::Covers(int width, int height) const {
  return !Empty() && width > 0 && height > 0 && PtInRegion(FRegion.Get(), width / 2, height / 2);
}

bool TRegionMask::ApplyTo(HWND window, int width, int height) const {
  const BOOL redraw = IsWindowVisible(window);
  if (Covers(width, height)) {
    // SetWindowRgn takes ownership of the region it accepts, so it gets a copy and FRegion stays
    // usable for the next call. CombineRgn needs an existing destination, hence the empty
    // rectangle.
    TGdiHandle<HRGN> copy(CreateRectRgn(0, 0, 0, 0));
    if (copy && CombineRgn(copy.Get(), FRegion.Get(), nullptr, RGN_COPY) != ERROR &&
        SetWindowRgn(window, copy.Get(), redraw)) {
      copy.Release();  // the window's now
      return true;
    }
  }
  // A null region removes any earlier shape.
  SetWindowRgn(window, nullptr, redraw);
  return false;
}

// A failed load also replaces the previous mask. Without a window only the fit is worked out,
// because Handle() would create one; the shape then waits for Apply.
bool TCoolForm::LoadMask(const std::string& path) {
  FMask = TRegionMask::LoadFromFile(path);
  FPath = path;
  if (FForm.HandleAllocated()) return Apply();
  return NoteFit(FMask.Covers(FForm.Width(), FForm.Height()));
}

bool TCoolForm::Apply() { return NoteFit(FMask.ApplyTo(FForm.Handle(), FForm.Width(), FForm.Height())); }

// FError is empty exactly when the last attempt fitted.
bool TCoolForm::NoteFit(bool fits) {
  if (fits)
    FError.clear();
  else if (FMask.Empty())
    FError = FPath.empty() ? "no mask was loaded" : FMask.Error();
  else
    FError = FPath + ": the region leaves the middle of the " + Num(static_cast<uint64_t>(FForm.Width())) + " x " +
             Num(static_cast<uint64_t>(FForm.Height())) + " window outside";
  return fits;
}
