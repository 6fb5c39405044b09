#include "windows/EditFrm.h"

#include <string>
#include <vector>

#include "chat/ChatMain.h"
#include "chat/Wire.h"

namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 260;
constexpr int kMargin = 6;
constexpr int kHintHeight = 28;

}  // namespace

TfrmEdit::TfrmEdit(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsSizeable);
  SetPosition(TPosition::poScreenCenter);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  SetCaption(Main.GetText("editvotecaption"));

  Panel1.SetAlign(TAlign::alTop);
  Panel1.SetHeight(kHintHeight);
  Panel1.SetCaption(Main.GetText("editvotehint"));
  StatusBar1.SetAlign(TAlign::alBottom);
  btnOk.SetCaption("OK");
  Button2.SetCaption("Отмена");
  // One line, one option: long lines scroll rather than wrap.
  txt.SetWordWrap(false);

  btnOk.OnClick = [this](TObject*) { btnOkClick(); };
  Button2.OnClick = [this](TObject*) { Button2Click(); };
  txt.OnChange = [this](TObject*) { txtChange(); };
  OnShow = [this](TObject*) { FormShow(); };
  OnResize = [this](TObject*) { FormResize(); };
  OnClose = [this](TObject*, TCloseAction& action) { FormClose(action); };
  OnDeactivate = [this](TObject*) { FormDeactivate(); };
  FormResize();
  Main.NewVotingWindow = this;
}

void TfrmEdit::FormRetired() {
  if (Main.NewVotingWindow == this) Main.NewVotingWindow = nullptr;
}

TfrmEdit::~TfrmEdit() {
  DoDestroy();
}

void TfrmEdit::FormResize() {
  // The buttons keep to the bottom right corner above the status bar; the memo takes the rest.
  const int buttonsTop = StatusBar1.Top() - kMargin - btnOk.Height();
  Button2.SetBounds(ClientWidth() - kMargin - Button2.Width(), buttonsTop, Button2.Width(), Button2.Height());
  btnOk.SetBounds(Button2.Left() - kMargin - btnOk.Width(), buttonsTop, btnOk.Width(), btnOk.Height());
  const int memoTop = Panel1.Top() + Panel1.Height();
  txt.SetBounds(0, memoTop, ClientWidth(), buttonsTop - kMargin - memoTop);
}

void TfrmEdit::txtChange() {
  StatusBar1.SetSimpleText(Main.FormatText("edit_lines", {static_cast<int>(txt.Lines().size())}));
}

void TfrmEdit::FormShow() { txtChange(); }

void TfrmEdit::btnOkClick() {
  if (Main.CliSocket.State() == TSocketState::wsConnected) {
    // 8: where the lines start in the payload.
    std::string payload = "vn" + wire::FormatNumber5(8);
    for (const std::string& line : txt.Lines()) payload += line + '\r';
    Main.SendFrames(wire::MakeFrame(payload));
  }
  Close();
}

void TfrmEdit::Button2Click() { Close(); }

void TfrmEdit::FormClose(TCloseAction& Action) { Action = TCloseAction::caFree; }

void TfrmEdit::FormDeactivate() { BringToFrontLater(); }
