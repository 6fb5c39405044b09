// A private talk with one person: the lines between the user and that person, and an input line whose
// drop-down list is the history of what was sent from here. The main window opens, feeds and frees it.
#pragma once

#include <cstdint>
#include <string>

#include "controls/TSGame.h"
#include "logview/VLURL.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TfrmChat;

// A combo box whose field is an edit box: the user types into it and picks earlier entries from its list.
class TEditCombo : public TComboBox {
public:
  explicit TEditCombo(TWinControl* parent = nullptr) : TComboBox(parent) {}
  // The field's text (kept by the window, so only meaningful once it exists).
  std::string Text();
  void SetText(const std::string& v);
  // Puts text first in the list: where it already stands elsewhere it swaps places with the first entry;
  // a new text drops the last entry while the list holds more than maxKept - 1, then goes first.
  void PutFirst(const std::string& text, int maxKept);
  // Whether the window (or its edit field) has the keyboard focus.
  bool HasFocusWithin();

protected:
  void CreateParams(TCreateParams& params) override;
};

class TfrmPrivate : public TForm {
public:
  explicit TfrmPrivate(TfrmChat& Main);
  ~TfrmPrivate() override;

protected:
  // Nobody finds the window through the main window once it is freed.
  void FormRetired() override;

public:
  // Where the window reads the look, the socket and the per-run state; the main window outlives it.
  TfrmChat& Main;

  TVellum vl{this};
  TGamePanel2 Panel1{this};
  TEditCombo cmb{&Panel1};
  // The partner's user id as the server gave it.
  int32_t PartnerId = -1;
  // Entries the history keeps at most.
  static constexpr int kHistoryLength = 21;
  // Opens the log's links; a test sees through its shell hook what would be opened.
  TLinkOpener Links;

  // The input line's font and colours from the main window's input box and users list; the frame from
  // the main window's input frame.
  void ApplyLook();
  // Enabled while the partner is present: a window whose input is disabled may be taken over by a new
  // person of the same name.
  bool InputEnabled() const { return cmb.Enabled(); }
  void SetInputEnabled(bool v) { cmb.SetEnabled(v); }

  void FormResize();
  void FormClose(TCloseAction& Action);
  void FormDestroy();
  void vlJump(int id);
  void cmbKeyPress(char& Key);

protected:
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
};
