// The pop-up list of the lines the user sent lately: a borderless drop-down under the input box that puts
// a chosen line back into it. One lives for the whole run; closing only hides it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TfrmChat;

class TfrmPopList : public TForm {
public:
  explicit TfrmPopList(TfrmChat& Main);
  ~TfrmPopList() override;

  TfrmChat& Main;
  TListBox lst{this};

  // The newest line first; one already first changes nothing, one further down swaps with the first.
  void AddToHistory(const std::string& text);
  // Sizes and places the list under the main window's input panel (above it near the screen's bottom)
  // and selects the first entry; the caller shows the window.
  void PopUp();
  // Puts the selected entry into the main window's input box and hides.
  void TakeSelected();

  static constexpr int kMaxEntries = 21;
  static constexpr int kRowsShown = 10;
  static constexpr int kRowHeight = 19;

private:
  void FormKeyDown(uint16_t& Key);
  void lstMouseMove(int x, int y);
  void lstMouseDown(TMouseButton button, int x, int y);
  // The row under the pointer when the button went down was already the selected one.
  bool FClickOnSelected = false;
};
