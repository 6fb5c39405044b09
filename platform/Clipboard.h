// The system clipboard for text. Text is kept in 1251 like every string of the program; it goes on the
// clipboard both as Unicode (so any program on any locale pastes the Cyrillic right) and as 1251 bytes
// marked with the Russian locale (for programs that only read 8-bit text).
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

class EClipboardError : public std::runtime_error {
public:
  explicit EClipboardError(const std::string& message) : std::runtime_error(message) {}
};

// Holds the clipboard open for its lifetime; the system allows one holder at a time.
class TClipboard {
public:
  // Another program may hold the clipboard for a moment: opening is retried briefly before it fails.
  explicit TClipboard(HWND owner = nullptr);
  ~TClipboard();
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;

  void Clear();
  // Adds the text in both forms (after Clear, or beside what is there).
  void SetText(std::string_view text1251);
  // The clipboard's text in 1251 (from the Unicode form when there is one); "" when there is none.
  std::string AsText() const;
};
