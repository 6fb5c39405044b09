// The system's open, save, font and colour dialogs: their test seam, the real dialogs driven as a user drives
// them, and the mapping between font descriptions and LOGFONTs.
#include <gtest/gtest.h>

#include <windows.h>
#include <colordlg.h>
#include <dlgs.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Text.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"

namespace {

using quillotest::TTempFolder;

// What a font looks like, comparable in one go.
struct TLook {
  std::string Name;
  int Size;
  TFontStyles Style;
  uint8_t Charset;
  TColor Color;
  bool operator==(const TLook& o) const {
    return std::tie(Name, Size, Style, Charset, Color) == std::tie(o.Name, o.Size, o.Style, o.Charset, o.Color);
  }
};

std::ostream& operator<<(std::ostream& os, const TLook& l) {
  return os << "{\"" << l.Name << "\", " << l.Size << " pt, style " << int(l.Style) << ", charset " << int(l.Charset)
            << ", colour 0x" << std::hex << l.Color << std::dec << "}";
}

TLook LookOf(const TFont& f) { return TLook{f.Name(), f.Size(), f.Style(), f.Charset(), f.Color()}; }

void SetLook(TFont& f, const TLook& l) {
  f.SetName(l.Name);
  f.SetSize(l.Size);
  f.SetStyle(l.Style);
  f.SetCharset(l.Charset);
  f.SetColor(l.Color);
}

// ---------------------------------------------------------------------------------------------------------
// Playing the user

// One dialog box the user acted on.
struct TSeen {
  HWND Window;
  HWND Owner;
  std::wstring Caption;
};

std::wstring TextOf(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, &text[0], static_cast<int>(text.size())));
  return text;
}

BOOL CALLBACK CollectActionableDialog(HWND h, LPARAM list) {
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, 16);
  if (std::wstring(cls) == L"#32770" && IsWindowVisible(h) && IsWindowEnabled(h))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
  return TRUE;
}

// The visible, enabled dialog boxes of this thread: those a user could act on now.
std::vector<HWND> ActionableDialogs() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), CollectActionableDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

void Click(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Closes a dialog box the test did not plan for, so that the call showing it comes back.
void Dismiss(HWND dialog) {
  Click(dialog, IDCANCEL);
  Click(dialog, IDNO);  // a Yes/No box has no Cancel
}

// Plays the user of the dialog boxes this thread shows, from a timer the dialogs' own message loops run:
// each step waits for a dialog box to act on (not the one the step before acted on) and acts. A step that
// finds none in time, and a dialog box beyond the steps, fail the test and are cancelled, so the call that
// showed them always comes back.
class TDialogUser {
public:
  using TStep = std::function<void(HWND dialog)>;

  explicit TDialogUser(std::vector<TStep> steps) : FSteps(std::move(steps)) {
    FTimer.OnTimer = [this](TObject*) { Tick(); };
    FTimer.SetInterval(30);
    FStepStart = GetTickCount();
  }
  const std::vector<TSeen>& Seen() const { return FSeen; }
  bool AllStepsDone() const { return FSeen.size() == FSteps.size(); }

private:
  static constexpr DWORD kStepTimeoutMs = 30000;

  void Tick() {
    if (FBusy) return;  // a step's nested message loop
    FBusy = true;
    for (HWND dialog : ActionableDialogs()) {
      if (dialog == FLast) continue;
      if (FSeen.size() == FSteps.size()) {
        ADD_FAILURE() << "an unexpected dialog box: \"" << WideToCp1251(TextOf(dialog)) << "\" "
                      << WideToCp1251(TextOf(GetDlgItem(dialog, 0xFFFF)));  // a message box's text
        Dismiss(dialog);
        FLast = dialog;
        break;
      }
      FSeen.push_back(TSeen{dialog, GetWindow(dialog, GW_OWNER), TextOf(dialog)});
      FLast = dialog;
      FSteps[FSeen.size() - 1](dialog);
      FStepStart = GetTickCount();
      break;
    }
    if (FSeen.size() < FSteps.size() && GetTickCount() - FStepStart > kStepTimeoutMs) {
      ADD_FAILURE() << "no dialog box for step " << FSeen.size() + 1 << " within " << kStepTimeoutMs << " ms";
      FSteps.resize(FSeen.size());  // from now on every dialog box is unexpected, and cancelled
    }
    FBusy = false;
  }

  std::vector<TStep> FSteps;
  std::vector<TSeen> FSeen;
  HWND FLast = nullptr;
  DWORD FStepStart = 0;  // ticks wrap; differences of them do not mislead
  bool FBusy = false;
  TTimer FTimer;
};

TDialogUser::TStep Press(int id) {
  return [id](HWND dialog) { Click(dialog, id); };
}

// The file dialogs' name box: a combo box (whose text is its edit's) in newer layouts, an edit in older ones.
HWND NameBox(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, cmb13)) return combo;
  return GetDlgItem(dialog, edt1);
}

// Types a name into a file dialog and presses OK.
TDialogUser::TStep TypeName(const std::wstring& name) {
  return [name](HWND dialog) {
    HWND box = NameBox(dialog);
    ASSERT_NE(box, nullptr) << "no name box in the file dialog";
    SetWindowTextW(box, name.c_str());
    Click(dialog, IDOK);
  };
}

// Chooses a file type by its position in the dialog's list, as picking it from the list does.
TDialogUser::TStep ChooseTypeThenName(int position, const std::wstring& name) {
  return [position, name](HWND dialog) {
    HWND types = GetDlgItem(dialog, cmb1);
    ASSERT_NE(types, nullptr) << "no file type list in the file dialog";
    SendMessageW(types, CB_SETCURSEL, position, 0);
    // What the list tells its dialog when the user picks an entry with the mouse.
    for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK})
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, notification), reinterpret_cast<LPARAM>(types));
    TypeName(name)(dialog);
  };
}

// Mixes a colour in the colour dialog's red, green and blue boxes.
TDialogUser::TStep Mix(TColor rgb, int button) {
  return [rgb, button](HWND dialog) {
    SetDlgItemInt(dialog, COLOR_RED, GetRValue(rgb), FALSE);
    SetDlgItemInt(dialog, COLOR_GREEN, GetGValue(rgb), FALSE);
    SetDlgItemInt(dialog, COLOR_BLUE, GetBValue(rgb), FALSE);
    Click(dialog, button);
  };
}

// ---------------------------------------------------------------------------------------------------------
// The test seam

// The hook sees the dialog with its preset; OK keeps the hook's answer, Cancel puts the preset back even
// when the hook changed it first.
template <class D, class V, class Get, class Set>
void ExpectHookAnswers(const V& preset, const V& answer, Get get, Set set) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    D dialog;
    set(dialog, preset);
    int calls = 0;
    dialog.ExecuteHook = [&](D& d) {
      ++calls;
      EXPECT_EQ(&d, &dialog);
      EXPECT_EQ(get(d), preset);
      set(d, answer);
      return ok;
    };
    EXPECT_EQ(dialog.Execute(), ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(get(dialog), ok ? answer : preset);
  }
}

TEST(DialogHooks, ExecuteAnswersAsTheHookDidAndKeepsItsChoiceOnlyOnOk) {
  TDialogUser nobody({});  // with a hook no system dialog may show
  using TChoice = std::pair<std::string, int>;
  const auto getFile = [](const auto& d) { return TChoice{d.FileName(), d.FilterIndex()}; };
  const auto setFile = [](auto& d, const TChoice& v) {
    d.SetFileName(v.first);
    d.SetFilterIndex(v.second);
  };
  const TChoice before{"C:\\skins\\old.skn", 1}, chosen{"D:\\Скины\\Новый.skn", 2};
  {
    SCOPED_TRACE("open");
    ExpectHookAnswers<TOpenDialog>(before, chosen, getFile, setFile);
  }
  {
    SCOPED_TRACE("save");
    ExpectHookAnswers<TSaveDialog>(before, chosen, getFile, setFile);
  }
  {
    SCOPED_TRACE("font");
    ExpectHookAnswers<TFontDialog>(
        TLook{"Arial", 10, 0, DEFAULT_FONT_CHARSET, clBlack},
        TLook{"Times New Roman", 14, fsBold | fsItalic, RUSSIAN_FONT_CHARSET, clMaroon},
        [](const TFontDialog& d) { return LookOf(d.Font()); }, [](TFontDialog& d, const TLook& v) { SetLook(d.Font(), v); });
  }
  {
    SCOPED_TRACE("colour");
    ExpectHookAnswers<TColorDialog>(
        clRed, clBtnFace, [](const TColorDialog& d) { return d.Color(); },
        [](TColorDialog& d, TColor v) { d.SetColor(v); });
  }
  EXPECT_TRUE(nobody.Seen().empty());
}

// ---------------------------------------------------------------------------------------------------------
// The real dialogs

// An active window to own the dialogs, and a folder of the test's own.
class RealDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    Owner.SetBorderStyle(TBorderStyle::bsNone);
    Owner.SetBounds(20, 20, 200, 100);
    Owner.Show();
    ActivateOwner();
  }

  // The owner as the active window again: Wine may leave none active for a moment after a dialog closes.
  void ActivateOwner() {
    SetForegroundWindow(Owner.Handle());
    Application->ProcessMessages();
    EXPECT_EQ(GetActiveWindow(), Owner.Handle());
  }

  std::wstring WideFile(const std::wstring& name) const { return Cp1251ToWide(Dir.Dir()) + name; }

  // The owner form and the title of the one dialog the user saw first.
  void ExpectFirstDialog(const TDialogUser& user, const std::wstring& title) {
    ASSERT_FALSE(user.Seen().empty());
    EXPECT_EQ(user.Seen()[0].Owner, Owner.Handle());
    if (!title.empty()) {
      EXPECT_EQ(user.Seen()[0].Caption, title);
    }
  }

  TForm Owner;
  TTempFolder Dir;
};

const std::wstring kSnowman = L"\u2603";  // a character 1251 lacks

void MakeFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot create " << WideToCp1251(path);
  CloseHandle(h);
}

TEST_F(RealDialogs, OpenHandsBackTheExistingFileTheUserNamed) {
  struct TCase {
    const char* Name;
    std::vector<TDialogUser::TStep> Steps;
    bool Chosen;
    std::wstring File;  // the file chosen, when chosen
    int FilterIndex;
  };
  Dir.Write("Скин.skn", "skin");
  const std::wstring odd = WideFile(kSnowman + L".skn");
  MakeFile(odd);
  const TCase cases[] = {
      {"a Cyrillic name, with the file type chosen", {ChooseTypeThenName(1, L"Скин.skn")}, true,
       WideFile(L"Скин.skn"), 2},
      {"a name 1251 lacks comes back in its short form",
       {ChooseTypeThenName(1, kSnowman + L".skn")}, true, odd, 2},
      {"a missing file is refused and the dialog stays", {TypeName(L"missing"), Press(IDOK), Press(IDCANCEL)}, false,
       L"", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOpenDialog dialog;
    dialog.SetFilter("Bitmaps (*.bmp)|*.bmp|Chat Skins (*.skn)|*.skn");
    dialog.SetDefaultExt("skn");
    dialog.SetTitle("Открыть скин");
    dialog.SetInitialDir(Dir.Path());
    dialog.SetFileName("before.skn");
    ActivateOwner();
    TDialogUser user(c.Steps);
    EXPECT_EQ(dialog.Execute(), c.Chosen);
    EXPECT_TRUE(user.AllStepsDone());
    ExpectFirstDialog(user, L"Открыть скин");
    if (c.Chosen) {
      // The 1251 name names exactly the chosen file.
      wchar_t full[MAX_PATH * 2];
      ASSERT_NE(GetLongPathNameW(Cp1251ToWide(dialog.FileName()).c_str(), full, MAX_PATH * 2), 0u)
          << dialog.FileName() << " does not exist";
      EXPECT_EQ(std::wstring(full), c.File);
      EXPECT_EQ(dialog.FilterIndex(), c.FilterIndex);
    } else {
      EXPECT_EQ(dialog.FileName(), "before.skn");
      EXPECT_EQ(dialog.FilterIndex(), 1);
    }
  }
}

TEST_F(RealDialogs, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
  struct TCase {
    const char* Name;
    bool OverwritePrompt;
    std::vector<TDialogUser::TStep> Steps;
    bool Chosen;
    std::string File;  // the name chosen, when chosen
    std::vector<std::string> Boxes;  // what our own message boxes said
  };
  Dir.Write("old.skn", "old");
  const TCase cases[] = {
      {"a new name", true, {TypeName(L"new")}, true, "new.skn", {}},
      {"an existing name, replaced", true, {TypeName(L"old"), Press(IDYES)}, true, "old.skn", {}},
      {"an existing name, not replaced", true, {TypeName(L"old"), Press(IDNO), Press(IDCANCEL)}, false, "", {}},
      {"an existing name without the prompt", false, {TypeName(L"old")}, true, "old.skn", {}},
      {"a name 1251 lacks is refused and asked for again", true, {TypeName(kSnowman), TypeName(L"new")}, true,
       "new.skn", {"\"" + WideToCp1251(kSnowman + L".skn") + "\""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSaveDialog dialog;
    dialog.SetFilter("Chat Skins (*.skn)|*.skn");
    dialog.SetDefaultExt("skn");
    dialog.SetTitle("Сохранить скин");
    dialog.SetInitialDir(Dir.Path());
    dialog.SetFileName("");
    dialog.SetOverwritePrompt(c.OverwritePrompt);
    std::vector<std::string> boxes;
    const auto previousBoxHook = Application->MessageBoxHook;
    Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(text);
      return IDOK;
    };
    ActivateOwner();
    TDialogUser user(c.Steps);
    const bool chosen = dialog.Execute();
    Application->MessageBoxHook = previousBoxHook;
    EXPECT_EQ(chosen, c.Chosen);
    EXPECT_TRUE(user.AllStepsDone());
    ExpectFirstDialog(user, L"Сохранить скин");
    EXPECT_EQ(dialog.FileName(), c.Chosen ? Dir.File(c.File) : "");
    ASSERT_EQ(boxes.size(), c.Boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_NE(boxes[i].find(c.Boxes[i]), std::string::npos) << boxes[i];
    // The replace question is the dialog's own, and asked before anything is replaced.
    if (c.Steps.size() > 1 && c.Boxes.empty()) {
      EXPECT_EQ(user.Seen()[1].Owner, user.Seen()[0].Window);
    }
    EXPECT_EQ(Dir.Read("old.skn"), "old");
    EXPECT_FALSE(Dir.Exists("new.skn"));
  }
}

TEST_F(RealDialogs, TheFontDialogOffersThePresetFontAndHandsBackTheUsersChange) {
  // The user ticks or clears "Underline" and confirms: the rest of the preset has to come back as it went in.
  const TLook presets[] = {
      {"Liberation Serif", 14, fsBold | fsItalic, RUSSIAN_FONT_CHARSET, clMaroon},
      {"DejaVu Sans", 9, fsUnderline | fsStrikeOut, ANSI_CHARSET, clNavy},
  };
  for (const TLook& preset : presets) {
    SCOPED_TRACE(preset.Name);
    TFontDialog dialog;
    SetLook(dialog.Font(), preset);
    ActivateOwner();
    TDialogUser user({[](HWND d) {
      SendMessageW(GetDlgItem(d, chx2), BM_CLICK, 0, 0);
      Click(d, IDOK);
    }});
    EXPECT_TRUE(dialog.Execute());
    EXPECT_TRUE(user.AllStepsDone());
    ExpectFirstDialog(user, L"");
    TLook expected = preset;
    expected.Style ^= fsUnderline;
    EXPECT_EQ(LookOf(dialog.Font()), expected);
  }
}

TEST_F(RealDialogs, TheColourDialogOffersThePresetAndHandsBackTheChosenColour) {
  struct TCase {
    const char* Name;
    TColor Preset;
    TDialogUser::TStep Step;
    bool Chosen;
    TColor Result;
  };
  const TCase cases[] = {
      {"a system colour as its RGB value", clBtnFace, Press(IDOK), true, GetSysColor(COLOR_BTNFACE)},
      {"a plain colour", 0x00C08040, Press(IDOK), true, 0x00C08040},
      {"a colour the user mixed", clRed, Mix(0x00563412, IDOK), true, 0x00563412},
      {"cancelled after mixing", clRed, Mix(0x00563412, IDCANCEL), false, clRed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TColorDialog dialog;
    dialog.SetColor(c.Preset);
    ActivateOwner();
    TDialogUser user({c.Step});
    EXPECT_EQ(dialog.Execute(), c.Chosen);
    EXPECT_TRUE(user.AllStepsDone());
    ExpectFirstDialog(user, L"");
    EXPECT_EQ(dialog.Color(), c.Result);
  }
}

TEST_F(RealDialogs, CustomColoursTheUserAddsStayWithTheDialog) {
  TColorDialog dialog;
  for (size_t i = 0; i < TColorDialog::CustomColorCount; ++i) dialog.SetCustomColor(i, 0x00010101 * i);
  dialog.SetCustomColor(15, clBtnFace);
  EXPECT_EQ(dialog.CustomColor(15), GetSysColor(COLOR_BTNFACE));
  EXPECT_THROW(dialog.SetCustomColor(TColorDialog::CustomColorCount, clRed), std::out_of_range);

  dialog.SetColor(0x00123456);
  TDialogUser user({[](HWND d) {
    Click(d, COLOR_ADD);
    Click(d, IDOK);
  }});
  EXPECT_TRUE(dialog.Execute());
  EXPECT_TRUE(user.AllStepsDone());
  EXPECT_EQ(dialog.CustomColor(0), 0x00123456u);
  for (size_t i = 1; i < 15; ++i) EXPECT_EQ(dialog.CustomColor(i), 0x00010101 * i) << i;
  EXPECT_EQ(dialog.CustomColor(15), GetSysColor(COLOR_BTNFACE));
}

// ---------------------------------------------------------------------------------------------------------
// LOGFONT mapping

TEST(LogFont, FontDescriptionsBecomeLogFonts) {
  struct TCase {
    TLook Font;
    int Ppi;
    LONG Height, Weight;
    BYTE Italic, Underline, StrikeOut;
    std::wstring Face;
  };
  const std::string longFace(40, 'F');
  const TCase cases[] = {
      {{"Arial", 8, 0, ANSI_CHARSET, clBlack}, 96, -11, FW_NORMAL, 0, 0, 0, L"Arial"},
      {{"Arial", 10, fsBold, RUSSIAN_FONT_CHARSET, clBlack}, 96, -13, FW_BOLD, 0, 0, 0, L"Arial"},
      {{"Шрифт", 12, fsItalic | fsUnderline, RUSSIAN_FONT_CHARSET, clBlack}, 120, -20, FW_NORMAL, 1, 1, 0, L"Шрифт"},
      {{"Courier", 9, fsStrikeOut | fsBold, DEFAULT_FONT_CHARSET, clBlack}, 72, -9, FW_BOLD, 0, 0, 1, L"Courier"},
      {{longFace, 8, 0, ANSI_CHARSET, clBlack}, 96, -11, FW_NORMAL, 0, 0, 0, std::wstring(LF_FACESIZE - 1, L'F')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Font) + " at " + std::to_string(c.Ppi));
    TFont font;
    SetLook(font, c.Font);
    const LOGFONTW lf = LogFontOf(font, c.Ppi);
    EXPECT_EQ(lf.lfHeight, c.Height);
    EXPECT_EQ(lf.lfWeight, c.Weight);
    EXPECT_EQ(lf.lfItalic, c.Italic);
    EXPECT_EQ(lf.lfUnderline, c.Underline);
    EXPECT_EQ(lf.lfStrikeOut, c.StrikeOut);
    EXPECT_EQ(lf.lfCharSet, c.Font.Charset);
    EXPECT_EQ(std::wstring(lf.lfFaceName), c.Face);
  }
}

TEST(LogFont, LogFontsBecomeFontDescriptionsKeepingTheColour) {
  struct TCase {
    const char* Name;
    LONG Height, Weight;
    BYTE Italic, Underline, StrikeOut, Charset;
    std::wstring Face;
    int Ppi;
    TLook Expected;  // from a font of 17 pt in clTeal
  };
  const std::wstring fullFace(LF_FACESIZE, L'G');  // no room for an ending NUL
  const TCase cases[] = {
      {"8 pt", -11, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, L"Arial", 96, {"Arial", 8, 0, ANSI_CHARSET, clTeal}},
      {"10 pt bold", -13, FW_BOLD, 0, 0, 0, RUSSIAN_FONT_CHARSET, L"Arial", 96,
       {"Arial", 10, fsBold, RUSSIAN_FONT_CHARSET, clTeal}},
      {"12 pt at 120 ppi", -20, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, L"Arial", 120, {"Arial", 12, 0, ANSI_CHARSET, clTeal}},
      {"a cell height", 16, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, L"Arial", 96, {"Arial", 12, 0, ANSI_CHARSET, clTeal}},
      {"any height keeps the size", 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, L"Arial", 96,
       {"Arial", 17, 0, ANSI_CHARSET, clTeal}},
      {"semi-bold is bold", -11, 600, 0, 0, 0, ANSI_CHARSET, L"Arial", 96, {"Arial", 8, fsBold, ANSI_CHARSET, clTeal}},
      {"just under semi-bold is not", -11, 599, 0, 0, 0, ANSI_CHARSET, L"Arial", 96,
       {"Arial", 8, 0, ANSI_CHARSET, clTeal}},
      {"every style", -11, FW_HEAVY, 0xFF, 1, 1, 238, L"Шрифт", 96,
       {"Шрифт", 8, fsBold | fsItalic | fsUnderline | fsStrikeOut, 238, clTeal}},
      {"a face filling the field", -11, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, fullFace, 96,
       {std::string(LF_FACESIZE, 'G'), 8, 0, ANSI_CHARSET, clTeal}},
      {"a face 1251 lacks", -11, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, kSnowman + L"Font", 96,
       {"?Font", 8, 0, ANSI_CHARSET, clTeal}},
      {"the tallest height", LONG_MIN, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, L"Arial", 96,
       {"Arial", 1610612736, 0, ANSI_CHARSET, clTeal}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LOGFONTW lf{};
    lf.lfHeight = c.Height;
    lf.lfWeight = c.Weight;
    lf.lfItalic = c.Italic;
    lf.lfUnderline = c.Underline;
    lf.lfStrikeOut = c.StrikeOut;
    lf.lfCharSet = c.Charset;
    std::copy(c.Face.begin(), c.Face.end(), lf.lfFaceName);
    TFont font;
    SetLook(font, TLook{"Before", 17, fsItalic, DEFAULT_FONT_CHARSET, clTeal});
    int changes = 0;
    font.OnChange = [&] { ++changes; };
    AssignLogFont(font, lf, c.Ppi);
    EXPECT_EQ(LookOf(font), c.Expected);
    EXPECT_EQ(changes, 1);
  }
}

TEST(LogFont, EverySizeSurvivesTheWayThereAndBack) {
  for (const int ppi : {72, 96, 120, 144, 600}) {
    for (int size = 1; size <= 200; ++size) {
      TFont font;
      font.SetSize(size);
      TFont back;
      AssignLogFont(back, LogFontOf(font, ppi), ppi);
      ASSERT_EQ(back.Size(), size) << "at " << ppi << " ppi";
    }
  }
}

}  // namespace
