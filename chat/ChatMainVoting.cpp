// The voting commands: taking part in the channel's voting and starting a new one.
#include "chat/ChatMain.h"
#include "windows/EditFrm.h"
#include "windows/VotingFrm.h"

void TfrmChat::mitVotingClick() {
  if (VotingWindow) {
    VotingWindow->BringToFront();
    return;
  }
  if (CliSocket.State() != TSocketState::wsConnected) return;
  TfrmVoting* window = Application->CreateForm<TfrmVoting>(*this);
  SendPayload(std::string(wire::VotingGet));
  window->Show();
}

void TfrmChat::mitNewVotingClick() {
  if (NewVotingWindow) {
    NewVotingWindow->BringToFront();
    return;
  }
  if (CliSocket.State() != TSocketState::wsConnected) return;
  Application->CreateForm<TfrmEdit>(*this)->Show();
}
