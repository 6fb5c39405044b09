#include "controls/EditEx.h"

#include <algorithm>

#include "platform/Clipboard.h"
#include "platform/Text.h"

std::string JoinPastedLines(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    // CR LF and LF CR are one break each; a second CR or LF of the same kind starts the next one.
    const char other = c == '\r' ? '\n' : '\r';
    if (i + 1 < text.size() && text[i + 1] == other) ++i;
    line += " | ";
  }
  return line;
}

TEditEx::TEditEx(TWinControl* parent) : TEdit(parent) {}

std::string TEditEx::SelText() {
  if (!HandleAllocated()) return {};
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // One 1251 byte is one UTF-16 unit, so the window's positions index the 1251 text too.
  const std::string text = Text();
  if (start >= text.size() || end <= start) return {};
  return text.substr(start, std::min<size_t>(end, text.size()) - start);
}

void TEditEx::SetSelText(const std::string& v) {
  // The system edit cuts the replacement to its text limit itself, and keeps it for one undo step.
  SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Cp1251ToWide(v).c_str()));
}

void TEditEx::PasteFromClipboard() {
  std::string text;
  {
    // Closed again before the edit changes: OnChange handlers may want the clipboard themselves.
    TClipboard clipboard(Handle());
    text = clipboard.AsText();
  }
  if (text.empty()) return;
  SetSelText(JoinPastedLines(text));
}

void TEditEx::KeyDown(uint16_t& key, TShiftState shift) {
  TAliveGuard alive(this);  // OnKeyDown comes first, may take the key, and may free the box
  TEdit::KeyDown(key, shift);
  if (!alive.Alive()) return;
  if (key == VK_INSERT && (shift & (ssShift | ssCtrl | ssAlt)) == ssShift) {
    key = 0;
    SendMessageW(Handle(), WM_PASTE, 0, 0);
  }
}

void TEditEx::KeyPress(char& key) {
  TAliveGuard alive(this);
  TEdit::KeyPress(key);
  if (!alive.Alive()) return;
  constexpr char kCtrlV = 0x16;
  if (key == kCtrlV) {
    key = 0;
    SendMessageW(Handle(), WM_PASTE, 0, 0);
  }
}

LRESULT TEditEx::WndProc(UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PASTE) {
    // A read-only box ignores pasting, as the system's own paste would.
    if (!ReadOnly()) PasteFromClipboard();
    return 0;
  }
  return TEdit::WndProc(msg, w, l);
}
