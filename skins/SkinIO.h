// Skin files on disk. File names are 1251 text, as everywhere in the program.
#pragma once

#include <string>

#include "skins/SkinFile.h"

// Larger files are refused after their header was checked: no skin comes near this.
constexpr uint64_t kMaxSkinFileBytes = 64u * 1024 * 1024;

// Reads a whole skin file into `skin`. Throws ESkinError: sekFile when the file cannot be opened or
// read, the codec's kinds otherwise; `skin` then keeps what was read before the failing field.
void ReadSkinFile(const std::string& fileName, TSkinFile& skin);

// Writes the skin to a temporary file beside the target and puts it in place only once it is
// complete, so a failed save leaves the old file as it was. Throws ESkinError.
void WriteSkinFile(const std::string& fileName, const TSkinFile& skin);
