// The chat's skin: which file a channel gets, and what loading one does to the main window, also when
// the file is broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chat/ChatMain.h"
#include "platform/Text.h"
#include "skins/SkinFile.h"
#include "skins/SkinGraphics.h"
#include "skins/SkinIO.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/TestApplication.h"
#include "tests/WaveImages.h"
#include "tests/WindowCapture.h"

namespace {

// The folder with the shipped skins, supplied by the build as a macro. Tests read their expected
// pictures and colours from it with ReadSkinFile and compare them with what LoadSkin gave the
// window, so no expected value is typed in by hand.
const std::string kSkins = QUILLO_SKINS_DIR;

TEST(SkinFileForTest, ChannelSkinThenDefaultThenAnotherChannels) {
  const std::string dir = "C:\\Chat\\";
  struct TCase {
    const char* Name;
    int Index;
    std::vector<std::string> Skins;
    std::set<std::string> Existing;
    std::string Want;
  };
  // Each case is a channel index, the skin paths of all channels, the files that exist and the
  // path wanted. The default outranks other channels' skins: with index 5 and one channel, a.skn
  // exists, yet Default.skn is chosen. Other channels are tried only when the default is missing
  // too, and if nothing exists a path still comes back.
  const TCase cases[] = {
      {"own skin", 1, {"a.skn", "b.skn"}, {"b.skn", "C:\\Chat\\Default.skn"}, "b.skn"},
      {"empty path", 0, {"", "b.skn"}, {"b.skn", "C:\\Chat\\Default.skn"}, "C:\\Chat\\Default.skn"},
      {"missing file", 0, {"a.skn"}, {"C:\\Chat\\Default.skn"}, "C:\\Chat\\Default.skn"},
      {"no channels", -1, {}, {"C:\\Chat\\Default.skn"}, "C:\\Chat\\Default.skn"},
      {"index past the list", 5, {"a.skn"}, {"a.skn", "C:\\Chat\\Default.skn"}, "C:\\Chat\\Default.skn"},
      {"no default: first other existing", 1, {"a.skn", "b.skn", "c.skn", "d.skn"}, {"c.skn", "d.skn"}, "c.skn"},
      {"own skin is skipped in the search", 0, {"a.skn", "b.skn"}, {"b.skn"}, "b.skn"},
      {"nothing exists: last tried", 0, {"a.skn", "b.skn", "c.skn"}, {}, "c.skn"},
      {"nothing at all", 0, {}, {}, "C:\\Chat\\Default.skn"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Existence is answered from the case's own set, so the choice is tested without touching the
    // disk.
    auto exists = [&](const std::string& p) { return c.Existing.count(p) > 0; };
    EXPECT_EQ(SkinFileFor(c.Index, c.Skins, dir, exists), c.Want);
  }
}

using quillotest::SameBitmap;

std::string TempPath(const std::string& name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // GetTempPathW ends its result with a backslash, so the name is joined on directly. Paths are
  // kept in code page 1251, as elsewhere in the program, and turned back to wide characters when a
  // file is opened.
  return WideToCp1251(dir) + name;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Binary mode keeps bytes of value 10 from growing into two, and truncation drops the tail of a
  // longer file left under the same name by an earlier run.
  std::ofstream out(Cp1251ToWide(path).c_str(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A main window on a program folder of its own, with message boxes collected instead of shown. A
// test usually changes a copy of def through Variant, loads the written file into frm, then looks
// at the controls, at dm.VLStyle1 and at boxes. The folder and dm are declared before frm because
// the window is built from them and must go first.
struct SkinnedWindow : ::testing::Test {
  quillotest::TProgramFolder folder;
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
  std::vector<std::pair<std::string, unsigned>> boxes;
  decltype(Application->MessageBoxHook) oldHook;
  TSkinFile def;

  void SetUp() override {
    ReadSkinFile(kSkins + "/Default.skn", def);
    frm = std::make_unique<TfrmChat>(dm, folder.Dir());  // loads Default.skn from the program folder
    oldHook = Application->MessageBoxHook;
    // A real box would wait for a click and stop the run, so the hook notes the text and flags and
    // answers OK at once. It is set after the window is built: boxes holds only what later loads
    // report. It captures this fixture, so TearDown has to put the old hook back.
    Application->MessageBoxHook = [this](const std::string& text, const std::string& caption, unsigned flags) {
      EXPECT_EQ(caption, "");
      boxes.emplace_back(text, flags);
      return IDOK;
    };
  }
  void TearDown() override {
    Application->MessageBoxHook = oldHook;
    frm.reset();
  }
  // Default.skn changed by `edit`, written out and cut to `keep` bytes (0: whole).
  std::string Variant(const std::string& name, const std::function<void(TSkinFile&)>& edit, size_t keep = 0) {
    // The edit works on a copy, which leaves def usable as the expected values of the unchanged
    // skin.
    TSkinFile s = def;
    edit(s);
    TSkinBytes bytes = WriteSkin(s);
    // The cut is made on the finished bytes, so everything before it is exactly what a whole file
    // would hold. Zero means no cut, so a caller that computes keep must make sure it is not zero.
    if (keep) bytes.resize(keep);
    const std::string path = TempPath(name);
    WriteBytes(path, bytes);
    return path;
  }
};

TEST_F(SkinnedWindow, DefaultSkinDressesEveryControlAndTemplate) {
  EXPECT_TRUE(SameBitmap(frm->gp1.BitmapLeft(), ToBitmap(def.Border1.Left)));
  EXPECT_TRUE(SameBitmap(frm->gp2.BitmapTile(), ToBitmap(def.Border2Tile)));
  EXPECT_TRUE(SameBitmap(frm->GamePanel1.BitmapTop(), ToBitmap(def.Border2.Top)));
  EXPECT_TRUE(SameBitmap(frm->panChat.BitmapRight(), ToBitmap(def.Border1.Right)));
  // The users list's left edge is the right-edge piece, joined by the junctions.
  EXPECT_TRUE(SameBitmap(frm->panUsers.BitmapLeft(), ToBitmap(def.Border1.Right)));
  EXPECT_TRUE(SameBitmap(frm->panUsers.BitmapLeftTop(), ToBitmap(def.UpperJunction)));
  EXPECT_TRUE(SameBitmap(frm->panUsers.BitmapLeftBottom(), ToBitmap(def.LowerJunction)));
  EXPECT_TRUE(SameBitmap(frm->gbtn.BitmapLeft(), ToBitmap(def.ButtonEnd)));
  EXPECT_EQ(frm->gbtn.Color(), def.ButtonCancelHotColor);
  EXPECT_EQ(frm->lst.ItemHeight(), def.RowEnd.Height());
  EXPECT_EQ(frm->lst.HlTextColor(), def.RowFont.Color);
  EXPECT_EQ(frm->lst.ChosenFont().Name(), def.RowFont.Name);
  EXPECT_EQ(frm->lst.ChosenFont().Color(), def.RowPrivateColor);
  EXPECT_EQ(frm->InputTextColor, def.EntryFont.Color);
  EXPECT_EQ(frm->txt.Color(), def.EntryColor);
  EXPECT_EQ(frm->panText.Color(), def.EntryColor);
  EXPECT_EQ(frm->Sounds.Count(), def.Sounds.size());
  EXPECT_EQ(frm->Fire2.FirePalette().Red(), def.FireRed);
  EXPECT_FALSE(frm->Fire2.Mask().Empty());
  EXPECT_FALSE(frm->vl.BackgroundBitmap().Empty());
  // Only the low byte of the stored number is the style; the comparison masks off the rest.
  EXPECT_EQ(static_cast<int>(frm->vl.BackgroundStyle()), def.BackgroundStyle & 0xFF);
  const TVLStyle& sheet = dm.VLStyle1;
  EXPECT_EQ(sheet.Color(), def.BackgroundColor);
  EXPECT_EQ(sheet.TextStyles()[0].FontName, def.NormalFont.Name);
  // Style 13 is the normal font with its italic flag turned over, so it stands out whichever way
  // the skin sets the normal font.
  EXPECT_EQ((sheet.TextStyles()[13].Style & fsItalic) != 0, !def.NormalFont.Italic);
  EXPECT_EQ(sheet.TextStyles()[14].Color, static_cast<TColor>(0x0000FF));
  EXPECT_EQ(sheet.TextStyles()[4].HoverColor, def.UrlHoverColor);
  EXPECT_EQ(frm->PrivateRuleColor, def.PrivateRuleColor);
  // Names take the name font but keep their own colours.
  TVLStyle plain;
  SetupChatStyle(plain);
  for (int s = 6; s <= 11; ++s) {
    EXPECT_EQ(sheet.TextStyles()[s].FontName, def.NameFont.Name);
    EXPECT_EQ(sheet.TextStyles()[s].Color, plain.TextStyles()[s].Color);
  }
  EXPECT_TRUE(SameBitmap(frm->btnDropDown.BitmapHot(), ToBitmap(def.MenuHot)));
  // The button is its middle picture with an end piece on both sides: a middle of 60 and ends of 5
  // would give 70.
  EXPECT_EQ(frm->btnDropDown.Width(), def.MenuHot.Width() + 2 * def.ButtonEnd.Width());
  EXPECT_EQ(frm->btnPopList.Height(), def.PopListHot.Height() + 2);
  // The tray has its icons: the disabled one while not connected.
  frm->ti.SetActive(true);
  frm->ti.SetState(TTrayState::tsDisabled);
  EXPECT_NE(frm->ti.CurrentIcon(), nullptr);
  // The first two icons are the normal and the disabled one, and the rest are blink frames: a skin
  // with six icons gives four frames.
  EXPECT_EQ(frm->ti.AnimationCount(), def.TrayIcons.size() - 2);
  frm->ti.SetActive(false);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SkinnedWindow, AnotherSkinWithTheSameSizesShowsItsPicturesEverywhere) {
  TSkinFile ocean;
  ReadSkinFile(kSkins + "/Ocean.skn", ocean);
  frm->LoadSkin(kSkins + "/Ocean.skn");
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(SameBitmap(frm->panText.BitmapLeft(), ToBitmap(ocean.Border2.Left)));
  EXPECT_TRUE(SameBitmap(frm->panLogo.BitmapTop(), ToBitmap(ocean.Border2.Top)));
  EXPECT_TRUE(SameBitmap(frm->panChat.BitmapBottom(), ToBitmap(ocean.Border1.Bottom)));
  // This shows that the two skins differ in this piece. Without it the checks above could pass
  // even if Ocean had never been loaded.
  EXPECT_FALSE(SameBitmap(frm->panText.BitmapLeft(), ToBitmap(def.Border2.Left)));
}

TEST_F(SkinnedWindow, RefusedFilesAreReportedInEnglishBeforeTheLanguageTable) {
  const std::string notSkin = TempPath("not-a-skin.skn");
  WriteBytes(notSkin, {'h', 'e', 'l', 'l', 'o', '!', '!', '!'});
  // An edit that changes nothing gives a valid skin, so the version byte patched below is the sole
  // reason for its refusal.
  const std::string future = Variant("future.skn", [](TSkinFile&) {});
  {
    // Version 1: the bytes after the magic.
    std::fstream f(Cp1251ToWide(future).c_str(), std::ios::binary | std::ios::in | std::ios::out);
    // Opening for both reading and writing keeps the existing content; writing alone would empty
    // the file. The magic takes bytes 0 to 3, so the put lands on the first version byte and the
    // message reports version 1.
    f.seekp(4);
    f.put(1);
  }
  frm->LoadSkin(notSkin);
  frm->LoadSkin(future);
  frm->LoadSkin(TempPath("no-such-skin.skn"));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].first, "Error loading skin: File " + notSkin + " is not a skin file!");
  EXPECT_EQ(boxes[1].first, "Error loading skin: Bad skin version in file " + future + " - 1. Supported version: 0");
  // A search from the end limited to position 0 tests for a prefix. For the file that is not
  // there, only the prefix and the file's name are checked, not the wording between them.
  EXPECT_EQ(boxes[2].first.rfind("Error loading skin: ", 0), 0u);
  EXPECT_NE(boxes[2].first.find("no-such-skin.skn"), std::string::npos);
  for (const auto& b : boxes) EXPECT_TRUE(b.second & MB_ICONERROR);
  // Nothing of the refused files was applied.
  EXPECT_EQ(frm->lst.ItemHeight(), def.RowEnd.Height());
}

TEST_F(SkinnedWindow, OnceTheLanguageTableExistsTheSameErrorsUseItsTexts) {
  const std::string notSkin = TempPath("not-a-skin-either.skn");
  WriteBytes(notSkin, {'n', 'o', 'p', 'e', 0, 0, 0, 0});
  frm->Internat = std::make_unique<TInternatSettings>();
  frm->Internat->LoadFromText("skinloaderror=Ошибка оформления: %s\r\nnotaskin=Файл %s - не оформление\r\n");
  frm->LoadSkin(notSkin);
  // A pattern that does not fit its values falls back to the built-in text instead of hiding the error.
  frm->Internat->LoadFromText("skinloaderror=Ошибка %d\nnotaskin=%s %s\n");
  frm->LoadSkin(notSkin);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].first, "Ошибка оформления: Файл " + notSkin + " - не оформление");
  EXPECT_EQ(boxes[1].first, "Error loading skin: File " + notSkin + " is not a skin file!");
}

TEST_F(SkinnedWindow, ADamagedSkinKeepsWhatWasReadBeforeTheDamage) {
  // Two sounds, a new palette, and the file cut inside the fire section, after its red value.
  auto edit = [](TSkinFile& s) {
    s.Sounds.resize(2);
    s.FireRed = 300;
    s.FireGreen = 301;
  };
  // The same edit is applied here and in Variant below, so a length measured on these bytes is
  // also right for the file written there.
  TSkinBytes whole = WriteSkin([&] {
    TSkinFile s = def;
    edit(s);
    return s;
  }());
  size_t cut = 0;
  // The place to cut is found by trying and not by counting, so it holds when sections before the
  // fire change size. Ever longer beginnings are parsed into a fresh probe; a short one throws,
  // but its Has flags still tell which fields were read. The first length with red and without
  // green is taken.
  for (size_t n = 8; n < whole.size() && !cut; ++n) {
    TSkinFile probe;
    try {
      ReadSkin(whole.data(), n, probe);
    } catch (const ESkinError&) {
    }
    if (probe.Has(TSkinField::sfFireRed) && !probe.Has(TSkinField::sfFireGreen)) cut = n;
  }
  // Zero would mean that no such length was found, and Variant would then write the whole file and
  // the test would check nothing.
  ASSERT_GT(cut, 0u);
  const std::string path = Variant("cut.skn", edit, cut);
  // Green is noted before the load: the file's 301 lies behind the cut, so the window must keep
  // this value while red becomes 300.
  const int32_t oldGreen = frm->Fire2.FirePalette().Green();
  frm->LoadSkin(path);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first.rfind("Error loading skin: ", 0), 0u);
  EXPECT_EQ(frm->Fire2.FirePalette().Red(), 300);
  EXPECT_EQ(frm->Fire2.FirePalette().Green(), oldGreen);
  // The two stored sounds play; private messages and beeps are silent.
  std::vector<size_t> played;
  ASSERT_EQ(frm->Sounds.Count(), 2u);
  // The player is replaced by one that notes sizes, so nothing is heard and the order of the
  // sounds can be compared. Play returns false for a sound that has no slot, and the player is
  // then not called.
  frm->Sounds.Player = [&](const std::vector<uint8_t>& wav) { played.push_back(wav.size()); };
  EXPECT_TRUE(frm->Sounds.Play(sndArrive));
  EXPECT_TRUE(frm->Sounds.Play(sndLeave));
  EXPECT_FALSE(frm->Sounds.Play(sndPrivate));
  EXPECT_FALSE(frm->Sounds.Play(sndBeep));
  EXPECT_EQ(played, (std::vector<size_t>{def.Sounds[0].size(), def.Sounds[1].size()}));
}

TEST_F(SkinnedWindow, SoundsOfAnyFormatAreKeptAndOnlyThoseWhoseStructureHoldsReachThePlayer) {
  using quillotest::WaveOfFormat;
  std::vector<uint8_t> lying = def.Sounds.at(0);
  // The RIFF size is stored at bytes 4 to 7, lowest byte first, so this bit of byte 7 counts for
  // 268,435,456 bytes.
  lying.at(7) ^= 0x10;  // a RIFF size far past the image
  const std::vector<std::vector<uint8_t>> sounds = {
      WaveOfFormat(0x11, 20, 2, 256),    // IMA ADPCM
      WaveOfFormat(0x31, 20, 2, 65),     // GSM 6.10
      WaveOfFormat(0xFFFE, 40, 22, 4),   // extensible
      lying,
      def.Sounds.at(1),                  // plain PCM
      WaveOfFormat(0x11, 16, 0, 256)};   // compressed without the size of its extra bytes
  // Flipping bits in all three colour parts gives a colour that is sure to differ from the
  // default's, whatever that is, so a load that stopped early could not pass.
  const TColor background = def.BackgroundColor ^ 0x00102030;
  const std::string path = Variant("sounds.skn", [&](TSkinFile& s) {
    s.Sounds = sounds;
    s.FireRed = 321;
    s.BackgroundColor = background;
    s.MenuHot = s.MenuInactive;
    s.TrayIcons.push_back(s.TrayIcons.back());
  });
  frm->LoadSkin(path);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].first);
  // Nothing after the sounds was lost: fire, log look, tray icons and the picture buttons, the last.
  EXPECT_EQ(frm->Fire2.FirePalette().Red(), 321);
  EXPECT_EQ(dm.VLStyle1.Color(), background);
  EXPECT_EQ(frm->ti.AnimationCount(), def.TrayIcons.size() + 1 - 2);
  EXPECT_TRUE(SameBitmap(frm->btnDropDown.BitmapHot(), ToBitmap(def.MenuInactive)));
  ASSERT_EQ(frm->Sounds.Count(), sounds.size());
  // Loading keeps all six sounds byte for byte, also the two that will not be played, so slot
  // numbers still match their places in the file.
  for (size_t i = 0; i < sounds.size(); ++i) EXPECT_EQ(frm->Sounds.Slot(i), sounds[i]) << i;

  std::vector<std::vector<uint8_t>> played;
  // CheckedPlayer wraps the real player and looks at the structure when a sound is played, not
  // when it is loaded. Of the slots 0 to 5, numbers 3 and 5 are held back and the other four
  // arrive in order.
  frm->Sounds.Player = TSounds::CheckedPlayer([&](const std::vector<uint8_t>& wav) { played.push_back(wav); });
  for (size_t i = 0; i < sounds.size(); ++i) frm->Sounds.Play(i);
  EXPECT_EQ(played, (std::vector<std::vector<uint8_t>>{sounds[0], sounds[1], sounds[2], sounds[4]}));
}

// A picture of a few bytes that claims 4000 x 4000 pixels (an 8-bit RLE stream that only ends).
TSkinBitmap BlankRle4000() {
  bmp::TDib dib = bmp::MakeDib(4000, 4000, 8);
  std::vector<uint8_t> bytes = bmp::WriteBmp(dib);
  // Bytes 10 to 13 of a BMP tell where the pixels start, after the headers and palette. With a
  // 40-byte info header and 256 colours that is 14 + 40 + 1024 = 1078, and the finished file is
  // 1080 bytes long.
  const uint32_t offBits = bytes[10] | bytes[11] << 8 | bytes[12] << 16 | bytes[13] << 24;
  bytes.resize(offBits + 2);
  bytes[offBits] = 0x00, bytes[offBits + 1] = 0x01;  // end of the bitmap
  bytes[30] = 1;                                      // BI_RLE8
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Both size fields have to match the shortened data, or the picture could be refused as damaged
  // before its 16,000,000 pixels are counted.
  put32(2, offBits + 2);  // the file's size
  put32(34, 2);           // the pixel data's size
  return TSkinBitmap::FromBytes(bytes);
}

TEST_F(SkinnedWindow, ASkinWhosePicturesWouldNotFitInMemoryIsNotAppliedAtAll) {
  // The first border piece differs, so a partly applied file would show; the list row pieces (kept in
  // the template and the list) take more than a skin may.
  TSkinFile ocean;
  ReadSkinFile(kSkins + "/Ocean.skn", ocean);
  const std::string path = Variant("huge.skn", [&](TSkinFile& s) {
    s.Border1.Left = ocean.Border1.Left;
    // At four bytes a pixel one such picture needs 64,000,000 bytes. Three of them, each held
    // twice, come to 384,000,000, over the 268,435,456 bytes of 256 MiB, although the file itself
    // stays small.
    s.RowEnd = s.RowTile = s.RowSelectedEnd = BlankRle4000();
  });
  const TBitmap before = frm->gp1.BitmapLeft();
  frm->LoadSkin(path);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].first.find("256 MiB"), std::string::npos) << boxes[0].first;
  EXPECT_TRUE(SameBitmap(frm->gp1.BitmapLeft(), before));
  EXPECT_FALSE(SameBitmap(frm->gp1.BitmapLeft(), ToBitmap(ocean.Border1.Left)));
}

TEST_F(SkinnedWindow, AnItalicNormalFontGivesAnUprightItalicStyle) {
  const std::string path = Variant("italic.skn", [](TSkinFile& s) {
    s.NormalFont.Italic = true;
    s.BackgroundKind = kBackgroundNone;
  });
  frm->LoadSkin(path);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(dm.VLStyle1.TextStyles()[0].Style & fsItalic);
  EXPECT_FALSE(dm.VLStyle1.TextStyles()[13].Style & fsItalic);
  EXPECT_TRUE(frm->vl.BackgroundBitmap().Empty());  // kind 0 clears the picture
}

}  // namespace

namespace {

// The main window in each shipped skin, with people in the list, a few lines in the log and the fire
// burning, for people to look at (when QUILLO_SCREENS names a folder) and checked where it tells.
TEST_F(SkinnedWindow, PicturesOfTheMainWindowInEachSkin) {
  const char* names[] = {"Анна", "Борис", "Вера", "Глеб"};
  for (int i = 0; i < 4; ++i) {
    // The image index and the two info values are separate lists beside the items, so each person
    // adds one entry to each and entry i belongs to item i.
    frm->lst.ImageIndices().Add()->SetValue(i);
    frm->lst.AddInfo1().Add()->SetValue(i == 1 ? 0 : -1);
    frm->lst.AddInfo2().Add()->SetValue(-1);
    frm->lst.AddItem(names[i]);
  }
  frm->lst.SetItemData(2, 0x01000000);  // chosen as a private recipient
  frm->vl.AppendParagraph("Вы вошли в канал «Общий».", 1);
  for (int i = 0; i < 4; ++i) {
    frm->vl.AppendImageItem(i, &dm.il, true);
    // Styles 6 to 11 are the name styles, so the four people get 6 to 9, each with its own colour.
    // Style 4 below is the link style.
    frm->vl.AppendText(std::string(names[i]) + ": ", 6 + i, -1);
    frm->vl.AppendText("Привет всем! Загляните на ", 0, -1);
    frm->vl.AppendText("http://www.example.com/", 4, -1);
  }
  frm->vl.AppendRule(1, 0, frm->PrivateRuleColor);
  frm->vl.AppendParagraph("Глеб (приватно): до встречи вечером", 2);
  frm->vl.AppendRule(1, 0, frm->PrivateRuleColor);
  frm->Show();
  for (const char* skin : {"Default", "DefaultBmp", "Ocean"}) {
    SCOPED_TRACE(skin);
    frm->LoadSkin(kSkins + "/" + skin + ".skn");
    ASSERT_TRUE(boxes.empty());
    frm->FormResize();
    frm->vl.LayoutAll();
    // Four seconds of burning, without waiting for them.
    for (int tick = 0; tick < 80; ++tick) frm->Fire2.TimerTick();
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
    TBitmap shot(frm->ClientWidth(), frm->ClientHeight(), TPixelFormat::pf32bit);
    HDC dc = GetDC(frm->Handle());
    BitBlt(shot.Canvas().Handle(), 0, 0, shot.Width(), shot.Height(), dc, 0, 0, SRCCOPY);
    ReleaseDC(frm->Handle(), dc);
    // GDI may still hold the copy in its batch; the flush makes sure that it is done before the
    // pixels are read.
    GdiFlush();
    if (const char* dir = std::getenv("QUILLO_SCREENS"))
      shot.SaveToFile(std::string(dir) + "\\chat-main-" + skin + ".bmp");
    // The fire burns: bright pixels inside the logo.
    int bright = 0;
    const TPoint fire = frm->Fire2.ClientToScreen(TPoint{0, 0});
    const TPoint origin = frm->ClientToScreen(TPoint{0, 0});
    for (int y = 0; y < frm->Fire2.Height(); ++y)
      for (int x = 0; x < frm->Fire2.Width(); ++x) {
        // The shot starts at the window's client corner, so the fire's place in it is the
        // difference of the two screen positions. A pixel counts as bright when its strongest
        // colour part is above 200, which lets a pure red flame count too.
        const uint32_t c = ColorToRGB(shot.Pixel(fire.X - origin.X + x, fire.Y - origin.Y + y));
        if (std::max({c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF}) > 200) ++bright;
      }
    EXPECT_GT(bright, 50);
    // The window's frame corner is the skin's.
    TSkinFile file;
    ReadSkinFile(kSkins + "/" + skin + ".skn", file);
    const TBitmap corner = ToBitmap(file.Border2.LeftTop);
    EXPECT_EQ(ColorToRGB(shot.Pixel(2, 2)), ColorToRGB(corner.Pixel(2, 2)));
  }
}


// The keyboard's focus mark on the actions button in each shipped skin: a dotted rectangle inside the face
// and nothing else changed, in a colour that stands out from the face under it (saved for people to look
// at when QUILLO_SCREENS names a folder).
TEST_F(SkinnedWindow, TheFocusMarkOnTheActionsButtonStandsOutInEachSkin) {
  frm->Show();
  TPicGameButton& button = frm->btnDropDown;
  for (const char* skin : {"Default", "DefaultBmp", "Ocean"}) {
    SCOPED_TRACE(skin);
    frm->LoadSkin(kSkins + "/" + skin + ".skn");
    ASSERT_TRUE(boxes.empty());
    frm->FormResize();
    // The focus is moved away first, so the plain picture has no mark, also in the second and
    // third skin.
    frm->txt.SetFocus();
    button.Repaint();
    const TBitmap plain = quillotest::Capture(button);
    button.SetFocus();
    ASSERT_TRUE(button.Focused());
    button.Repaint();
    const TBitmap marked = quillotest::Capture(button);
    if (const char* dir = std::getenv("QUILLO_SCREENS"))
      marked.SaveToFile(std::string(dir) + "\\chat-focus-" + skin + ".bmp");
    const int w = marked.Width(), h = marked.Height();
    int changed = 0, faint = 0, astray = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t a = ColorToRGB(plain.Pixel(x, y)), b = ColorToRGB(marked.Pixel(x, y));
        if (a == b) continue;
        ++changed;
        if (!quillotest::OnInsetOutline(x, y, w, h, 3)) ++astray;
        int contrast = 0;
        // Contrast is the largest difference in one colour part, not the sum: a change from 100,
        // 100, 100 to 100, 100, 180 counts as 80 and passes, while 40 in all three parts is faint.
        for (int shift : {0, 8, 16}) {
          const int before = static_cast<int>(a >> shift & 0xFF), after = static_cast<int>(b >> shift & 0xFF);
          contrast = std::max(contrast, std::abs(before - after));
        }
        if (contrast < 64) ++faint;
      }
    // An outline 3 pixels in is w - 6 by h - 6, which has 2 * (w - 7 + h - 7) pixels, and dots
    // cover half of them. For 80 by 24 that is 90; four are allowed to be missing, so 86 is
    // enough.
    EXPECT_GE(changed, (w - 7 + h - 7) - 4);  // every other pixel of the four sides
    EXPECT_EQ(astray, 0);
    EXPECT_LE(faint, changed / 10) << "the mark hardly shows on the face";
    frm->txt.SetFocus();
    button.Repaint();
    // Once the focus has left, the button must look exactly as before, with no dots left behind.
    EXPECT_TRUE(quillotest::SameBitmap(quillotest::Capture(button), plain));
  }
}

// The users list with the keyboard's focus: the row with the focus is framed (the list's own focus
// rectangle along the row's edge), and nothing else changes.
TEST_F(SkinnedWindow, TheUsersListFramesItsFocusedRowInEachSkin) {
  for (const char* name : {"Анна", "Борис", "Вера"}) {
    frm->lst.ImageIndices().Add()->SetValue(0);
    frm->lst.AddItem(name);
  }
  frm->Show();
  for (const char* skin : {"Default", "DefaultBmp", "Ocean"}) {
    SCOPED_TRACE(skin);
    frm->LoadSkin(kSkins + "/" + skin + ".skn");
    ASSERT_TRUE(boxes.empty());
    frm->FormResize();
    // The row is selected before both pictures are taken, so its selection is not meant to count
    // as a difference; what is left is the effect of the focus.
    frm->lst.SetItemIndex(1);
    frm->txt.SetFocus();
    frm->lst.Repaint();
    const TBitmap plain = quillotest::Capture(frm->lst);
    frm->lst.SetFocus();
    frm->lst.Repaint();
    const TBitmap focused = quillotest::Capture(frm->lst);
    if (const char* dir = std::getenv("QUILLO_SCREENS"))
      focused.SaveToFile(std::string(dir) + "\\chat-focus-users-" + skin + ".bmp");
    const TRect row = frm->lst.ItemRect(1);
    int onEdge = 0, elsewhere = 0;
    for (int y = 0; y < plain.Height(); ++y)
      for (int x = 0; x < plain.Width(); ++x) {
        if (ColorToRGB(plain.Pixel(x, y)) == ColorToRGB(focused.Pixel(x, y))) continue;
        // The row's rectangle is in the list's coordinates, so the point is made relative to the
        // row before it is tested against the outline. The test on y keeps pixels of other rows
        // out.
        const bool edge = y >= row.Top && y < row.Bottom &&
                          quillotest::OnInsetOutline(x - row.Left, y - row.Top, row.Width(), row.Height(), 0);
        ++(edge ? onEdge : elsewhere);
      }
    // Half the width is a low bar: a row of 120 by 20 has 276 edge pixels, so a dotted frame
    // changes about 138 where 61 are enough.
    EXPECT_GT(onEdge, row.Width() / 2) << "a dotted frame changes every other edge pixel";
    EXPECT_EQ(elsewhere, 0);
  }
}

}  // namespace

namespace {

TEST(InternatTest, KeysIgnoreCaseTheFirstLineWinsAndTextsKeepEverythingAfterTheFirstEquals) {
  TInternatSettings t;
  // The text mixes line ends: CR LF, a lone CR and a lone LF each end a line. The empty line and
  // the one without an equals sign count too, while the final line end starts no new line, which
  // makes six.
  t.LoadFromText("Привет=Здравствуйте\r\nno equals here\rkey=a=b \nKEY=second\n\nЁЛКА=%s и %d\r\n");
  EXPECT_EQ(t.LineCount(), 6u);
  EXPECT_EQ(t.GetText("привет"), "Здравствуйте");
  EXPECT_EQ(t.GetText("Key"), "a=b ");
  EXPECT_EQ(t.GetText("no equals here"), "");
  EXPECT_EQ(t.GetText("missing"), "");
  EXPECT_EQ(t.FormatText("ёлка", {"ель", 3}), "ель и 3");
  // A number given for %s throws instead of being turned into text, so callers must match the
  // types in the pattern.
  EXPECT_THROW(t.FormatText("ёлка", {1, 2}), EConvertError);
  // Loading a file that is not there does not throw, and it empties the table: the texts loaded
  // before are gone.
  t.LoadFromFile(TempPath("no-such-language.lan"));
  EXPECT_EQ(t.LineCount(), 0u);
  EXPECT_EQ(t.GetText("key"), "");
}

TEST(TrayIconTest, StatesShowTheirIconsAndTheBlinkFramesTakeTurns) {
  TSkinFile skin;
  ReadSkinFile(kSkins + "/Default.skn", skin);
  // Two icons for the steady states and at least two frames are needed, or there would be no turns
  // to watch.
  ASSERT_GE(skin.TrayIcons.size(), 4u);
  auto icon = [&](size_t i) {
    return TIcon::FromIcoBytes(skin.TrayIcons[i].data(), skin.TrayIcons[i].size(), 16, 16);
  };
  TPGTrayIcon95 ti;
  TIcon normal = icon(0), disabled = icon(1);
  // The handles are noted before the icons are moved into the tray icon, since the local objects
  // are not to be used after that. The tray icon must show these same handles, not copies.
  const HICON normalHandle = normal.Handle(), disabledHandle = disabled.Handle();
  ti.SetIcon(std::move(normal));
  ti.SetDisabledIcon(std::move(disabled));
  std::vector<HICON> frames;
  for (size_t i = 2; i < skin.TrayIcons.size(); ++i) {
    TIcon f = icon(i);
    frames.push_back(f.Handle());
    ti.AddAnimationIcon(std::move(f));
  }
  EXPECT_EQ(ti.CurrentIcon(), nullptr);  // not shown yet
  ti.SetActive(true);
  ti.SetState(TTrayState::tsEnabled);
  EXPECT_EQ(ti.CurrentIcon(), normalHandle);
  ti.SetState(TTrayState::tsDisabled);
  EXPECT_EQ(ti.CurrentIcon(), disabledHandle);
  ti.SetAnimationInterval(20);
  ti.SetState(TTrayState::tsAnimated);
  EXPECT_EQ(ti.CurrentIcon(), frames[0]);
  std::set<HICON> seen;
  const DWORD start = GetTickCount();
  // The frames change by timer, so messages have to be pumped. Looking every 5 ms or so at frames
  // of 20 ms is meant to catch each one. The unsigned difference stays right when the tick count
  // wraps, and the two-second limit ends the loop if the blinking stops.
  while (seen.size() < frames.size() && GetTickCount() - start < 2000) {
    Application->ProcessMessages();
    seen.insert(ti.CurrentIcon());
    Sleep(5);
  }
  EXPECT_EQ(seen, std::set<HICON>(frames.begin(), frames.end()));
  ti.SetActive(false);
  EXPECT_EQ(ti.CurrentIcon(), nullptr);

  // Damaged icon data is refused with a clear error, not a crash.
  const std::vector<uint8_t> junk = {0, 0, 1, 0, 5, 0, 1, 2, 3};
  EXPECT_THROW(TIcon::FromIcoBytes(junk.data(), junk.size(), 16, 16), EInvalidGraphic);
  std::vector<uint8_t> lying = skin.TrayIcons[0];
  // The first directory entry starts at byte 6 and holds its image size from its byte 8 on, lowest
  // byte first. The size becomes at least 16,777,215 bytes.
  lying[6 + 8] = 0xFF, lying[6 + 9] = 0xFF, lying[6 + 10] = 0xFF;  // image size far past the data
  EXPECT_THROW(TIcon::FromIcoBytes(lying.data(), lying.size(), 16, 16), EInvalidGraphic);
}

}  // namespace
