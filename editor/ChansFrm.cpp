/*
 * Fills a list with the channel names from Channels.ini and, when confirmed, writes the caller's
 * skin path to the chosen channel's section of ChSetup.ini. A row's index is also its section
 * number, which ties the reading to the writing. The list is refilled when the dialog is shown,
 * and OKAY is enabled only by a click that leaves a row selected. The dialog ends with mrOk only
 * if the write raised no ini error.
 */
#include "editor/ChansFrm.h"

#include <windows.h>

#include <utility>

#include "platform/IniFiles.h"

namespace {

constexpr int kWidth = 331;
constexpr int kHeight = 325;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

std::string ChannelSection(int number) { return "Channel" + std::to_string(number); }

}  // namespace

TfrmChans::TfrmChans(std::string programFolder) : FFolder(std::move(programFolder)) {
  SetBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetCaption("Channel list");
  SetBounds(0, 0, kWidth, kHeight);
  SetKeyPreview(true);

  // The client size is read only now, because the border style and bounds set above decide it.
  const int buttonsTop = ClientHeight() - kMargin - kButtonHeight;
  lst.SetIntegralHeight(false);
  lst.SetBounds(kMargin, kMargin, ClientWidth() - 2 * kMargin, buttonsTop - 2 * kMargin);
  Button2.SetBounds(ClientWidth() - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  Button1.SetBounds(Button2.Left() - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  Button1.SetCaption("OKAY");
  Button1.SetDefault(true);
  Button2.SetCaption("Cancel");

  OnShow = [this](TObject*) { FormShow(); };
  lst.OnClick = [this](TObject*) { lstClick(); };
  Button1.OnClick = [this](TObject*) { Button1Click(); };
  Button2.OnClick = [this](TObject*) { Button2Click(); };
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) { FormKeyDown(key); };
}

TfrmChans::~TfrmChans() { DoDestroy(); }

void TfrmChans::FormShow() { FillChannelList(); }

void TfrmChans::FillChannelList() {
  lst.Clear();
  {
    const TIniFile ini(FFolder + "\\Channels.ini");
    for (int n = 0;; ++n) {
      const std::string name = ini.ReadString(ChannelSection(n), "Name", "");
      // The first missing or empty name ends the list, so sections must run without gaps from
      // Channel0: with 0, 1 and 3 present, only two rows appear.
      if (name.empty()) break;
      lst.AddItem(name);
    }
  }
  // A refilled list has no chosen row yet; this also keeps Enter from confirming.
  Button1.SetEnabled(false);
}

void TfrmChans::lstClick() { Button1.SetEnabled(lst.ItemIndex() >= 0); }

void TfrmChans::Button1Click() {
  // A ChSetup.ini the user may not write: the dialog stays, so the choice can be tried again or dropped.
  try {
    AssignSkinToChannel();
  } catch (const EIniFileException& e) {
    ReportException(e);
    return;
  }
  SetModalResult(mrOk);
}

void TfrmChans::Button2Click() { SetModalResult(mrCancel); }

void TfrmChans::AssignSkinToChannel() {
  const int row = lst.ItemIndex();
  if (row < 0) return;
  TIniFile ini(FFolder + "\\ChSetup.ini");
  // Row 2 writes the key Skin in section Channel2, the same section its name was read from.
  ini.WriteString(ChannelSection(row), "Skin", FileName);
}

void TfrmChans::FormKeyDown(uint16_t& Key) {
  if (Key == VK_ESCAPE) {
    // A zeroed key counts as handled, so the focused control does not act on it as well.
    Key = 0;
    Button2Click();
  } else if (Key == VK_RETURN && Button1.Enabled()) {
    Key = 0;
    Button1Click();
  }
}
