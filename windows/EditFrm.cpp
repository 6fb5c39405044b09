#include "windows/EditFrm.h"

#include <algorithm>
#include <string>
#include <vector>

#include "chat/ChatMain.h"
#include "chat/Wire.h"

namespace {

constexpr int kClientWidth = 520;
constexpr int kClientHeight = 260;
constexpr int kMargin = THintBar::kMargin;

}  // namespace

void THintBar::SetTextRight(int v) {
  if (v == FTextRight) return;
  FTextRight = v;
  Invalidate();
}

void THintBar::Paint() {
  TCanvas& c = Canvas();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(Color());
  c.FillRect(ClientRect());
  if (Caption().empty()) return;
  c.Font() = Font();
  c.Brush().SetStyle(TBrushStyle::bsClear);
  const int right = FTextRight > 0 ? FTextRight - kMargin : ClientWidth() - kMargin;
  const TRect room{kMargin, 0, std::max(kMargin, right), ClientHeight()};
  c.TextRect(room, room.Left, (ClientHeight() - c.TextHeight(Caption())) / 2, Caption());
}

TfrmEdit::TfrmEdit(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsSizeable);
  SetPosition(TPosition::poScreenCenter);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  SetCaption(Main.GetText("editvotecaption"));

  Panel1.SetAlign(TAlign::alTop);
  Panel1.SetHeight(kMargin + btnOk.Height() + kMargin);
  Panel1.SetCaption(Main.GetText("editvotehint"));
  StatusBar1.SetAlign(TAlign::alBottom);
  txt.SetAlign(TAlign::alClient);
  btnOk.SetCaption("OK");
  Button2.SetCaption("Отмена");
  // One line, one option: long lines scroll rather than wrap.
  txt.SetWordWrap(false);

  btnOk.OnClick = [this](TObject*) { btnOkClick(); };
  Button2.OnClick = [this](TObject*) { Button2Click(); };
  // Enter makes new lines in the text; on the buttons it presses them. Esc cancels anywhere.
  SetDefaultButton(&btnOk);
  SetCancelButton(&Button2);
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
  // The buttons keep to the right end of the top bar, the hint stops before them; the memo fills what
  // the two bars leave by its alignment.
  const int top = (Panel1.ClientHeight() - btnOk.Height()) / 2;
  Button2.SetBounds(Panel1.ClientWidth() - kMargin - Button2.Width(), top, Button2.Width(), Button2.Height());
  btnOk.SetBounds(Button2.Left() - kMargin - btnOk.Width(), top, btnOk.Width(), btnOk.Height());
  Panel1.SetTextRight(btnOk.Left());
}

// Counts the question and blank lines too, so a question with three options shows as four.
void TfrmEdit::txtChange() {
  StatusBar1.SetSimpleText(Main.FormatText("edit_lines", {static_cast<int>(txt.Lines().size())}));
}

// No change event need have come yet, so the count is filled in when the window appears.
void TfrmEdit::FormShow() { txtChange(); }

void TfrmEdit::btnOkClick() {
  if (Main.CliSocket.State() == TSocketState::wsConnected) {
    // 8: where the lines start in the payload.
    std::string payload = "vn" + wire::FormatNumber5(8);
    // Each line gets its CR, the last one too, and blank lines go out as a bare CR. The command's
    // two letters and the five-character field take positions 1 to 7, hence the 8.
    for (const std::string& line : txt.Lines()) payload += line + '\r';
    Main.SendFrames(wire::MakeFrame(payload));
  }
  Close();
}

void TfrmEdit::Button2Click() { Close(); }

void TfrmEdit::FormClose(TCloseAction& Action) { Action = TCloseAction::caFree; }

void TfrmEdit::FormDeactivate() { BringToFrontLater(); }
