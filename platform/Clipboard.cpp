/*
 * Opens the system clipboard in the constructor and closes it in the destructor, so the other
 * calls work within the object's lifetime. SetText converts the 1251 text and hands each form to
 * Put, which copies it into a global block for the system to own. AsText reads the Unicode form
 * and converts it back.
 */
#include "platform/Clipboard.h"

#include <cstring>

#include "platform/Text.h"

namespace {

constexpr LCID kRussian = MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT);

// Moves `size` bytes into a movable global block that the clipboard then owns.
void Put(UINT format, const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) throw EClipboardError("Out of memory putting text on the clipboard");
  void* p = GlobalLock(block);
  std::memcpy(p, data, size);
  GlobalUnlock(block);
  // Ownership passes only when SetClipboardData succeeds; after a failure the block is still ours
  // to free.
  if (!SetClipboardData(format, block)) {
    GlobalFree(block);
    throw EClipboardError("Cannot put data on the clipboard");
  }
}

}  // namespace

TClipboard::TClipboard(HWND owner) {
  for (int attempt = 0; !OpenClipboard(owner); ++attempt) {
    // Ten sleeps of 10 ms come before the eleventh failed attempt throws, so a busy clipboard
    // costs at least about 100 ms.
    if (attempt == 10) throw EClipboardError("Cannot open clipboard");
    Sleep(10);
  }
}

TClipboard::~TClipboard() { CloseClipboard(); }

void TClipboard::Clear() {
  if (!EmptyClipboard()) throw EClipboardError("Cannot empty the clipboard");
}

void TClipboard::SetText(std::string_view text1251) {
  const std::wstring wide = Cp1251ToWide(text1251);
  Put(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  const std::string bytes(text1251);
  Put(CF_TEXT, bytes.c_str(), bytes.size() + 1);
  Put(CF_LOCALE, &kRussian, sizeof(kRussian));
}

std::string TClipboard::AsText() const {
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    const auto* p = static_cast<const wchar_t*>(GlobalLock(h));
    if (!p) return {};
    // The block may be larger than the text and need not be terminated: never read past it.
    const size_t cap = GlobalSize(h) / sizeof(wchar_t);
    size_t n = 0;
    while (n < cap && p[n]) ++n;
    std::string s = WideToCp1251(std::wstring_view(p, n));
    GlobalUnlock(h);
    return s;
  }
  return {};
}
