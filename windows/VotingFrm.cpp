#include "windows/VotingFrm.h"

#include <windows.h>

#include <optional>

#include "chat/ChatMain.h"
#include "chat/VoteRecord.h"
#include "chat/Wire.h"
#include "chat/WireLists.h"

TfrmVoting::TfrmVoting(TfrmChat& main) : TfrmCombo(main) {
  SetCaption(Main.GetText("acc_voting"));
  btnOk.SetCaption(Main.GetText("btn_vote"));
  btnOk.OnClick = [this](TObject*) { btnOkClick(); };
  lblSB.SetCaption(Main.GetText("vt_wait"));
  lblSB.SetVisible(true);
  Main.VotingWindow = this;
}

void TfrmVoting::FormRetired() {
  if (Main.VotingWindow == this) Main.VotingWindow = nullptr;
}

TfrmVoting::~TfrmVoting() {
  DoDestroy();
}

bool TfrmVoting::ReadDescription(const std::string& description) {
  const wire::TVotingDescription read = wire::ReadVotingDescription(description, kMaxOptions);
  if (!read.Valid) return false;
  VotingId = read.Id;
  txtQ.SetText(read.Question);
  cmb.BeginUpdate();
  for (const std::string& option : read.Options) cmb.AddItem(option);
  cmb.EndUpdate();
  return true;
}

void TfrmVoting::EnableVoting() {
  btnOk.SetEnabled(true);
  cmb.SetEnabled(true);
  lblSB.SetCaption(Main.GetText("selectoption"));
  cmb.SetFocus();
}

void TfrmVoting::Tell(const char* key, unsigned icon, const std::string& detail) {
  const std::string text = detail.empty() ? Main.GetText(key) : Main.GetText(key) + "\r\n\r\n" + detail;
  Application->MessageBox(text, Main.GetText("vt_stopped"), MB_OK | icon);
}

void TfrmVoting::btnOkClick() {
  const int option = cmb.ItemIndex();
  if (option < 0 || VotingId < 0) return;
  if (Main.CliSocket.State() != TSocketState::wsConnected) {
    Tell("vt_conlost", MB_ICONERROR);
    Close();
    return;
  }
  if (!VotingValid) {
    Tell("vt_mism", MB_ICONERROR);
    Close();
    return;
  }
  const std::string server = Main.CliSocket.PeerAddr();
  const int32_t channel = Main.ChosenChannel;
  const std::optional<int32_t> recorded = Main.VoteRecord.Read(server, channel);
  if (recorded && *recorded == VotingId) {
    Tell("vt_already", MB_ICONERROR);
    Close();
    return;
  }
  // A record that cannot be written would let the next vote through: the window stays for another try.
  std::string failure;
  if (!Main.VoteRecord.Write(server, channel, VotingId, &failure)) {
    Tell("interror2", MB_ICONERROR, failure);
    return;
  }
  if (!recorded) {
    // First use here, or a store deleted or edited: this voting is taken as voted in.
    Tell("vt_first", MB_ICONWARNING);
    Close();
    return;
  }
  Main.SendFrames(wire::MakeFrame("vD" + wire::FormatNumber5(option) + wire::FormatNumber5(VotingId) + "00000"));
  Close();
}
