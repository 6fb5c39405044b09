// Choosing and loading the skin of a channel into the main window and its template controls.
#include <windows.h>

#include <algorithm>

#include "chat/ChatMain.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "skins/SkinGraphics.h"
#include "skins/SkinIO.h"

namespace {

// Background style numbers of the file (the low byte); anything else shows no picture rather than a
// style no painting code knows.
TBackgroundStyle BackgroundStyleOf(int32_t value) {
  // Higher bytes are ignored: 0x0102 counts as 2 and gives the tiled style, while 0 and 5 both
  // give no picture.
  switch (value & 0xFF) {
    case 1: return TBackgroundStyle::bsStretched;
    case 2: return TBackgroundStyle::bsTiled;
    case 3: return TBackgroundStyle::bsTiledAndScrolled;
    case 4: return TBackgroundStyle::bsCentered;
    default: return TBackgroundStyle::bsNoBitmap;
  }
}

}  // namespace

std::string TfrmChat::SkinFileForChannel(int index) const {
  // The leading :: is needed: inside the class the plain name finds this member and hides the free
  // function that does the choosing.
  return ::SkinFileForChannel(ChannelList, index, ProgramDir(), FileExists);
}

void TfrmChat::LoadStartSkin() {
  // Kept in upper case so that ApplyChannelSkin can compare paths without regard to letter case.
  FStartSkin = AnsiUpperCase(SkinFileForChannel(ChosenChannel));
  LoadSkin(FStartSkin);
}

void TfrmChat::ApplyChannelSkin() {
  const std::string p = SkinFileForChannel(ChosenChannel);
  // The channel's path is upper-cased only for the comparison; LoadSkin gets it as it was found.
  if (AnsiUpperCase(p) != FStartSkin) LoadSkin(p);
}

// Builds the message in two steps: first the reason, then the sentence around it. In the built-in
// English, a file x that is no skin gives "Error loading skin: File x is not a skin file!".
std::string TfrmChat::SkinErrorText(const std::exception& e, const std::string& fileName) const {
  // The language table's patterns come from an editable file: one that does not fit its values falls
  // back to the built-in English text rather than hiding the error.
  auto localised = [this](const char* key, const char* english, std::initializer_list<TVarRec> args) {
    const std::string pattern = HasLocalisation() ? GetText(key) : std::string();
    if (!pattern.empty()) {
      // A pattern with the wrong placeholders makes Format throw. Swallowing that here lets
      // control fall through to the English pattern, which is written for the same arguments in
      // the same order.
      try {
        return Format(pattern, args);
      } catch (const EConvertError&) {
      }
    }
    return Format(english, args);
  };
  // Stays as it is for exceptions other than ESkinError and for skin errors of kinds not handled
  // below.
  std::string message = e.what();
  if (const auto* skinError = dynamic_cast<const ESkinError*>(&e)) {
    if (skinError->Kind() == TSkinErrorKind::sekNotASkin)
      message = localised("notaskin", "File %s is not a skin file!", {fileName});
    else if (skinError->Kind() == TSkinErrorKind::sekBadVersion)
      message = localised("badskinver", "Bad skin version in file %s - %d. Supported version: %d",
                          {fileName, skinError->Version(), kSkinVersion});
  }
  const std::string pattern = HasLocalisation() ? GetText("skinloaderror") : std::string();
  if (!pattern.empty()) {
    try {
      return Format(pattern, {message});
    } catch (const EConvertError&) {
    }
  }
  return "Error loading skin: " + message;
}

void TfrmChat::LoadSkin(const std::string& fileName) {
  // Declared outside the try block so that the fields read before an exception are still there to
  // be applied.
  TSkinFile skin;
  std::string error;
  bool applicable = true;
  try {
    ReadSkinFile(fileName, skin);
  } catch (const std::exception& e) {
    error = SkinErrorText(e, fileName);
    // Not every read error lets the partial data through: ReadBeforeErrorApplies decides by the
    // exception whether ApplySkin runs at all.
    applicable = ReadBeforeErrorApplies(e);
  }
  // What was read before a damaged field is applied all the same.
  try {
    if (applicable) ApplySkin(skin);
  } catch (const std::exception& e) {
    // The read error came first and is the likelier cause, so a failure while applying is reported
    // only when reading went well.
    if (error.empty()) error = SkinErrorText(e, fileName);
  }
  if (!error.empty()) {
    if (Application) Application->MessageBox(error, "", MB_ICONERROR | MB_OK);
    return;
  }
  // Comes after ApplySkin, which may have given the drop-down and list buttons new sizes. It is
  // not reached when an error was reported.
  if (HasLocalisation()) FormResize();
}

// Walks the skin's fields in a fixed order and returns at the first required one that was not
// read, so everything later keeps its previous look. If the button font is missing, for example,
// the borders and button pictures are new but the fonts, list and log are not. Later parts reuse
// what earlier ones set, so the order of the blocks matters.
void TfrmChat::ApplySkin(const TSkinFile& skin) {
  auto has = [&](TSkinField f) { return skin.Has(f); };
  // Relies on the pieces of one border being consecutive TSkinField values, in the same order as
  // the index of Piece(): offset 2 is the third piece.
  auto field = [](TSkinField first, int offset) { return static_cast<TSkinField>(static_cast<int>(first) + offset); };

  // Borders: the two templates and the junction pictures, piece by piece as far as the file goes.
  if (!has(TSkinField::sfBorder1Left)) return;
  for (int i = 0; i < TSkinBorder::kPieceCount && has(field(TSkinField::sfBorder1Left, i)); ++i)
    gp1.SetBorderPiece(i, ToBitmap(skin.Border1.Piece(i)));
  // A border cut short is still shown with the pieces it has; the check that follows then ends the
  // method if the second border was never begun.
  gp1.Redraw();
  if (!has(TSkinField::sfBorder2Left)) return;
  for (int i = 0; i < TSkinBorder::kPieceCount && has(field(TSkinField::sfBorder2Left, i)); ++i)
    gp2.SetBorderPiece(i, ToBitmap(skin.Border2.Piece(i)));
  if (has(TSkinField::sfBorder2Tile)) gp2.SetBitmapTile(ToBitmap(skin.Border2Tile));
  gp2.Redraw();
  if (!has(TSkinField::sfUpperJunction)) return;
  Image1.SetPicture(ToBitmap(skin.UpperJunction));
  if (!has(TSkinField::sfLowerJunction)) return;
  Image2.SetPicture(ToBitmap(skin.LowerJunction));

  // The visible panels copy from the templates only once both borders and junctions are in.
  // GamePanel1 must be filled before panText and panLogo, which copy from it in turn.
  GamePanel1.AssignBorders(gp2);
  GamePanel1.SetBitmapTile(gp2.BitmapTile());
  GamePanel1.Redraw();
  panText.AssignBorders(GamePanel1);
  panText.Redraw();
  panChat.AssignBorders(gp1);
  panChat.Redraw();
  // Copying the borders comes first, because the left edge set below is taken from this panel's
  // own right piece, which by then must be the new one.
  panUsers.AssignBorders(gp1);
  panUsers.SetBitmapLeftTop(Image1.Picture());
  panUsers.SetBitmapLeftBottom(Image2.Picture());
  // Its left edge is drawn with the right-edge piece; the junctions join it to the top and bottom.
  panUsers.SetBitmapLeft(panUsers.BitmapRight());
  panUsers.Redraw();
  panLogo.AssignBorders(GamePanel1);
  panLogo.WrapControl(Fire2);
  panLogo.Redraw();

  // Buttons: the template every text button copies.
  if (!has(TSkinField::sfButtonEnd)) return;
  // btnDropDown also takes its end and tile pictures from this template further down.
  gbtn.SetBitmapLeft(ToBitmap(skin.ButtonEnd));
  if (!has(TSkinField::sfButtonTile)) return;
  gbtn.SetBitmapTile(ToBitmap(skin.ButtonTile));
  if (!has(TSkinField::sfButtonFont)) return;
  gbtn.Font() = ToFont(skin.ButtonFont);
  if (!has(TSkinField::sfButtonHotColor)) return;
  gbtn.SetHotTextColor(skin.ButtonHotColor);
  if (!has(TSkinField::sfButtonShadowColor)) return;
  gbtn.SetTextShadowColor(skin.ButtonShadowColor);
  if (!has(TSkinField::sfButtonCancelHotColor)) return;
  // The template's Color property carries the hot colour for cancelling.
  gbtn.SetColor(skin.ButtonCancelHotColor);

  // List rows. The row height follows the end piece; the other pictures do not change it.
  if (!has(TSkinField::sfRowEnd)) return;
  lst.SetBitmapLeft(ToBitmap(skin.RowEnd));
  if (!has(TSkinField::sfRowTile)) return;
  lst.SetBitmapTile(ToBitmap(skin.RowTile));
  // The item height set here is the divisor with which AddUser, RemoveUser and ClearUsers work out
  // how many rows fit in the list.
  lst.FitItemHeightToEnd();
  if (!has(TSkinField::sfRowSelectedEnd)) return;
  lst.SetBitmapLeftHl(ToBitmap(skin.RowSelectedEnd));
  lst.FitItemHeightToEnd();
  if (!has(TSkinField::sfRowSelectedTile)) return;
  lst.SetBitmapTileHl(ToBitmap(skin.RowSelectedTile));
  lst.FitItemHeightToEnd();
  if (!has(TSkinField::sfRowFont)) return;
  lst.Font() = ToFont(skin.RowFont);
  lst.SetHlTextColor(lst.Font().Color());
  // The whole font is copied, so rows of chosen recipients differ from the others in colour alone,
  // and not at all if the skin's private colour was not read.
  lst.ChosenFont() = lst.Font();
  if (!has(TSkinField::sfRowPrivateColor)) return;
  lst.ChosenFont().SetColor(skin.RowPrivateColor);

  // Editors.
  if (!has(TSkinField::sfEntryFont)) return;
  txt.Font() = ToFont(skin.EntryFont);
  // Remembered apart from the control, because UpdateInputColor overwrites the font's colour while
  // recipients are marked and needs this value to go back.
  InputTextColor = txt.Font().Color();
  if (!has(TSkinField::sfEntryColor)) return;
  txt.SetColor(skin.EntryColor);
  panText.SetColor(skin.EntryColor);
  if (!has(TSkinField::sfComboFont)) return;
  btnDropDown.Font() = ToFont(skin.ComboFont);
  if (!has(TSkinField::sfComboColor)) return;
  btnDropDown.SetColor(skin.ComboColor);

  // Sounds: the stored ones replace the old, as many as were read.
  if (!has(TSkinField::sfSoundCount)) return;
  // The old sounds go as soon as the count has been read, so a skin with a count of zero leaves
  // the chat without sounds.
  Sounds.Clear();
  for (const TSkinBytes& wav : skin.Sounds) Sounds.Add(wav);
  if (!has(TSkinField::sfSounds)) return;

  // Fire.
  if (!has(TSkinField::sfFireRed)) return;
  // The three channels are set one by one; a skin that ends after red combines its red with the
  // previous green and blue.
  Fire2.FirePalette().SetRed(skin.FireRed);
  if (!has(TSkinField::sfFireGreen)) return;
  Fire2.FirePalette().SetGreen(skin.FireGreen);
  if (!has(TSkinField::sfFireBlue)) return;
  Fire2.FirePalette().SetBlue(skin.FireBlue);
  // Only the flag is required here. A missing mask picture does not end the method by itself,
  // unlike most of the fields around it.
  if (!has(TSkinField::sfFireMaskFlag)) return;
  // A skin without a mask leaves the fire's mask as it was.
  if (has(TSkinField::sfFireMask) && !skin.FireMask.Empty()) Fire2.SetMask(ToBitmap(skin.FireMask));

  // Log view.
  if (!has(TSkinField::sfBackgroundKind)) return;
  // The kind alone is enough to remove the picture. A new one waits for its data, so a skin that
  // ends inside the picture keeps the old background.
  if (skin.BackgroundKind == kBackgroundNone) vl.SetBackgroundBitmap(TBitmap());
  if (!has(TSkinField::sfBackgroundPicture)) return;
  if (skin.BackgroundKind == kBackgroundJpeg) vl.SetBackgroundBitmap(ToBitmap(skin.BackgroundJpeg.Picture()));
  if (skin.BackgroundKind == kBackgroundBitmap) vl.SetBackgroundBitmap(ToBitmap(skin.BackgroundBitmap));
  if (!has(TSkinField::sfBackgroundStyle)) return;
  vl.SetBackgroundStyle(BackgroundStyleOf(skin.BackgroundStyle));
  if (!has(TSkinField::sfBackgroundColor)) return;
  TVLStyle& sheet = dm.VLStyle1;
  sheet.SetColor(skin.BackgroundColor);
  // Assigns one font to several text styles. Assigning also replaces the colour, so with
  // keepColour the old one is saved before and put back after.
  auto fontInto = [&](const TSkinFont& font, std::initializer_list<int> styles, bool keepColour = false) {
    const TFont f = ToFont(font);
    for (int s : styles) {
      TFontInfo& info = sheet.TextStyles()[s];
      const TColor colour = info.Color;
      info.AssignFont(f);
      if (keepColour) info.Color = colour;
    }
  };
  if (!has(TSkinField::sfNormalFont)) return;
  fontInto(skin.NormalFont, {0, 12, 13});
  TFontInfo& italic = sheet.TextStyles()[13];
  // A toggle, so style 13 stands out from style 0 even when the skin's normal font is itself
  // italic. It depends on the font having just been assigned; otherwise each skin load would flip
  // it back.
  italic.Style ^= fsItalic;
  if (!has(TSkinField::sfInfoFont)) return;
  fontInto(skin.InfoFont, {1, 14});
  // Has to follow fontInto, which has just given style 14 the info font's colour.
  sheet.TextStyles()[14].Color = static_cast<TColor>(0x000000FF);
  if (!has(TSkinField::sfInfoRuleColor)) return;
  NoticeRuleColor = skin.InfoRuleColor;
  if (!has(TSkinField::sfPrivateFont)) return;
  fontInto(skin.PrivateFont, {2});
  if (!has(TSkinField::sfPrivateRuleColor)) return;
  PrivateRuleColor = skin.PrivateRuleColor;
  if (!has(TSkinField::sfUrlFont)) return;
  fontInto(skin.UrlFont, {4});
  if (!has(TSkinField::sfUrlHoverColor)) return;
  sheet.TextStyles()[4].HoverColor = skin.UrlHoverColor;
  if (!has(TSkinField::sfIcqFont)) return;
  fontInto(skin.IcqFont, {5});
  if (!has(TSkinField::sfIcqHoverColor)) return;
  sheet.TextStyles()[5].HoverColor = skin.IcqHoverColor;
  if (!has(TSkinField::sfNameFont)) return;
  // These six styles keep their own colours and take only the rest of the font from the skin.
  fontInto(skin.NameFont, {6, 7, 8, 9, 10, 11}, true);
  // New fonts change the size of the text, so the log is laid out again, once, after the last
  // style is set.
  vl.LayoutAll();

  // Tray: normal icon, disabled icon, then the blink frames.
  if (!has(TSkinField::sfTrayCount)) return;
  // Without this the new blink frames would be added behind those of the previous skin.
  ti.ClearAnimation();
  for (size_t i = 0; i < skin.TrayIcons.size(); ++i) {
    const TSkinBytes& ico = skin.TrayIcons[i];
    // Icons are asked for in the system's small icon size. Of five stored icons, the first becomes
    // the normal one, the second the disabled one and the last three the blink frames.
    TIcon icon = TIcon::FromIcoBytes(ico.data(), ico.size(), GetSystemMetrics(SM_CXSMICON),
                                     GetSystemMetrics(SM_CYSMICON));
    if (i == 0) ti.SetIcon(std::move(icon));
    else if (i == 1) ti.SetDisabledIcon(std::move(icon));
    else ti.AddAnimationIcon(std::move(icon));
  }
  if (!has(TSkinField::sfTrayIcons)) return;

  // Misc.
  if (!has(TSkinField::sfNoFace)) return;
  // The picture must stay at index 0 however many skins are loaded, so it is replaced there and
  // added only while the list is empty.
  if (dm.ilUnknown.Count() > 0) dm.ilUnknown.Replace(0, ToBitmap(skin.NoFace));
  else dm.ilUnknown.Add(ToBitmap(skin.NoFace));
  if (!has(TSkinField::sfMenuHot)) return;
  // Depends on the button and panel blocks above having run, since these pictures are taken from
  // gbtn and GamePanel1 and not from the skin directly.
  btnDropDown.SetBitmapLeft(gbtn.BitmapLeft());
  btnDropDown.SetBitmapTile(gbtn.BitmapTile());
  btnDropDown.SetBitmapBack(GamePanel1.BitmapTile());
  btnDropDown.SetBitmapHot(ToBitmap(skin.MenuHot));
  if (!has(TSkinField::sfMenuInactive)) return;
  btnDropDown.SetBitmapInactive(ToBitmap(skin.MenuInactive));
  // Room for the picture between two end pieces: a hot picture 16 wide with ends of 5 gives 26.
  // The end and hot pictures must therefore be set first.
  btnDropDown.SetWidth(btnDropDown.BitmapHot().Width() + 2 * btnDropDown.BitmapLeft().Width());
  btnDropDown.SetHeight(btnDropDown.BitmapLeft().Height());
  if (!has(TSkinField::sfPopListHot)) return;
  // Takes the entry field's colour, set from the skin above, so the button matches the field.
  btnPopList.SetColor(txt.Color());
  btnPopList.SetBitmapHot(ToBitmap(skin.PopListHot));
  if (!has(TSkinField::sfPopListInactive)) return;
  btnPopList.SetBitmapInactive(ToBitmap(skin.PopListInactive));
  // Two pixels more than the hot picture in each direction: 10 x 8 gives a button of 12 x 10.
  btnPopList.SetWidth(btnPopList.BitmapHot().Width() + 2);
  btnPopList.SetHeight(btnPopList.BitmapHot().Height() + 2);
}
