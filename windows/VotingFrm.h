// The voting window: the question of the channel's current voting, its options in the list, and the
// vote button, which casts the vote once per voting from this computer (the vote record decides).
#pragma once

#include <cstdint>
#include <string>

#include "windows/ComboFrm.h"

class TfrmVoting : public TfrmCombo {
public:
  // Registers itself as the main window's voting window until it is destroyed. Waits for the server's
  // description with the list and the vote button disabled.
  explicit TfrmVoting(TfrmChat& Main);
  ~TfrmVoting() override;

protected:
  // Nobody finds the window through the main window once it is freed.
  void FormRetired() override;

public:
  // The voting shown; -1 until the server has described it.
  int32_t VotingId = -1;
  // Voting is refused while it is false.
  bool VotingValid = true;

  // Most options the list shows; a longer description shows its first ones.
  static constexpr size_t kMaxOptions = 1000;

  // Takes the server's description: CR-ended lines with the voting's id (decimal, as it travels back in
  // a five-digit field), the question, then one option each; text after the last CR is ignored. The
  // options are appended to the list, the first kMaxOptions of them. False, with nothing changed, when
  // the first line is no such id.
  bool ReadDescription(const std::string& description);
  // Once described: the list and the vote button enabled, the status line asks for a choice, the list
  // has the focus.
  void EnableVoting();
  // Casts the vote for the selected option when the vote record allows it.
  void btnOkClick();

private:
  // A message box titled "vt_stopped" with the text of key.
  // A box titled "vt_stopped" with the text of key and, below it, what went wrong.
  void Tell(const char* key, unsigned icon, const std::string& detail = std::string());
};
