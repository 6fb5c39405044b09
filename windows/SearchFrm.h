// The search window: finds a text in the main window's log, wrapping once to the top.
#pragma once

#include "windows/TextBoxFrm.h"

class TfrmSearch : public TfrmTextBox {
public:
  // Registers itself as the main window's search window until it is destroyed.
  explicit TfrmSearch(TfrmChat& Main);
  ~TfrmSearch() override;

protected:
  // Nobody finds the window through the main window once it is freed.
  void FormRetired() override;

public:
  // Finds the next occurrence after the selection; without one, wraps once to the top; reports a text
  // found nowhere.
  void btnOkClick();
};
