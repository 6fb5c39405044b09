// Opening and saving skin files: the previews are read from a file and written back to one.
#include <windows.h>

#include <utility>

#include "editor/MainFrm.h"
#include "editor/UtilsInterface.h"
#include "platform/Format.h"
#include "platform/TrayIcon.h"
#include "skins/SkinGraphics.h"
#include "skins/SkinIO.h"
#include "skins/SkinMedia.h"

namespace {

const char* const kSkinFilter = "Chat Skins (*.skn)|*.skn";
const char* const kCaptionTail = " - Chat skin editor";

// A step of reading that the editor refuses although the file itself is sound.
class EEditorRead : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The colon counts as a separator too, so "C:a.skn" gives "a.skn" just as "C:\skins\a.skn" does. A
// name without any separator comes back whole.
std::string WithoutFolder(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Two kinds of skin error get a text of their own, the second with the version found: version 3
// reads "Skin version: 3; Supported versions: 0". Other skin errors and all other exceptions show
// their own message.
std::string ReadErrorText(const std::exception& e) {
  if (const auto* skinError = dynamic_cast<const ESkinError*>(&e)) {
    if (skinError->Kind() == TSkinErrorKind::sekNotASkin) return "This is not a skin file!";
    if (skinError->Kind() == TSkinErrorKind::sekBadVersion)
      return Format("Skin version: %d; Supported versions: 0", {skinError->Version()});
  }
  return e.what();
}

// Goes by way of a TFont, because the style can be assigned to one and the skin's form is made
// from one. SetStyleFont is the way back.
TSkinFont StyleFont(const TFontInfo& info) {
  TFont f;
  info.AssignTo(f);
  return ToSkinFont(f);
}

// AssignFont also brings the colour of the font. With keepColour the old one is put back
// afterwards, as the name styles need.
void SetStyleFont(TFontInfo& info, const TSkinFont& font, bool keepColour = false) {
  const TColor colour = info.Color;
  info.AssignFont(ToFont(font));
  if (keepColour) info.Color = colour;
}

// GetRuleInfo hands out four values together; the other three are read just to be dropped.
TColor RuleColour(const TVellum& vl, int item) {
  uint8_t width = 0, ruleStyle = 0;
  TColor colour = clNone;
  intptr_t tag = 0;
  vl.Items().GetRuleInfo(item, width, ruleStyle, colour, tag);
  return colour;
}

}  // namespace

void TfrmMain::SetFileNameAndCaption(const std::string& fileName) {
  FFileName = fileName;
  SetCaption(WithoutFolder(fileName) + kCaptionTail);
}

// True says that a file was picked, not that it was read to its end; ReadSkinFile reports errors
// itself.
bool TfrmMain::OpenSkin() {
  if (FModified) {
    const int answer = AskYesNo("Save changes?", "Skin was modified", true);
    if (answer == IDCANCEL) return false;
    // After Yes, a save that fails or is cancelled also stops the opening, so the changes stay in
    // the editor. After No the method goes on without saving.
    if (answer == IDYES && !SaveSkin()) return false;
  }
  OpenDialog1.SetFilter(kSkinFilter);
  OpenDialog1.SetDefaultExt("skn");
  if (!OpenDialog1.Execute()) return false;
  // The name has to be set first, as ReadSkinFile takes the path from FFileName.
  SetFileNameAndCaption(OpenDialog1.FileName());
  ReadSkinFile();
  return true;
}

void TfrmMain::ReadSkinFile() {
  // Filled by reference, so the fields read before an exception are still there afterwards.
  TSkinFile skin;
  std::string error;
  bool applicable = true;
  try {
    ::ReadSkinFile(FFileName, skin);
  } catch (const std::exception& e) {
    error = ReadErrorText(e);
    // Not every error leaves something worth showing; where this says no, the previews keep the
    // skin they had.
    applicable = ReadBeforeErrorApplies(e);
  }
  // What was read before a failing field is shown all the same.
  try {
    if (applicable) ApplySkin(skin);
  } catch (const std::exception& e) {
    // The editor's own refusal comes before any later damage of the file.
    error = ReadErrorText(e);
  }
  // The message waits until the previews are filled. Returning here leaves FModified as it was: it
  // is cleared only after reading and applying without an error.
  if (!error.empty()) {
    ShowError("Error loading file: " + error, "Error");
    return;
  }
  FModified = false;
}

void TfrmMain::ApplySkin(const TSkinFile& skin) {
  // Tells whether reading got as far as a field. The method goes through the skin section by
  // section and stops at the first missing field it asks for, so the previews after that point
  // keep their old content.
  auto has = [&](TSkinField f) { return skin.Has(f); };
  // Counts on from the first piece of a border, so the eight piece fields must follow each other
  // in TSkinField in the order of Piece(i). An offset of 2 from sfBorder1Left is the field of
  // piece 2.
  auto field = [](TSkinField first, int offset) { return static_cast<TSkinField>(static_cast<int>(first) + offset); };
  // Borders.
  for (int i = 0; i < TSkinBorder::kPieceCount && has(field(TSkinField::sfBorder1Left, i)); ++i)
    gp11.SetBorderPiece(i, ToBitmap(skin.Border1.Piece(i)));
  for (int i = 0; i < TSkinBorder::kPieceCount && has(field(TSkinField::sfBorder2Left, i)); ++i)
    gp2.SetBorderPiece(i, ToBitmap(skin.Border2.Piece(i)));
  if (has(TSkinField::sfBorder2Tile)) gp2.SetBitmapTile(ToBitmap(skin.Border2Tile));
  if (has(TSkinField::sfUpperJunction)) gp12.SetBitmapLeftTop(ToBitmap(skin.UpperJunction));
  if (has(TSkinField::sfLowerJunction)) gp12.SetBitmapLeftBottom(ToBitmap(skin.LowerJunction));
  // The junction preview continues border 1 to the right: its left edge is border 1's right edge.
  gp12.SetBitmapLeft(gp11.BitmapRight());
  // Taken from gp11 and not from the skin, so that after a partial read gp12 agrees with what gp11
  // really shows, old pieces included.
  gp12.SetBitmapRight(gp11.BitmapRight());
  gp12.SetBitmapTop(gp11.BitmapTop());
  gp12.SetBitmapRightTop(gp11.BitmapRightTop());
  gp12.SetBitmapBottom(gp11.BitmapBottom());
  gp12.SetBitmapRightBottom(gp11.BitmapRightBottom());
  for (TGamePanel2* panel : {&gp11, &gp12, &gp2}) {
    panel->Redraw();
    panel->Invalidate();
  }
  // Comes after the right piece of gp11 is set, since its width decides the place.
  PlaceBorderPreview();
  // Tested after the redraw and not before, so that borders read in part are still drawn.
  if (!has(TSkinField::sfLowerJunction)) return;

  // Buttons.
  if (!has(TSkinField::sfButtonEnd)) return;
  // Converted once for both buttons, which share the end and the tile; the skin has just one of
  // each.
  const TBitmap buttonEnd = ToBitmap(skin.ButtonEnd);
  gbtn.SetBitmapLeft(buttonEnd);
  gbtnCancel.SetBitmapLeft(buttonEnd);
  if (!has(TSkinField::sfButtonTile)) return;
  const TBitmap buttonTile = ToBitmap(skin.ButtonTile);
  gbtn.SetBitmapTile(buttonTile);
  gbtnCancel.SetBitmapTile(buttonTile);
  if (!has(TSkinField::sfButtonFont)) return;
  gbtn.Font() = ToFont(skin.ButtonFont);
  gbtnCancel.Font() = gbtn.Font();
  if (!has(TSkinField::sfButtonHotColor)) return;
  gbtn.SetHotTextColor(skin.ButtonHotColor);
  if (!has(TSkinField::sfButtonShadowColor)) return;
  gbtn.SetTextShadowColor(skin.ButtonShadowColor);
  gbtnCancel.SetTextShadowColor(skin.ButtonShadowColor);
  if (!has(TSkinField::sfButtonCancelHotColor)) return;
  gbtnCancel.SetHotTextColor(skin.ButtonCancelHotColor);

  // List rows.
  if (!has(TSkinField::sfRowEnd)) return;
  // Fills the tab page down to 3 pixels above its lower edge: a client height of 300 and a top of
  // 40 give 257.
  glst.SetHeight(tsButtons.ClientHeight() - glst.Top() - 3);
  glst.SetBitmapLeft(ToBitmap(skin.RowEnd));
  if (!has(TSkinField::sfRowTile)) return;
  glst.SetBitmapTile(ToBitmap(skin.RowTile));
  // Repeated after each of the next pictures, because the method may return between them and the
  // row height must fit whatever has arrived.
  glst.FitItemHeightToEnd();
  if (!has(TSkinField::sfRowSelectedEnd)) return;
  glst.SetBitmapLeftHl(ToBitmap(skin.RowSelectedEnd));
  glst.FitItemHeightToEnd();
  if (!has(TSkinField::sfRowSelectedTile)) return;
  glst.SetBitmapTileHl(ToBitmap(skin.RowSelectedTile));
  glst.FitItemHeightToEnd();
  if (!has(TSkinField::sfRowFont)) return;
  glst.Font() = ToFont(skin.RowFont);
  glst.SetHlTextColor(glst.Font().Color());
  TFont chosenRows = glst.Font();
  // Without a private colour the chosen rows take the row font with its own colour. The test
  // stands here, ahead of the return below, so that the new font reaches these rows in either
  // case.
  if (has(TSkinField::sfRowPrivateColor)) chosenRows.SetColor(skin.RowPrivateColor);
  glst.SetChosenFont(chosenRows);
  glst.Invalidate();
  if (!has(TSkinField::sfRowPrivateColor)) return;

  // Editors.
  if (!has(TSkinField::sfEntryFont)) return;
  edit.Font() = ToFont(skin.EntryFont);
  if (!has(TSkinField::sfEntryColor)) return;
  edit.SetColor(skin.EntryColor);
  if (!has(TSkinField::sfComboFont)) return;
  cmb.Font() = ToFont(skin.ComboFont);
  if (!has(TSkinField::sfComboColor)) return;
  cmb.SetColor(skin.ComboColor);

  // Sounds: the editor keeps exactly four.
  if (!has(TSkinField::sfSoundCount)) return;
  // The exception is caught in ReadSkinFile, where its text replaces an earlier one. The sections
  // above have already been applied and stay. When reading broke off within the sounds, nothing is
  // thrown and those that arrived are used.
  if (has(TSkinField::sfSounds) && skin.Sounds.size() < kSoundSlots) throw EEditorRead("Not enough sounds!");
  // Bounded on both sides: extra sounds in the file are passed over, and missing ones leave their
  // slots as they are.
  for (size_t i = 0; i < kSoundSlots && i < skin.Sounds.size(); ++i) Sounds.Replace(i, skin.Sounds[i]);
  if (!has(TSkinField::sfSounds)) return;

  // Fire.
  if (!has(TSkinField::sfFireRed)) return;
  Fire2.SetBurning(false);
  Fire2.FirePalette().SetRed(skin.FireRed);
  if (has(TSkinField::sfFireGreen)) Fire2.FirePalette().SetGreen(skin.FireGreen);
  if (has(TSkinField::sfFireBlue)) Fire2.FirePalette().SetBlue(skin.FireBlue);
  // A skin without a mask has none: the mask of the skin edited before must not stay with it.
  if (has(TSkinField::sfFireMask)) Fire2.SetMask(ToBitmap(skin.FireMask));
  // Started again before the test below, so that a skin without a readable mask does not leave the
  // fire standing still.
  Fire2.SetBurning(true);
  if (!has(TSkinField::sfFireMask)) return;

  // Log view.
  if (!has(TSkinField::sfBackgroundKind)) return;
  if (!has(TSkinField::sfBackgroundPicture)) return;
  // A kind that is neither JPEG nor bitmap leaves this empty, and the empty picture then takes the
  // place of the old background.
  TBackgroundImage background;
  if (skin.BackgroundKind == kBackgroundJpeg) background.SetJpeg(skin.BackgroundJpeg);
  if (skin.BackgroundKind == kBackgroundBitmap) background.SetBitmap(skin.BackgroundBitmap);
  vl.SetBackgroundBitmap(background.Picture());
  imgVL = std::move(background);
  if (!has(TSkinField::sfBackgroundStyle)) return;
  // Only the low byte counts; an unknown style shows no picture, as in the chat.
  const int style = skin.BackgroundStyle & 0xFF;
  // The low byte of 257 (0x101) is 1, so it is treated as style 1. Anything above bsCentered
  // becomes 0, which keeps both the cast and the radio group within their range.
  const int styleIndex = style <= static_cast<int>(TBackgroundStyle::bsCentered) ? style : 0;
  vl.SetBackgroundStyle(static_cast<TBackgroundStyle>(styleIndex));
  rgVLBackMode.SetItemIndex(styleIndex);
  if (!has(TSkinField::sfBackgroundColor)) return;
  VLStyle1.SetColor(skin.BackgroundColor);
  TFontInfos& styles = VLStyle1.TextStyles();
  // Both rules of a message get width 1, style 0 and the same colour. The tag, 0 for info and 1
  // for private, is what vlVLMouseDown later reads to find the sub-page.
  const auto setRules = [&](int first, int second, TColor colour, intptr_t tag) {
    vl.Items().SetRuleInfo(first, 1, 0, colour, tag);
    vl.Items().SetRuleInfo(second, 1, 0, colour, tag);
  };
  // Every way out from here on passes through this, since fonts may already have changed and the
  // lines need a new layout.
  const auto finish = [&] { RelayoutPreview(); };
  if (!has(TSkinField::sfNormalFont)) return finish();
  SetStyleFont(styles[0], skin.NormalFont);
  if (!has(TSkinField::sfInfoFont)) return finish();
  SetStyleFont(styles[1], skin.InfoFont);
  if (!has(TSkinField::sfInfoRuleColor)) return finish();
  setRules(kInfoRuleAbove, kInfoRuleBelow, skin.InfoRuleColor, 0);
  if (!has(TSkinField::sfPrivateFont)) return finish();
  SetStyleFont(styles[2], skin.PrivateFont);
  if (!has(TSkinField::sfPrivateRuleColor)) return finish();
  setRules(kPrivateRuleAbove, kPrivateRuleBelow, skin.PrivateRuleColor, 1);
  if (!has(TSkinField::sfUrlFont)) return finish();
  SetStyleFont(styles[4], skin.UrlFont);
  if (!has(TSkinField::sfUrlHoverColor)) return finish();
  styles[4].HoverColor = skin.UrlHoverColor;
  if (!has(TSkinField::sfIcqFont)) return finish();
  SetStyleFont(styles[5], skin.IcqFont);
  if (!has(TSkinField::sfIcqHoverColor)) return finish();
  styles[5].HoverColor = skin.IcqHoverColor;
  if (!has(TSkinField::sfNameFont)) return finish();
  // The name styles keep their preview colours. The colour from the skin goes to FNameFontColor
  // instead, and CollectSkin writes it back from there, so it survives opening and saving.
  SetStyleFont(styles[10], skin.NameFont, true);
  SetStyleFont(styles[11], skin.NameFont, true);
  FNameFontColor = skin.NameFont.Color;
  finish();

  // Tray: normal, disabled, then the blink frames, each entry showing the picture of its place.
  if (!has(TSkinField::sfTrayCount)) return;
  ResetTrayList();
  const int count = static_cast<int>(skin.TrayIcons.size());
  // ResetTrayList has made entries 0 and 1, so the blink frames begin at 2: a skin with five icons
  // adds 2, 3 and 4.
  for (int i = 2; i < count; ++i) lvTray.AddItem("Blink", i);
  // The sample pictures go again while the entries stay; the loop below then puts the skin's own
  // pictures at the indexes the entries already name.
  ilTray.Clear();
  FTrayIcons.clear();
  for (const TSkinBytes& ico : skin.TrayIcons) {
    const TIcon icon = TIcon::FromIcoBytes(ico.data(), ico.size(), ilTray.Width(), ilTray.Height());
    ilTray.AddIcon(icon.Handle());
    // One push for each picture added, which keeps both lists parallel. The original bytes are
    // kept because the picture in ilTray has been converted to the size of that list.
    FTrayIcons.push_back(ico);
  }
  lvTray.ImagesChanged();
  if (!has(TSkinField::sfTrayIcons)) return;

  // Misc.
  if (!has(TSkinField::sfNoFace)) return;
  imgNoFace.SetPicture(ToBitmap(skin.NoFace));
  imgNoFace.Invalidate();
  // The inactive picture is a pointer because it may not have been read; null leaves the button's
  // present one alone. The button takes its size from the hot picture.
  const auto pictureButton = [&](TPicGameButton& button, const TSkinBitmap& hot, const TSkinBitmap* inactive) {
    button.SetBitmapHot(ToBitmap(hot));
    if (inactive) button.SetBitmapInactive(ToBitmap(*inactive));
    button.SetBounds(button.Left(), button.Top(), button.BitmapHot().Width(), button.BitmapHot().Height());
    button.Invalidate();
  };
  if (!has(TSkinField::sfMenuHot)) return;
  pictureButton(pgbtn1, skin.MenuHot, has(TSkinField::sfMenuInactive) ? &skin.MenuInactive : nullptr);
  if (!has(TSkinField::sfPopListHot)) return;
  pictureButton(pgbtn2, skin.PopListHot, has(TSkinField::sfPopListInactive) ? &skin.PopListInactive : nullptr);
}

// The reverse of ApplySkin: the previews are the only store of the skin, so a field added there
// must be gathered here too, or it is lost on saving.
TSkinFile TfrmMain::CollectSkin() const {
  TSkinFile skin;
  const auto border = [](const TGamePanel2& p, TSkinBorder& b) {
    for (int i = 0; i < TSkinBorder::kPieceCount; ++i) b.Piece(i) = ToSkinBitmap(p.BorderPiece(i));
  };
  border(gp11, skin.Border1);
  border(gp2, skin.Border2);
  skin.Border2Tile = ToSkinBitmap(gp2.BitmapTile());
  // Only these two pieces of gp12 are saved; its others are copies from border 1.
  skin.UpperJunction = ToSkinBitmap(gp12.BitmapLeftTop());
  skin.LowerJunction = ToSkinBitmap(gp12.BitmapLeftBottom());

  // Pictures, font and shadow come from gbtn on behalf of both buttons; the cancel button adds
  // just its hot colour.
  skin.ButtonEnd = ToSkinBitmap(gbtn.BitmapLeft());
  skin.ButtonTile = ToSkinBitmap(gbtn.BitmapTile());
  skin.ButtonFont = ToSkinFont(gbtn.Font());
  skin.ButtonHotColor = gbtn.HotTextColor();
  skin.ButtonShadowColor = gbtn.TextShadowColor();
  skin.ButtonCancelHotColor = gbtnCancel.HotTextColor();

  skin.RowEnd = ToSkinBitmap(glst.BitmapLeft());
  skin.RowTile = ToSkinBitmap(glst.BitmapTile());
  skin.RowSelectedEnd = ToSkinBitmap(glst.BitmapLeftHl());
  skin.RowSelectedTile = ToSkinBitmap(glst.BitmapTileHl());
  skin.RowFont = ToSkinFont(glst.Font());
  skin.RowPrivateColor = glst.ChosenFont().Color();

  skin.EntryFont = ToSkinFont(edit.Font());
  skin.EntryColor = edit.Color();
  skin.ComboFont = ToSkinFont(cmb.Font());
  skin.ComboColor = cmb.Color();

  // Empty slots are pushed as well, so the count is always kSoundSlots and ApplySkin accepts the
  // skin when it is opened again.
  for (size_t i = 0; i < kSoundSlots; ++i) skin.Sounds.push_back(Sounds.Slot(i));

  skin.FireRed = Fire2.FirePalette().Red();
  skin.FireGreen = Fire2.FirePalette().Green();
  skin.FireBlue = Fire2.FirePalette().Blue();
  skin.FireMask = ToSkinBitmap(Fire2.Mask());

  // The picture in the preview decides whether there is a background; imgVL then gives its form. A
  // JPEG is passed on as loaded, and if imgVL holds nothing the bitmap is taken from the preview.
  if (vl.BackgroundBitmap().Empty()) {
    skin.BackgroundKind = kBackgroundNone;
  } else if (imgVL.IsJpeg()) {
    skin.BackgroundKind = kBackgroundJpeg;
    skin.BackgroundJpeg = imgVL.Jpeg();
  } else {
    skin.BackgroundKind = kBackgroundBitmap;
    skin.BackgroundBitmap = imgVL.Empty() ? ToSkinBitmap(vl.BackgroundBitmap()) : imgVL.Bitmap();
  }
  skin.BackgroundStyle = static_cast<int32_t>(vl.BackgroundStyle());
  skin.BackgroundColor = VLStyle1.Color();
  const TFontInfos& styles = VLStyle1.TextStyles();
  skin.NormalFont = StyleFont(styles[0]);
  skin.InfoFont = StyleFont(styles[1]);
  // The upper rule speaks for the pair, as both are given the same colour wherever it is set.
  skin.InfoRuleColor = RuleColour(vl, kInfoRuleAbove);
  skin.PrivateFont = StyleFont(styles[2]);
  skin.PrivateRuleColor = RuleColour(vl, kPrivateRuleAbove);
  skin.UrlFont = StyleFont(styles[4]);
  skin.UrlHoverColor = styles[4].HoverColor;
  skin.IcqFont = StyleFont(styles[5]);
  skin.IcqHoverColor = styles[5].HoverColor;
  skin.NameFont = StyleFont(styles[10]);
  // Replaces the colour that StyleFont took from style 10, which belongs to the preview and not to
  // the skin.
  skin.NameFont.Color = FNameFontColor;

  // Every picture of the tray list as an icon: the file loaded for it when there was one, byte for byte.
  for (int i = 0; i < ilTray.Count(); ++i) {
    const TSkinBytes& kept = FTrayIcons[static_cast<size_t>(i)];
    // Reusing the file avoids converting it again, which would reduce it to the one size held in
    // ilTray. Pictures without a file, such as the samples, are encoded from their pixels.
    if (!kept.empty()) {
      skin.TrayIcons.push_back(kept);
    } else {
      const std::vector<uint32_t> pixels = ilTray.Pixels(i);
      skin.TrayIcons.push_back(EncodeIconImage(pixels.data(), ilTray.Width(), ilTray.Height()));
    }
  }

  skin.NoFace = ToSkinBitmap(imgNoFace.Picture());
  skin.MenuHot = ToSkinBitmap(pgbtn1.BitmapHot());
  skin.MenuInactive = ToSkinBitmap(pgbtn1.BitmapInactive());
  skin.PopListHot = ToSkinBitmap(pgbtn2.BitmapHot());
  skin.PopListInactive = ToSkinBitmap(pgbtn2.BitmapInactive());
  // Every field has been gathered, so the skin is marked as reaching to the end.
  skin.ReadTo = TSkinField::sfEnd;
  return skin;
}

// A skin that has no name yet is sent to the dialog, which sets one and comes back here for the
// writing.
bool TfrmMain::SaveSkin() { return FFileName.empty() ? SaveSkinAs() : WriteSkinFile(); }

bool TfrmMain::SaveSkinAs() {
  SaveDialog1.SetFilter(kSkinFilter);
  SaveDialog1.SetDefaultExt("skn");
  SaveDialog1.SetOverwritePrompt(true);
  if (!FFileName.empty()) SaveDialog1.SetFileName(FFileName);
  if (!SaveDialog1.Execute()) return false;
  // With the name set, SaveSkin goes on to WriteSkinFile and does not open the dialog again.
  SetFileNameAndCaption(SaveDialog1.FileName());
  return SaveSkin();
}

bool TfrmMain::WriteSkinFile() {
  // Checked before the file is opened, so an incomplete skin does not touch what is on disk.
  if (!CheckComplete()) return false;
  try {
    ::WriteSkinFile(FFileName, CollectSkin());
  } catch (const std::exception& e) {
    ShowError(std::string("Error saving file: ") + e.what(), "Error");
    return false;
  }
  // Reached only after the write has returned without an exception; a failed save leaves the skin
  // marked as modified.
  FModified = false;
  return true;
}

// Stops at the first incomplete group, so the user sees one message at a time. The fire mask,
// background and sounds are not asked for: a skin may do without them.
bool TfrmMain::CheckComplete() {
  const auto fail = [](const char* message) {
    ShowError(message, "Can't save");
    return false;
  };
  // Takes pointers, so the pictures are looked at in place and not copied.
  const auto all = [](std::initializer_list<const TBitmap*> pictures) {
    for (const TBitmap* p : pictures)
      if (p->Empty()) return false;
    return true;
  };
  if (!all({&gp11.BitmapLeft(), &gp11.BitmapLeftTop(), &gp11.BitmapTop(), &gp11.BitmapRightTop(),
            &gp11.BitmapRight(), &gp11.BitmapRightBottom(), &gp11.BitmapBottom(), &gp11.BitmapLeftBottom(),
            &gp2.BitmapLeft(), &gp2.BitmapLeftTop(), &gp2.BitmapTop(), &gp2.BitmapRightTop(), &gp2.BitmapRight(),
            &gp2.BitmapRightBottom(), &gp2.BitmapBottom(), &gp2.BitmapLeftBottom(), &gp2.BitmapTile(),
            &gp12.BitmapLeftTop(), &gp12.BitmapLeftBottom()}))
    return fail("Borders are not completely defined!");
  if (!all({&gbtn.BitmapLeft(), &gbtn.BitmapTile()})) return fail("Buttons are not completely defined!");
  if (!all({&glst.BitmapLeft(), &glst.BitmapTile(), &glst.BitmapLeftHl(), &glst.BitmapTileHl()}))
    return fail("List box is not completely defined!");
  // "Normal" and "Disabled" make two, so at least one blink entry is needed: a count of 3 is the
  // smallest that passes.
  if (lvTray.Count() <= 2) return fail("Tray must have \"blink\" icons!");
  if (!all({&imgNoFace.Picture(), &pgbtn1.BitmapHot(), &pgbtn1.BitmapInactive(), &pgbtn2.BitmapHot(),
            &pgbtn2.BitmapInactive()}))
    return fail("Some \"Misc\" images are not defined!");
  return true;
}
