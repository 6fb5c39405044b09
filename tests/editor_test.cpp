// The skin editor: every skin shipped with the chat survives a round trip, a skin built from scratch is
// the one the chat loads for its channel, and the editor's rules and messages hold.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "editor/MainFrm.h"
#include "platform/Files.h"
#include "platform/PixelArt.h"
#include "skins/SkinGraphics.h"
#include "skins/SkinIO.h"
#include "skins/SkinMedia.h"
#include "tests/AccessibleClient.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/TestApplication.h"
#include "tests/WaveImages.h"
#include "tests/WindowCapture.h"

namespace {

using quillotest::SameBitmap;

const std::string kSkins = QUILLO_SKINS_DIR;

// The bytes of a BMP file with a w x h picture of one colour (0xRRGGBB) and a mark in its corner.
std::string BitmapFile(int w, int h, uint32_t rgb) {
  const TBitmap b = PaintPixels(w, h, [&](int x, int y) { return x == 0 && y == 0 ? 0x102030u : rgb; });
  const std::vector<uint8_t> bytes = b.SaveToBytes();
  return std::string(bytes.begin(), bytes.end());
}

std::string IconFile(uint32_t argb) {
  std::vector<uint32_t> pixels(16 * 16, argb);
  pixels[0] = 0;  // a transparent corner
  const std::vector<uint8_t> bytes = EncodeIconImage(pixels.data(), 16, 16);
  return std::string(bytes.begin(), bytes.end());
}

// A plain PCM WAV of n silent 8-bit samples.
std::string WaveFile(uint32_t n) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(36 + n) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8) +
         "data" + u32(n) + std::string(n, '\x80');
}

struct TBox {
  std::string Text, Caption;
  unsigned Flags;
};

// The editor with its dialogs answered as a user would: each file dialog takes the next name of Files
// (none left: the user cancels), font and colour dialogs take Font and Color.
struct EditorTest : ::testing::Test {
  quillotest::TTempFolder dir;
  std::unique_ptr<TfrmMain> frm;
  std::deque<std::string> files;
  std::vector<std::string> filters;  // of the file dialogs shown, in turn
  std::vector<TBox> boxes;
  std::deque<int> answers;  // for questions; none left: IDOK
  decltype(Application->MessageBoxHook) oldHook;
  TFont font;
  TColor color = 0x00123456;

  void SetUp() override {
    oldHook = Application->MessageBoxHook;
    Application->MessageBoxHook = [this](const std::string& text, const std::string& caption, unsigned flags) {
      boxes.push_back({text, caption, flags});
      if (answers.empty()) return IDOK;
      const int a = answers.front();
      answers.pop_front();
      return a;
    };
    frm = std::make_unique<TfrmMain>(dir.Path());
    auto nextFile = [this](auto& dialog) {
      filters.push_back(dialog.Filter());
      if (files.empty()) return false;
      dialog.SetFileName(files.front());
      files.pop_front();
      return true;
    };
    frm->OpenDialog1.ExecuteHook = nextFile;
    frm->SaveDialog1.ExecuteHook = nextFile;
    frm->FontDialog1.ExecuteHook = [this](TFontDialog& d) {
      d.Font() = font;
      return true;
    };
    frm->ColorDialog1.ExecuteHook = [this](TColorDialog& d) {
      d.SetColor(color);
      return true;
    };
    frm->HandleNeeded();
  }
  void TearDown() override {
    frm.reset();
    Application->MessageBoxHook = oldHook;
  }

  // Writes a file into the test's folder and queues it as the next dialog answer.
  std::string Offer(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    files.push_back(dir.File(name));
    return dir.File(name);
  }
  std::string OfferBitmap(const std::string& name, int w, int h, uint32_t rgb) {
    return Offer(name, BitmapFile(w, h, rgb));
  }
  // Every piece, button and picture a complete skin needs, chosen through the dialogs, the tray left
  // with its two entries.
  void FillAllButTray() {
    uint32_t rgb = 0x204060;
    for (TButton* b : {&frm->btnLT1, &frm->btnT1, &frm->btnRT1, &frm->btnVR, &frm->btnL1, &frm->btnR1, &frm->btnLB1,
                       &frm->btnB1, &frm->btnRB1, &frm->btnHT, &frm->btnLT2, &frm->btnT2, &frm->btnRT2, &frm->btnL2,
                       &frm->bmpTile, &frm->btnR2, &frm->btnLB2, &frm->btnB2, &frm->btnRB2}) {
      OfferBitmap("piece.bmp", 6, 6, rgb += 0x010203);
      b->OnClick(b);
    }
    for (TButton* b : {&frm->btnbtnL, &frm->btnbtnTile, &frm->btnlstL, &frm->btnlstTile, &frm->btnlstLSel,
                       &frm->btnlstTileSel}) {
      OfferBitmap("row.bmp", 8, 20, rgb += 0x030201);
      b->OnClick(b);
    }
    OfferBitmap("noface.bmp", 40, 40, 0x808000);
    frm->btnNoFace.OnClick(&frm->btnNoFace);
    for (TButton* b : {&frm->btnMenu, &frm->btnMenuHot, &frm->btncmb, &frm->btncmbhot}) {
      OfferBitmap("menu.bmp", 24, 18, rgb += 0x102030);
      b->OnClick(b);
    }
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const TBox& b : boxes) t.push_back(b.Caption + ": " + b.Text);
    return t;
  }
};

bool SamePicture(const TSkinBitmap& a, const TSkinBitmap& b) {
  if (a.Empty() || b.Empty()) return a.Empty() == b.Empty();
  return SameBitmap(ToBitmap(a), ToBitmap(b));
}

// Every picture, font, colour, sound and icon of two skins, field by field; the first difference named.
std::string FirstDifference(const TSkinFile& a, const TSkinFile& b) {
  const std::pair<const char*, std::pair<const TSkinBitmap*, const TSkinBitmap*>> pictures[] = {
      {"border 1 left", {&a.Border1.Left, &b.Border1.Left}},
      {"border 1 left-top", {&a.Border1.LeftTop, &b.Border1.LeftTop}},
      {"border 1 top", {&a.Border1.Top, &b.Border1.Top}},
      {"border 1 right-top", {&a.Border1.RightTop, &b.Border1.RightTop}},
      {"border 1 right", {&a.Border1.Right, &b.Border1.Right}},
      {"border 1 right-bottom", {&a.Border1.RightBottom, &b.Border1.RightBottom}},
      {"border 1 bottom", {&a.Border1.Bottom, &b.Border1.Bottom}},
      {"border 1 left-bottom", {&a.Border1.LeftBottom, &b.Border1.LeftBottom}},
      {"border 2 left", {&a.Border2.Left, &b.Border2.Left}},
      {"border 2 left-top", {&a.Border2.LeftTop, &b.Border2.LeftTop}},
      {"border 2 top", {&a.Border2.Top, &b.Border2.Top}},
      {"border 2 right-top", {&a.Border2.RightTop, &b.Border2.RightTop}},
      {"border 2 right", {&a.Border2.Right, &b.Border2.Right}},
      {"border 2 right-bottom", {&a.Border2.RightBottom, &b.Border2.RightBottom}},
      {"border 2 bottom", {&a.Border2.Bottom, &b.Border2.Bottom}},
      {"border 2 left-bottom", {&a.Border2.LeftBottom, &b.Border2.LeftBottom}},
      {"border 2 tile", {&a.Border2Tile, &b.Border2Tile}},
      {"upper junction", {&a.UpperJunction, &b.UpperJunction}},
      {"lower junction", {&a.LowerJunction, &b.LowerJunction}},
      {"button end", {&a.ButtonEnd, &b.ButtonEnd}},
      {"button tile", {&a.ButtonTile, &b.ButtonTile}},
      {"row end", {&a.RowEnd, &b.RowEnd}},
      {"row tile", {&a.RowTile, &b.RowTile}},
      {"selected row end", {&a.RowSelectedEnd, &b.RowSelectedEnd}},
      {"selected row tile", {&a.RowSelectedTile, &b.RowSelectedTile}},
      {"fire mask", {&a.FireMask, &b.FireMask}},
      {"background bitmap", {&a.BackgroundBitmap, &b.BackgroundBitmap}},
      {"no face", {&a.NoFace, &b.NoFace}},
      {"menu hot", {&a.MenuHot, &b.MenuHot}},
      {"menu inactive", {&a.MenuInactive, &b.MenuInactive}},
      {"pop list hot", {&a.PopListHot, &b.PopListHot}},
      {"pop list inactive", {&a.PopListInactive, &b.PopListInactive}},
  };
  for (const auto& [name, pair] : pictures)
    if (!SamePicture(*pair.first, *pair.second)) return name;
  const std::pair<const char*, std::pair<const TSkinFont*, const TSkinFont*>> fonts[] = {
      {"button font", {&a.ButtonFont, &b.ButtonFont}}, {"row font", {&a.RowFont, &b.RowFont}},
      {"entry font", {&a.EntryFont, &b.EntryFont}},    {"combo font", {&a.ComboFont, &b.ComboFont}},
      {"normal font", {&a.NormalFont, &b.NormalFont}}, {"info font", {&a.InfoFont, &b.InfoFont}},
      {"private font", {&a.PrivateFont, &b.PrivateFont}}, {"URL font", {&a.UrlFont, &b.UrlFont}},
      {"ICQ font", {&a.IcqFont, &b.IcqFont}},          {"name font", {&a.NameFont, &b.NameFont}},
  };
  for (const auto& [name, pair] : fonts)
    if (!(*pair.first == *pair.second)) return name;
  const std::pair<const char*, std::pair<TColor, TColor>> colours[] = {
      {"button hot", {a.ButtonHotColor, b.ButtonHotColor}},
      {"button shadow", {a.ButtonShadowColor, b.ButtonShadowColor}},
      {"cancel hot", {a.ButtonCancelHotColor, b.ButtonCancelHotColor}},
      {"row private", {a.RowPrivateColor, b.RowPrivateColor}},
      {"entry colour", {a.EntryColor, b.EntryColor}},
      {"combo colour", {a.ComboColor, b.ComboColor}},
      {"background colour", {a.BackgroundColor, b.BackgroundColor}},
      {"info rule", {a.InfoRuleColor, b.InfoRuleColor}},
      {"private rule", {a.PrivateRuleColor, b.PrivateRuleColor}},
      {"URL hover", {a.UrlHoverColor, b.UrlHoverColor}},
      {"ICQ hover", {a.IcqHoverColor, b.IcqHoverColor}},
  };
  for (const auto& [name, pair] : colours)
    if (pair.first != pair.second) return name;
  if (std::tie(a.FireRed, a.FireGreen, a.FireBlue) != std::tie(b.FireRed, b.FireGreen, b.FireBlue)) return "fire palette";
  if (a.BackgroundKind != b.BackgroundKind) return "background kind";
  if (a.BackgroundJpeg.Bytes() != b.BackgroundJpeg.Bytes()) return "background JPEG";
  if ((a.BackgroundStyle & 0xFF) != (b.BackgroundStyle & 0xFF)) return "background style";
  if (a.Sounds != b.Sounds) return "sounds";
  if (a.TrayIcons != b.TrayIcons) return "tray icons";
  return "";
}

// ---- round trips ----

TEST_F(EditorTest, EveryShippedSkinSavedUnderANewNameReadsBackTheSame) {
  for (const char* name : {"Default.skn", "DefaultBmp.skn", "Ocean.skn"}) {
    SCOPED_TRACE(name);
    TSkinFile original;
    ReadSkinFile(kSkins + "/" + name, original);
    files = {kSkins + "/" + name, dir.File(std::string("copy of ") + name)};
    ASSERT_TRUE(frm->OpenSkin());
    EXPECT_EQ(frm->Caption(), std::string(name) + " - Chat skin editor");
    EXPECT_FALSE(frm->Modified());
    ASSERT_TRUE(frm->SaveSkinAs());
    EXPECT_TRUE(boxes.empty()) << BoxTexts()[0];
    TSkinFile copy;
    ReadSkinFile(dir.File(std::string("copy of ") + name), copy);
    EXPECT_EQ(FirstDifference(original, copy), "");
  }
  EXPECT_EQ(filters, (std::vector<std::string>{"Chat Skins (*.skn)|*.skn", "Chat Skins (*.skn)|*.skn",
                                               "Chat Skins (*.skn)|*.skn", "Chat Skins (*.skn)|*.skn",
                                               "Chat Skins (*.skn)|*.skn", "Chat Skins (*.skn)|*.skn"}));
}

TEST_F(EditorTest, AJpegBackgroundStaysAJpegAndABitmapStaysABitmap) {
  TSkinFile jpeg, bitmap;
  ReadSkinFile(kSkins + "/Default.skn", jpeg);
  ReadSkinFile(kSkins + "/DefaultBmp.skn", bitmap);
  ASSERT_EQ(jpeg.BackgroundKind, kBackgroundJpeg);
  ASSERT_EQ(bitmap.BackgroundKind, kBackgroundBitmap);
  // A JPEG file chosen as background on top of a skin whose background was a bitmap.
  files = {kSkins + "/DefaultBmp.skn"};
  ASSERT_TRUE(frm->OpenSkin());
  Offer("back.jpg", std::string(jpeg.BackgroundJpeg.Bytes().begin(), jpeg.BackgroundJpeg.Bytes().end()));
  frm->btnVLPicClick();
  EXPECT_TRUE(frm->Modified());
  EXPECT_EQ(filters.back(), "Bitmaps (*.bmp;*.jpg;*.jpeg)|*.bmp;*.jpg;*.jpeg");
  files = {dir.File("jpeg.skn")};
  ASSERT_TRUE(frm->SaveSkinAs());
  TSkinFile saved;
  ReadSkinFile(dir.File("jpeg.skn"), saved);
  EXPECT_EQ(saved.BackgroundKind, kBackgroundJpeg);
  EXPECT_EQ(saved.BackgroundJpeg.Bytes(), jpeg.BackgroundJpeg.Bytes());
  // A damaged picture changes nothing but is reported.
  Offer("broken.jpg", "\xFF\xD8 not really");
  frm->btnVLPicClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Error loading file");
  EXPECT_EQ(boxes[0].Caption, "Error");
  EXPECT_TRUE(frm->imgVL.IsJpeg());
  EXPECT_TRUE(SameBitmap(frm->vl.BackgroundBitmap(), ToBitmap(jpeg.BackgroundJpeg.Picture())));
  // Clearing leaves no picture: the skin is saved without one.
  frm->btnVLClearPicClick();
  ASSERT_TRUE(frm->SaveSkin());
  ReadSkinFile(dir.File("jpeg.skn"), saved);
  EXPECT_EQ(saved.BackgroundKind, kBackgroundNone);
}

// ---- a skin from scratch ----

TEST_F(EditorTest, ANewSkinIsSavedOnlyWhenCompleteAndTheChecksComeInOrder) {
  const auto saveAttempt = [&]() {
    boxes.clear();
    // Only the first attempt asks for a name.
    if (frm->FileName().empty()) files = {dir.File("new.skn")};
    const bool saved = frm->SaveSkin();
    return std::make_pair(saved, boxes.empty() ? std::string() : boxes[0].Caption + ": " + boxes[0].Text);
  };
  // Untouched: nothing is written.
  EXPECT_EQ(saveAttempt(), std::make_pair(false, std::string("Can't save: Borders are not completely defined!")));
  EXPECT_EQ(dir.Read("new.skn"), "");
  // Once the borders are there, the buttons are missing, and so on in order.
  int piece = 0;
  for (TButton* b : {&frm->btnLT1, &frm->btnT1, &frm->btnRT1, &frm->btnVR, &frm->btnL1, &frm->btnR1, &frm->btnLB1,
                     &frm->btnB1, &frm->btnRB1, &frm->btnHT, &frm->btnLT2, &frm->btnT2, &frm->btnRT2, &frm->btnL2,
                     &frm->bmpTile, &frm->btnR2, &frm->btnLB2, &frm->btnB2, &frm->btnRB2}) {
    // Each piece of its own size and colour.
    ++piece;
    OfferBitmap("piece.bmp", 6 + piece % 3, 6, 0x406080 + 0x030201 * piece);
    b->OnClick(b);
  }
  // The junction preview stands over border 1's right edge, drawn with its right piece on both sides,
  // and the two share the right-bottom corner.
  EXPECT_EQ(frm->gp12.Left(), frm->gp11.Left() + frm->gp11.Width() - frm->gp11.BitmapRight().Width());
  EXPECT_TRUE(SameBitmap(frm->gp12.BitmapLeft(), frm->gp11.BitmapRight()));
  EXPECT_TRUE(SameBitmap(frm->gp12.BitmapRight(), frm->gp11.BitmapRight()));
  EXPECT_TRUE(SameBitmap(frm->gp11.BitmapRightBottom(), frm->gp12.BitmapRightBottom()));
  EXPECT_TRUE(SameBitmap(frm->gp12.BitmapTop(), frm->gp11.BitmapTop()));
  EXPECT_FALSE(SameBitmap(frm->gp12.BitmapLeftTop(), frm->gp11.BitmapLeftTop()));
  EXPECT_EQ(saveAttempt().second, "Can't save: Buttons are not completely defined!");
  FillAllButTray();
  EXPECT_EQ(saveAttempt().second, "Can't save: Tray must have \"blink\" icons!");
  frm->btnAddIconClick();
  EXPECT_EQ(saveAttempt(), std::make_pair(true, std::string()));
  EXPECT_FALSE(frm->Modified());
  TSkinFile saved;
  ReadSkinFile(dir.File("new.skn"), saved);
  EXPECT_EQ(saved.TrayIcons.size(), 3u);
  EXPECT_EQ(saved.Sounds, std::vector<TSkinBytes>(4));  // four slots, each an empty blob
  EXPECT_EQ(saved.NoFace.Width(), 40);
  EXPECT_EQ(saved.FireMask.Empty(), true);
}

TEST_F(EditorTest, ASkinMadeHereAndAssignedToChannelOneIsTheOneTheChatLoadsThere) {
  FillAllButTray();
  frm->btnAddIconClick();
  Offer("blink.ico", IconFile(0xFF00C000));
  frm->btnBrowseIconClick();  // the new "Blink" entry is selected
  files = {dir.File("Мой скин.skn")};
  ASSERT_TRUE(frm->SaveSkin());
  EXPECT_EQ(frm->Caption(), "Мой скин.skn - Chat skin editor");

  // The chat's program folder is the editor's: lists, settings choosing channel 1, the default skin.
  dir.Write("Servers.ini", "[Server0]\r\nName=A\r\nAddr=127.0.0.1\r\nPort=1\r\n");
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=A\r\n[Channel1]\r\nName=Сад\r\nMainServer=A\r\n");
  dir.Write("ChSetup.ini", "[Channel1]\r\nImageIdx=3\r\n");
  dir.Write("test.lan", "empty=\r\n");
  dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\nchannelno=1\r\n");
  Application->ShowModalHook = [this, previous = Application->ShowModalHook](TForm& form) {
    if (&form != &frm->frmChans) return previous ? previous(form) : false;
    frm->frmChans.FormShow();
    frm->frmChans.lst.SetItemIndex(1);
    frm->frmChans.lstClick();
    frm->frmChans.Button1Click();
    return true;
  };
  frm->mitAssign->Click();
  Application->ShowModalHook = quillotest::EnterAtLoginHook();
  EXPECT_NE(dir.Read("ChSetup.ini").find("ImageIdx=3"), std::string::npos);

  TdmChat dm;
  TfrmChat chat(dm, dir.Dir());
  EXPECT_EQ(chat.ChosenChannel, 1);
  EXPECT_TRUE(SameBitmap(chat.gp1.BitmapLeft(), frm->gp11.BitmapLeft()));
  EXPECT_TRUE(SameBitmap(chat.Image1.Picture(), frm->gp12.BitmapLeftTop()));
  EXPECT_TRUE(SameBitmap(chat.gbtn.BitmapTile(), frm->gbtn.BitmapTile()));
  EXPECT_TRUE(SameBitmap(chat.btnDropDown.BitmapHot(), frm->pgbtn1.BitmapHot()));
  EXPECT_EQ(chat.ti.AnimationCount(), 1);
  EXPECT_TRUE(boxes.empty()) << BoxTexts()[0];
}

// ---- opening ----

TEST_F(EditorTest, AFileThatCannotBeReadIsReportedAndKeepsWhatWasReadBeforeIt) {
  TSkinFile def;
  ReadSkinFile(kSkins + "/Default.skn", def);
  TSkinFile three = def;
  three.Sounds.resize(3);
  const TSkinBytes threeBytes = WriteSkin(three);
  TSkinBytes wrongVersion = WriteSkin(def);
  wrongVersion[4] = 3;
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
    bool bordersRead;
  } cases[] = {
      {"text.skn", "hello, world", "This is not a skin file!", false},
      {"v3.skn", std::string(wrongVersion.begin(), wrongVersion.end()), "Skin version: 3; Supported versions: 0", false},
      {"three.skn", std::string(threeBytes.begin(), threeBytes.end()), "Not enough sounds!", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frm = std::make_unique<TfrmMain>(dir.Path());
    frm->OpenDialog1.ExecuteHook = [this](TOpenDialog& d) {
      d.SetFileName(files.front());
      files.pop_front();
      return true;
    };
    boxes.clear();
    Offer(c.name, c.bytes);
    EXPECT_TRUE(frm->OpenSkin());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, std::string("Error loading file: ") + c.error);
    EXPECT_EQ(boxes[0].Caption, "Error");
    EXPECT_EQ(frm->FileName(), dir.File(c.name));
    EXPECT_EQ(frm->Caption(), std::string(c.name) + " - Chat skin editor");
    EXPECT_EQ(!frm->gp11.BitmapLeft().Empty(), c.bordersRead);
    EXPECT_EQ(!frm->glst.BitmapLeft().Empty(), c.bordersRead);
    // Nothing after the refused sounds.
    EXPECT_TRUE(frm->imgNoFace.Picture().Empty());
  }
}

TEST_F(EditorTest, UnsavedChangesAreAskedAboutBeforeOpeningAndClosing) {
  color = 0x00FF0000;
  frm->btnVLColorClick();
  ASSERT_TRUE(frm->Modified());
  // Opening: Cancel stops, No goes on without saving.
  answers = {IDCANCEL};
  files = {kSkins + "/Ocean.skn"};
  EXPECT_FALSE(frm->OpenSkin());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Save changes?");
  EXPECT_EQ(boxes[0].Caption, "Skin was modified");
  EXPECT_EQ(boxes[0].Flags & MB_TYPEMASK, static_cast<unsigned>(MB_YESNOCANCEL));
  EXPECT_TRUE(frm->FileName().empty());
  // Closing: Cancel keeps the window, Yes saves first (here the save dialog is cancelled: it stays
  // modified and open), No closes.
  frm->Show();
  files.clear();
  answers = {IDCANCEL, IDYES, IDNO};
  boxes.clear();
  frm->Close();
  EXPECT_TRUE(frm->Visible());
  frm->Close();
  EXPECT_TRUE(frm->Visible());
  EXPECT_TRUE(frm->Modified());
  frm->Close();
  EXPECT_FALSE(frm->Visible());
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].Caption, "Exit");
  // "Save" on a skin never saved opened the save dialog, whose cancel left the skin modified.
  EXPECT_EQ(filters.back(), "Chat Skins (*.skn)|*.skn");
}

// ---- pages ----

TEST_F(EditorTest, ClickingThePreviewChoosesTheSubPageOfWhatIsUnderThePointer) {
  frm->Show();
  frm->vl.LayoutAll();
  // The middle of the first draw line of an item, in client coordinates.
  const auto pointOf = [&](int item) {
    for (const TVLDrawLineInfo& line : frm->vl.Formatter().DrawLines)
      if (line.ItemNo == item)
        return TPoint{line.Left + std::max(line.Width, 1) / 2,
                      line.Top + line.Height / 2 - frm->vl.VPos() * frm->vl.ScrollStep()};
    ADD_FAILURE() << "item " << item << " is not laid out";
    return TPoint{0, 0};
  };
  const auto click = [&](TPoint p) {
    SendMessageW(frm->vl.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
    SendMessageW(frm->vl.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
  };
  const struct {
    int item;
    const char* page;
  } cases[] = {
      {9, "Private Message"}, {1, "Info Message"}, {5, "Normal Text"}, {6, "URL"},  {8, "ICQ"},
      {4, "Name"},            {0, "Info Message"}, {12, "Private Message"}, {11, "Name"},
      {3, "Name"},  // a portrait leaves the sub-page as it was
  };
  for (const auto& c : cases) {
    click(pointOf(c.item));
    EXPECT_EQ(frm->nbVL.ActivePage(), c.page) << "item " << c.item;
  }
  click(TPoint{frm->vl.ClientWidth() - 3, pointOf(12).Y});  // right of a short line: no item
  EXPECT_EQ(frm->nbVL.ActivePage(), "Back");
  EXPECT_EQ(frm->lblVL.Caption(), "Background");
}

TEST_F(EditorTest, FontsAndColoursOfTheLogStylesAndRules) {
  font.SetName("Arial");
  font.SetSize(14);
  font.SetStyle(fsBold);
  font.SetColor(0x000080);
  const TColor nameColour10 = frm->VLStyle1.TextStyles()[10].Color, nameColour11 = frm->VLStyle1.TextStyles()[11].Color;
  frm->btnvlNameFont.OnClick(&frm->btnvlNameFont);
  for (int s : {10, 11}) {
    EXPECT_EQ(frm->VLStyle1.TextStyles()[s].FontName, "Arial");
    EXPECT_EQ(frm->VLStyle1.TextStyles()[s].Size, 14);
  }
  EXPECT_EQ(frm->VLStyle1.TextStyles()[10].Color, nameColour10);
  EXPECT_EQ(frm->VLStyle1.TextStyles()[11].Color, nameColour11);
  frm->btnvlInfoFont.OnClick(&frm->btnvlInfoFont);
  EXPECT_EQ(frm->VLStyle1.TextStyles()[1].Color, static_cast<TColor>(0x000080));

  // The line colour is preset from the normal text's colour while the rule has none, and reaches
  // both rules of the pair with their width, style and tag kept.
  TColor preset = clNone;
  frm->ColorDialog1.ExecuteHook = [&](TColorDialog& d) {
    preset = d.Color();
    d.SetColor(0x00ABCDEF);
    return true;
  };
  frm->btnvlPrvBreak.OnClick(&frm->btnvlPrvBreak);
  EXPECT_EQ(preset, frm->VLStyle1.TextStyles()[0].Color);
  for (int item : {TfrmMain::kPrivateRuleAbove, TfrmMain::kPrivateRuleBelow}) {
    uint8_t width = 0, ruleStyle = 9;
    TColor c = clNone;
    intptr_t tag = -1;
    frm->vl.Items().GetRuleInfo(item, width, ruleStyle, c, tag);
    EXPECT_EQ(std::make_tuple(width, ruleStyle, c, tag), std::make_tuple(uint8_t{1}, uint8_t{0}, TColor{0x00ABCDEF}, intptr_t{1}));
  }
  frm->btnvlPrvBreak.OnClick(&frm->btnvlPrvBreak);
  EXPECT_EQ(preset, static_cast<TColor>(0x00ABCDEF));
  // The hover colour starts from the sheet's when the style has none.
  frm->VLStyle1.SetHoverColor(0x00112233);
  frm->btnvlURLHover.OnClick(&frm->btnvlURLHover);
  EXPECT_EQ(preset, static_cast<TColor>(0x00112233));
  EXPECT_EQ(frm->VLStyle1.TextStyles()[4].HoverColor, static_cast<TColor>(0x00ABCDEF));
  // The list font gives its colour to the selected rows but not to the chosen ones.
  const TColor chosen = frm->glst.ChosenFont().Color();
  frm->btnlstFontClick();
  EXPECT_EQ(frm->glst.HlTextColor(), static_cast<TColor>(0x000080));
  EXPECT_EQ(frm->glst.ChosenFont().Name(), "Arial");
  EXPECT_EQ(frm->glst.ChosenFont().Color(), chosen);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorTest, SoundsAreCheckedPlayedAndSavedAsFourSlots) {
  std::vector<std::vector<uint8_t>> played;
  frm->Sounds.Player = [&](const std::vector<uint8_t>& wav) { played.push_back(wav); };
  frm->lstWav.SetItemIndex(1);
  frm->btnPlayWavClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "There is no wave");
  EXPECT_EQ(boxes[0].Caption, "Error");
  // A file whose declared sizes lie is not taken.
  std::string lying = WaveFile(100);
  lying[40] = '\x7F';  // the data chunk claims more than the file holds
  Offer("lying.wav", lying);
  frm->btnBrowseWavClick();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].Text, "Error reading file");
  EXPECT_EQ(boxes[1].Caption, "");
  EXPECT_EQ(filters.back(), "Wave Sound (*.wav)|*.wav");
  Offer("leave.wav", WaveFile(100));
  frm->btnBrowseWavClick();
  EXPECT_TRUE(frm->Modified());
  frm->btnPlayWavClick();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].size(), WaveFile(100).size());
  EXPECT_EQ(boxes.size(), 2u);

  FillAllButTray();
  frm->btnAddIconClick();
  files = {dir.File("sounds.skn")};
  ASSERT_TRUE(frm->SaveSkin());
  TSkinFile saved;
  ReadSkinFile(dir.File("sounds.skn"), saved);
  ASSERT_EQ(saved.Sounds.size(), 4u);
  EXPECT_TRUE(saved.Sounds[0].empty());
  EXPECT_EQ(saved.Sounds[1].size(), WaveFile(100).size());
  EXPECT_TRUE(saved.Sounds[2].empty() && saved.Sounds[3].empty());
  frm->btnClearWavClick();
  EXPECT_TRUE(frm->Sounds.Slot(1).empty());
}

TEST_F(EditorTest, BrowseTakesAWavOfAnyFormatWhoseStructureHolds) {
  using quillotest::WaveOfFormat;
  const struct {
    const char* Name;
    std::vector<uint8_t> Wav;
    bool Taken;
  } cases[] = {
      {"IMA ADPCM", WaveOfFormat(0x11, 20, 2, 256), true},
      {"GSM 6.10", WaveOfFormat(0x31, 20, 2, 65), true},
      {"extensible", WaveOfFormat(0xFFFE, 40, 22, 4), true},
      {"extensible whose extra bytes run past its format", WaveOfFormat(0xFFFE, 24, 22, 4), false},
  };
  std::vector<std::vector<uint8_t>> played;
  frm->Sounds.Player = TSounds::CheckedPlayer([&](const std::vector<uint8_t>& wav) { played.push_back(wav); });
  frm->lstWav.SetItemIndex(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    boxes.clear();
    played.clear();
    frm->Sounds.Replace(2, {});
    Offer("sound.wav", std::string(c.Wav.begin(), c.Wav.end()));
    frm->btnBrowseWavClick();
    frm->btnPlayWavClick();
    if (c.Taken) {
      EXPECT_TRUE(boxes.empty()) << BoxTexts()[0];
      EXPECT_EQ(frm->Sounds.Slot(2), c.Wav);
      EXPECT_EQ(played, std::vector<std::vector<uint8_t>>{c.Wav});
    } else {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[0].Text, "Error reading file");
      EXPECT_EQ(boxes[1].Text, "There is no wave");
      EXPECT_TRUE(frm->Sounds.Slot(2).empty());
    }
  }
}

TEST_F(EditorTest, ASkinWithSoundsThatCannotBePlayedOpensWhollyAndSavesThemAsTheyWere) {
  TSkinFile def;
  ReadSkinFile(kSkins + "/Default.skn", def);
  TSkinFile odd = def;
  odd.Sounds[0] = quillotest::WaveOfFormat(0x11, 16, 0, 256);  // no size of its extra bytes
  odd.Sounds[3].at(7) ^= 0x10;                                  // a RIFF size far past the image
  odd.FireRed = def.FireRed + 1;
  const TSkinBytes bytes = WriteSkin(odd);
  Offer("odd.skn", std::string(bytes.begin(), bytes.end()));
  files.push_back(dir.File("again.skn"));
  ASSERT_TRUE(frm->OpenSkin());
  EXPECT_TRUE(boxes.empty()) << BoxTexts()[0];
  EXPECT_FALSE(frm->Modified());
  for (size_t i = 0; i < kSoundSlots; ++i) EXPECT_EQ(frm->Sounds.Slot(i), odd.Sounds[i]) << i;
  // What comes after the sounds is all there.
  EXPECT_EQ(frm->Fire2.FirePalette().Red(), odd.FireRed);
  EXPECT_EQ(frm->lvTray.Count(), static_cast<int>(odd.TrayIcons.size()));
  EXPECT_TRUE(SameBitmap(frm->pgbtn2.BitmapInactive(), ToBitmap(odd.PopListInactive)));
  std::vector<std::vector<uint8_t>> played;
  frm->Sounds.Player = TSounds::CheckedPlayer([&](const std::vector<uint8_t>& wav) { played.push_back(wav); });
  for (int item : {0, 1, 3}) {
    frm->lstWav.SetItemIndex(item);
    frm->btnPlayWavClick();
  }
  EXPECT_EQ(played, std::vector<std::vector<uint8_t>>{odd.Sounds[1]});
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(frm->SaveSkinAs());
  TSkinFile saved;
  ReadSkinFile(dir.File("again.skn"), saved);
  EXPECT_EQ(saved.Sounds, odd.Sounds);
}

TEST_F(EditorTest, TrayEntriesAreAddedMovedAndDeletedWithTheirPictures) {
  const auto entries = [&] {
    std::vector<std::pair<std::string, int>> e;
    for (int i = 0; i < frm->lvTray.Count(); ++i) e.emplace_back(frm->lvTray.ItemCaption(i), frm->lvTray.ItemImageIndex(i));
    return e;
  };
  using TEntries = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(entries(), (TEntries{{"Normal", 0}, {"Disabled", 1}}));
  frm->lvTray.SetItemIndex(1);
  frm->btnDeleteIconClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Please delete only \"blink\" items");
  EXPECT_EQ(boxes[0].Caption, "Can't delete");
  EXPECT_EQ(entries(), (TEntries{{"Normal", 0}, {"Disabled", 1}}));

  frm->btnAddIconClick();
  frm->btnAddIconClick();
  EXPECT_EQ(frm->lvTray.ItemIndex(), 3);
  Offer("red.ico", IconFile(0xFFFF0000));
  frm->btnBrowseIconClick();  // entry 3 takes a red icon
  const std::vector<uint32_t> red = frm->ilTray.Pixels(3), sample = frm->ilTray.Pixels(2);
  EXPECT_EQ(red[5 * 16 + 5], 0xFFFF0000u);
  EXPECT_EQ(red[0], 0u);
  // Down on the last entry and Up on the first blink entry do nothing.
  frm->btnDownIconClick();
  EXPECT_EQ(frm->lvTray.ItemIndex(), 3);
  frm->lvTray.SetItemIndex(2);
  frm->btnUpIconClick();
  EXPECT_EQ(frm->lvTray.ItemIndex(), 2);
  EXPECT_EQ(frm->ilTray.Pixels(2), sample);
  // Up moves the picture and the icon kept for it.
  frm->lvTray.SetItemIndex(3);
  frm->btnUpIconClick();
  EXPECT_EQ(frm->lvTray.ItemIndex(), 2);
  EXPECT_EQ(frm->ilTray.Pixels(2), red);
  EXPECT_EQ(frm->TrayIcons()[2].size(), IconFile(0xFFFF0000).size());
  EXPECT_TRUE(frm->TrayIcons()[3].empty());
  // Deleting the first blink entry: the one after it shows its picture under the lower number.
  frm->btnDeleteIconClick();
  EXPECT_EQ(entries(), (TEntries{{"Normal", 0}, {"Disabled", 1}, {"Blink", 2}}));
  EXPECT_EQ(frm->lvTray.ItemIndex(), 2);
  EXPECT_EQ(frm->ilTray.Pixels(2), sample);
  frm->btnDeleteIconClick();
  EXPECT_EQ(frm->lvTray.ItemIndex(), 1);
  EXPECT_EQ(frm->ilTray.Count(), 2);
  // A file that is no icon is refused.
  Offer("not.ico", "MZ");
  frm->btnBrowseIconClick();
  EXPECT_EQ(boxes.back().Text, "Error loading file");
  EXPECT_EQ(filters.back(), "Icons (*.ico)|*.ico");
}

TEST_F(EditorTest, MiscPicturesKeepTheirSizeRules) {
  OfferBitmap("face41.bmp", 41, 40, 0xFF0000);
  frm->btnNoFaceClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Image must be 40x40");
  EXPECT_EQ(boxes[0].Caption, "Invalid Size");
  EXPECT_TRUE(frm->imgNoFace.Picture().Empty());
  EXPECT_EQ(filters.back(), "Bitmaps (*.bmp)|*.bmp");

  FillAllButTray();
  frm->btnAddIconClick();
  boxes.clear();
  // A hot picture of another size empties the inactive one, with the warning; the check then fails.
  OfferBitmap("hot.bmp", 30, 20, 0x00FF00);
  frm->btnMenuHot.OnClick(&frm->btnMenuHot);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Cold bitmap has different size. Cleared");
  EXPECT_EQ(boxes[0].Caption, "");
  EXPECT_EQ(boxes[0].Flags & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
  EXPECT_TRUE(frm->pgbtn1.BitmapInactive().Empty());
  EXPECT_EQ(frm->pgbtn1.Width(), 30);
  files = {dir.File("misc.skn")};
  EXPECT_FALSE(frm->SaveSkin());
  EXPECT_EQ(boxes.back().Text, "Some \"Misc\" images are not defined!");
  // Choosing the inactive one again in the same size makes the skin complete.
  OfferBitmap("cold.bmp", 30, 20, 0x008000);
  frm->btnMenu.OnClick(&frm->btnMenu);
  boxes.clear();
  EXPECT_TRUE(frm->SaveSkin());
  EXPECT_TRUE(boxes.empty());
  // And the other way round for the list popup button.
  OfferBitmap("cold2.bmp", 10, 10, 0x008080);
  frm->btncmb.OnClick(&frm->btncmb);
  EXPECT_EQ(boxes.back().Text, "Hot bitmap has different size. Cleared");
  EXPECT_TRUE(frm->pgbtn2.BitmapHot().Empty());
}

TEST_F(EditorTest, OrdinaryBitmapFilesAreTakenAsThePictureClassReadsThem) {
  // Files as other programs write them: the size field left 0, bytes after the picture.
  const auto ordinary = [](int w, int h, uint32_t rgb) {
    std::string file = BitmapFile(w, h, rgb);
    file.replace(2, 4, std::string(4, '\0'));
    return file + std::string(6, '\xEE');
  };
  Offer("face.bmp", ordinary(40, 40, 0x336699));
  frm->btnNoFaceClick();
  EXPECT_TRUE(boxes.empty()) << BoxTexts()[0];
  ASSERT_EQ(frm->imgNoFace.Picture().Width(), 40);
  EXPECT_TRUE(SameBitmap(frm->imgNoFace.Picture(), PaintPixels(40, 40, [](int x, int y) {
    return x == 0 && y == 0 ? 0x102030u : 0x336699u;
  })));
  Offer("back.bmp", ordinary(30, 20, 0x996633));
  frm->btnVLPicClick();
  EXPECT_TRUE(boxes.empty()) << BoxTexts()[0];
  ASSERT_FALSE(frm->imgVL.IsJpeg());
  EXPECT_EQ(frm->imgVL.Bitmap().Width(), 30);
  EXPECT_EQ(frm->vl.BackgroundBitmap().Height(), 20);
  // A skin saved with them reads back: the pictures are stored as proper images.
  FillAllButTray();
  frm->btnAddIconClick();
  Offer("face.bmp", ordinary(40, 40, 0x336699));
  frm->btnNoFaceClick();
  files = {dir.File("ordinary.skn")};
  ASSERT_TRUE(frm->SaveSkin());
  TSkinFile saved;
  ReadSkinFile(dir.File("ordinary.skn"), saved);
  EXPECT_EQ(saved.BackgroundBitmap.Width(), 30);
  EXPECT_TRUE(SameBitmap(ToBitmap(saved.NoFace), frm->imgNoFace.Picture()));
  // The header's caps still hold: a picture larger than any reader takes is refused.
  boxes.clear();
  std::string huge = ordinary(2, 2, 0);
  huge.replace(18, 8, std::string("\x30\x75\0\0\x30\x75\0\0", 8));  // 30000 x 30000
  Offer("huge.bmp", huge);
  frm->btnNoFaceClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Error loading file");
}

TEST_F(EditorTest, TheWindowAndItsLogPreviewAreAsDesigned) {
  const LONG style = GetWindowLongW(frm->Handle(), GWL_STYLE);
  EXPECT_EQ(style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_NE(style & WS_SYSMENU, 0);
  RECT client;
  GetClientRect(frm->Handle(), &client);
  EXPECT_EQ(client.right, 421);
  EXPECT_EQ(frm->vl.Options(), vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloFormatInvalidate |
                                   vloSingleClick | vloAutoCopyVLF);
  // The chat's fifteen styles, but private messages in green.
  TVLStyle chat;
  SetupChatStyle(chat);
  const TFontInfos& styles = frm->VLStyle1.TextStyles();
  ASSERT_EQ(styles.Count(), chat.TextStyles().Count());
  EXPECT_EQ(styles[2].Color, clGreen);
  EXPECT_EQ(styles[2].StyleName, "Navy");
  for (int i = 0; i < styles.Count(); ++i) {
    if (i == 2) continue;
    EXPECT_EQ(styles[i].Color, chat.TextStyles()[i].Color) << i;
  }
}

TEST_F(EditorTest, ListRowsAreAsHighAsTheEndPieceWhicheverPictureCameLast) {
  OfferBitmap("end.bmp", 8, 14, 0x204060);
  frm->btnlstL.OnClick(&frm->btnlstL);
  for (TButton* b : {&frm->btnlstTile, &frm->btnlstLSel, &frm->btnlstTileSel}) {
    OfferBitmap("row.bmp", 8, 22, 0x406080);
    b->OnClick(b);
    EXPECT_EQ(frm->glst.ItemHeight(), 14);
  }
  // And so in a skin opened: its tiles are taller than its end piece.
  TSkinFile def;
  ReadSkinFile(kSkins + "/Default.skn", def);
  TSkinFile tall = def;
  const bmp::TDib tile = bmp::MakeDib(6, def.RowEnd.Height() + 9, 24);
  tall.RowTile = tall.RowSelectedEnd = tall.RowSelectedTile = TSkinBitmap::FromDib(tile);
  const TSkinBytes bytes = WriteSkin(tall);
  Offer("tall.skn", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(frm->OpenSkin());
  EXPECT_EQ(frm->glst.ItemHeight(), def.RowEnd.Height());
}

// ---- channels ----

TEST_F(EditorTest, AChannelSetupThatCannotBeWrittenIsReportedAndKeptAndTheDialogStays) {
  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\n[Channel1]\r\nName=Сад\r\n");
  const std::string setup = "[Channel1]\r\nImageIdx=4\r\nSkin=old.skn\r\n";
  dir.Write("ChSetup.ini", setup);
  const std::vector<std::wstring> files = dir.Files();
  TfrmChans& chans = frm->frmChans;
  chans.FormShow();
  chans.FileName = "C:\\skins\\new.skn";
  chans.lst.SetItemIndex(1);
  chans.lstClick();
  boxes.clear();
  {
    const TRefusedWrites refusal({dir.File("ChSetup.ini")});
    chans.Button1Click();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Cannot write the file " + dir.File("ChSetup.ini") + ": " + SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(boxes[0].Flags & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR));
  EXPECT_EQ(chans.ModalResult(), mrNone) << "the dialog stays for another try";
  EXPECT_EQ(dir.Read("ChSetup.ini"), setup);
  EXPECT_EQ(dir.Files(), files);
  // Once the file can be written, the same choice goes through.
  chans.Button1Click();
  EXPECT_EQ(chans.ModalResult(), mrOk);
  EXPECT_EQ(dir.Read("ChSetup.ini"), "[Channel1]\r\nImageIdx=4\r\nSkin=C:\\skins\\new.skn\r\n");
}

TEST_F(EditorTest, ChannelsAreListedUpToTheFirstGapAndTheLastAssignmentWins) {
  boxes.clear();
  frm->mitAssignClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Skin is not created!");
  EXPECT_EQ(boxes[0].Caption, "Can'  assign");

  dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\n[Channel1]\r\nName=Сад\r\n[Channel3]\r\nName=Флуд\r\n");
  dir.Write("ChSetup.ini", "[Channel1]\r\nImageIdx=4\r\n[Channel0]\r\nSkin=old.skn\r\n");
  TfrmChans& chans = frm->frmChans;
  chans.FormShow();
  ASSERT_EQ(chans.lst.Count(), 2);
  EXPECT_EQ(chans.lst.Item(1), "Сад");
  EXPECT_FALSE(chans.Button1.Enabled());
  for (const char* path : {"C:\\skins\\first.skn", "C:\\skins\\второй.skn"}) {
    chans.FileName = path;
    chans.lst.SetItemIndex(1);
    chans.lstClick();
    EXPECT_TRUE(chans.Button1.Enabled());
    chans.Button1Click();
    EXPECT_EQ(chans.ModalResult(), mrOk);
  }
  EXPECT_EQ(dir.Read("ChSetup.ini"),
            "[Channel1]\r\nImageIdx=4\r\nSkin=C:\\skins\\второй.skn\r\n[Channel0]\r\nSkin=old.skn\r\n");

  // Cancel and Esc close the dialog without writing.
  const std::string before = dir.Read("ChSetup.ini");
  chans.lst.SetItemIndex(0);
  chans.lstClick();
  chans.Button2.OnClick(&chans.Button2);
  EXPECT_EQ(chans.ModalResult(), mrCancel);
  // Esc pressed in the list while the dialog runs modally ends it.
  chans.HandleNeeded();
  PostMessageW(chans.lst.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(chans.ShowModal(), mrCancel);
  EXPECT_FALSE(chans.Visible());
  EXPECT_EQ(dir.Read("ChSetup.ini"), before);

  // Without a channel list there is nothing to choose.
  DeleteFileW(Cp1251ToWide(dir.File("Channels.ini")).c_str());
  chans.FormShow();
  EXPECT_EQ(chans.lst.Count(), 0);
  EXPECT_FALSE(chans.Button1.Enabled());
}

TEST_F(EditorTest, OpeningAndSavingManySkinsLeaksNoGdiObjects) {
  const auto roundTrip = [&] {
    files = {kSkins + "/Ocean.skn", dir.File("a.skn"), kSkins + "/Default.skn", dir.File("b.skn")};
    ASSERT_TRUE(frm->OpenSkin());
    ASSERT_TRUE(frm->SaveSkinAs());
    ASSERT_TRUE(frm->OpenSkin());
    ASSERT_TRUE(frm->SaveSkinAs());
  };
  roundTrip();  // fonts and caches that live as long as the window
  const unsigned before = GdiObjectCount();
  for (int i = 0; i < 10; ++i) roundTrip();
  EXPECT_LE(GdiObjectCount(), before + 2);
  EXPECT_TRUE(boxes.empty());
}

// The skinned previews read as what they are: the buttons by their captions, the picture buttons and the
// list by English names (the editor has no language file), the list's rows by their text.
TEST_F(EditorTest, TheSkinnedPreviewsTellAScreenReaderWhatTheyAre) {
  const struct {
    TWinControl* Control;
    long Role;
    const char* Name;
  } cases[] = {
      {&frm->gbtn, ROLE_SYSTEM_PUSHBUTTON, "Button"},
      {&frm->gbtnCancel, ROLE_SYSTEM_PUSHBUTTON, "Cancel"},
      {&frm->pgbtn1, ROLE_SYSTEM_PUSHBUTTON, "Menu button preview"},
      {&frm->pgbtn2, ROLE_SYSTEM_PUSHBUTTON, "List popup button preview"},
      {&frm->glst, ROLE_SYSTEM_LIST, "List preview"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Control->HandleNeeded();
    quillotest::TAccRef a = quillotest::AccessibleOf(c.Control->Handle());
    ASSERT_TRUE(a);
    EXPECT_EQ(quillotest::AccRole(a), c.Role);
    EXPECT_EQ(quillotest::AccName(a), c.Name);
  }
  quillotest::TAccRef list = quillotest::AccessibleOf(frm->glst.Handle());
  ASSERT_EQ(quillotest::AccChildCount(list), 15);
  EXPECT_EQ(quillotest::AccName(list, 1), "Item 1");
  EXPECT_EQ(quillotest::AccName(list, 15), "Item F");
}

}  // namespace
