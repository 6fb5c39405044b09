// Shaped windows: a region mask (.msk file) gives a borderless form its outline.
//
// A mask file is a 32-bit little-endian byte count followed by that many bytes of a Windows region-data
// block (RGNDATAHEADER, then its rectangles). The files come from outside the program: whatever is damaged,
// absurd, or would hide the window leaves the window rectangular, with the reason kept for a log.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Controls.h"
#include "platform/Graphics.h"

// A window outline read from a mask file: an owned region, or none together with the reason.
class TRegionMask {
public:
  // Largest region block accepted: a window outline needs a few kilobytes.
  static constexpr uint32_t MaxBytes = 1u << 20;
  // Rectangles lie within +-MaxCoordinate of the window's top-left corner.
  static constexpr int32_t MaxCoordinate = 0x7FFF;

  TRegionMask() = default;
  TRegionMask(TRegionMask&&) noexcept = default;
  TRegionMask& operator=(TRegionMask&&) noexcept = default;

  static TRegionMask LoadFromFile(const std::string& path);
  // The same from the file's bytes (count included).
  static TRegionMask FromBytes(const uint8_t* data, size_t size);

  bool Empty() const { return !FRegion; }
  // Stays owned by the mask.
  HRGN Handle() const { return FRegion.Get(); }
  // Why there is no region; empty when there is one.
  const std::string& Error() const { return FError; }

  // Whether a window of width x height keeps its centre inside the region: a mask drawn for another
  // window, or one that would cut the window away, does not.
  bool Covers(int width, int height) const;
  // Shapes the window with a copy of the region (the system owns what SetWindowRgn is given) when the
  // region covers it; otherwise the window becomes rectangular. True when it took the shape.
  bool ApplyTo(HWND window, int width, int height) const;

private:
  static TRegionMask Failed(std::string why);

  TGdiHandle<HRGN> FRegion;
  std::string FError;
};

// The mask holder of a shaped form.
class TCoolForm {
public:
  explicit TCoolForm(TWinControl& form) : FForm(form) {}
  TCoolForm(const TCoolForm&) = delete;
  TCoolForm& operator=(const TCoolForm&) = delete;

  // Loads a mask file. A form whose window exists takes the shape now, any other when its window is
  // created (its CreateWndDone calls Apply). False when the mask does not fit the form at its present
  // size; Error() then says why.
  bool LoadMask(const std::string& path);
  // Shapes the form's window (created if needed) at its present size, or makes it rectangular when the
  // mask does not fit. True when it took the shape.
  bool Apply();
  const TRegionMask& Mask() const { return FMask; }
  const std::string& Error() const { return FError; }

private:
  // Keeps why the mask does not fit (or forgets an old reason); returns fits.
  bool NoteFit(bool fits);

  TWinControl& FForm;
  std::string FPath;
  TRegionMask FMask;
  std::string FError;
};
