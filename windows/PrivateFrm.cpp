#include "windows/PrivateFrm.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/Text.h"

namespace {

constexpr int kDesignWidth = 320, kDesignHeight = 244;
constexpr int kMinWidth = 200, kMinHeight = 100;
// New windows step down and right from the main window's corner, so that several stay apart.
constexpr int kCascadeStep = 24, kCascadeCount = 8;

constexpr int kStyleLink = 4;
constexpr int kStyleICQ = 5;
// "ICQ:" or "UIN:" before the number of an ICQ link.
constexpr size_t kICQPrefixLength = 4;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TEditCombo

void TEditCombo::CreateParams(TCreateParams& params) {
  TComboBox::CreateParams(params);
  // The drop-down list style with an edit field instead of a static one.
  params.Style = (params.Style & ~static_cast<DWORD>(CBS_DROPDOWNLIST)) | CBS_DROPDOWN | CBS_AUTOHSCROLL;
}

std::string TEditCombo::Text() {
  const HWND h = Handle();
  const int length = GetWindowTextLengthW(h);
  if (length <= 0) return std::string();
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(h, buffer.data(), length + 1);
  buffer.resize(static_cast<size_t>(std::max(got, 0)));
  return WideToCp1251(buffer);
}

void TEditCombo::SetText(const std::string& v) { SetWindowTextW(Handle(), Cp1251ToWide(v).c_str()); }

void TEditCombo::PutFirst(const std::string& text, int maxKept) {
  std::vector<std::string> entries;
  for (int i = 0; i < Count(); ++i) entries.push_back(Item(i));
  const auto found = std::find(entries.begin(), entries.end(), text);
  if (found != entries.end()) {
    if (found == entries.begin()) return;
    std::iter_swap(entries.begin(), found);
  } else {
    if (static_cast<int>(entries.size()) > maxKept - 1) entries.pop_back();
    entries.insert(entries.begin(), text);
  }
  // Emptying the list empties the field too: what the user typed stays.
  const std::string typed = Text();
  BeginUpdate();
  Clear();
  for (const std::string& e : entries) AddItem(e);
  EndUpdate();
  SetText(typed);
}

bool TEditCombo::HasFocusWithin() {
  if (!HandleAllocated()) return false;
  const HWND focus = GetFocus();
  return focus && (focus == FHandle || IsChild(FHandle, focus));
}

// ---------------------------------------------------------------------------------------------------------
// TfrmPrivate

TfrmPrivate::TfrmPrivate(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsSizeable);
  SetKeyPreview(true);
  const int step = static_cast<int>(Main.PrivateWindows.size() % kCascadeCount) + 1;
  SetBounds(Main.Left() + step * kCascadeStep, Main.Top() + step * kCascadeStep, kDesignWidth, kDesignHeight);

  // The panel goes first: the log takes what the bottom-aligned panel leaves.
  Panel1.SetAlign(TAlign::alBottom);
  Panel1.SetColor(clBlack);
  vl.SetAlign(TAlign::alClient);
  vl.SetBorderStyle(TBorderStyle::bsSingle);
  vl.SetOptions(vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloAutoCopyImage | vloFormatInvalidate);
  vl.LeftMargin = Main.vl.LeftMargin;
  vl.RightMargin = Main.vl.RightMargin;
  vl.Delimiters = Main.vl.Delimiters;
  vl.SetStyle(&Main.dm.VLStyle1);
  vl.SetBackgroundBitmap(Main.vl.BackgroundBitmap());
  vl.SetBackgroundStyle(Main.vl.BackgroundStyle());
  vl.OnJump = [this](TObject*, int id) { vlJump(id); };
  // A screen reader calls the talk's log and its rules as the main window's.
  vl.SetAccessibleName(Main.vl.AccessibleName());
  vl.SetSeparatorName(Main.vl.SeparatorName());

  cmb.SetDropDownCount(kHistoryLength);
  Links.SetProgramDir(Main.ProgramDir());
  Links.SetQuestion(Main.LinkOpener.Question());

  OnResize = [this](TObject*) { FormResize(); };
  OnClose = [this](TObject*, TCloseAction& action) { FormClose(action); };
  // The field of the combo box is a system edit inside it: its keys reach us through the key preview.
  OnKeyPress = [this](TObject*, char& key) {
    if (cmb.HasFocusWithin()) cmbKeyPress(key);
  };
  HandleNeeded();
  FormResize();
}

void TfrmPrivate::FormRetired() { FormDestroy(); }

TfrmPrivate::~TfrmPrivate() {
  FormDestroy();
  DoDestroy();
}

void TfrmPrivate::ApplyLook() {
  cmb.Font() = Main.txt.Font();
  cmb.Font().SetColor(Main.lst.ChosenFont().Color());
  cmb.SetColor(Main.txt.Color());
  Panel1.AssignBorders(Main.panText);
  Panel1.SetBitmapTile(Main.panText.BitmapTile());
  Panel1.SetColor(Main.panText.Color());
  Panel1.Redraw();
  FormResize();
}

void TfrmPrivate::FormResize() {
  // The panel is as tall as its frame around the input line.
  const int height = Panel1.FrameTop() + cmb.Height() + Panel1.FrameBottom();
  if (Panel1.Height() != height) Panel1.SetHeight(height);
  cmb.SetBounds(Panel1.FrameLeft(), Panel1.FrameTop(),
                std::max(Panel1.ClientWidth() - Panel1.FrameLeft() - Panel1.FrameRight(), 0), cmb.Height());
}

void TfrmPrivate::FormClose(TCloseAction& Action) { Action = TCloseAction::caFree; }

void TfrmPrivate::FormDestroy() {
  auto& windows = Main.PrivateWindows;
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void TfrmPrivate::vlJump(int id) {
  const int item = vl.ItemOfJump(id);
  if (item < 0) return;
  const std::string text(vl.Items().ItemText(item));
  switch (vl.Items().GetItemStyle(item)) {
    case kStyleLink: Links.OpenURL(text); break;
    case kStyleICQ:
      if (text.size() > kICQPrefixLength) Links.OpenICQUser(text.substr(kICQPrefixLength));
      break;
  }
}

void TfrmPrivate::cmbKeyPress(char& Key) {
  if (Key != '\r') return;
  Key = 0;  // a single-line edit beeps at Enter
  const std::string text = cmb.Text();
  // Before the server has named the user there is no sender id to put in the line.
  if (text.empty() || Main.MyId == -1 || Main.CliSocket.State() != TSocketState::wsConnected) return;
  cmb.PutFirst(text, kHistoryLength);
  // To the partner, and the echo that files the line under the partner in the own log: one write.
  Main.SendFrames(
      wire::MakeFrame(wire::BuildPrivateLine(Main.PortraitIndex, Main.ColorIndex, Main.MyId, PartnerId,
                                             Main.Nickname, text)) +
      wire::MakeFrame(wire::BuildPrivateEcho(Main.PortraitIndex, Main.ColorIndex, Main.MyId, PartnerId,
                                             Main.Nickname, text)));
  cmb.SetText("");
}

LRESULT TfrmPrivate::WndProc(UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_GETMINMAXINFO) {
    auto* info = reinterpret_cast<MINMAXINFO*>(l);
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, kMinWidth);
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, kMinHeight);
    return 0;
  }
  return TForm::WndProc(msg, w, l);
}
