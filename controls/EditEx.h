// The chat's input box: a one-line edit box that keeps the line breaks of pasted text as " | ", which the
// chat turns back into line breaks when it shows the line.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Controls.h"

// Text as the input box pastes it: every line break (CR LF, LF CR, a lone CR, a lone LF) becomes " | ".
std::string JoinPastedLines(std::string_view text);

class TEditEx : public TEdit {
public:
  explicit TEditEx(TWinControl* parent = nullptr);

  // The selected text (SelStart and SelLength come from TEdit).
  std::string SelText();
  // Replaces the selection (or inserts at the caret) as one step the user can undo; what MaxLength
  // leaves no room for is cut off. The caret ends after the new text.
  void SetSelText(const std::string& v);

protected:
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  // Ctrl+V and Shift+Insert become the paste message here: the system edit box may paste those keys
  // without sending itself one, and then its own paste would cut the text at the first line break.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;

private:
  void PasteFromClipboard();
};
