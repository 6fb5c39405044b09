// The editing commands of the editor's pages: each changes a preview, which is the skin being edited.
#include <windows.h>

#include <utility>

#include "editor/MainFrm.h"
#include "editor/UtilsInterface.h"
#include "platform/Files.h"
#include "platform/TrayIcon.h"
#include "skins/SkinGraphics.h"
#include "skins/SkinJpeg.h"
#include "skins/SkinMedia.h"

namespace {

// Files the editor takes in whole; none a skin could use comes near these.
constexpr uint64_t kMaxPictureFileBytes = 32u * 1024 * 1024;
// One mebibyte, 1,048,576 bytes. LoadIconFromFile passes it to ReadWholeFile, so it bounds the
// file and not the size of the picture in it.
constexpr uint64_t kMaxIconFileBytes = 1024 * 1024;
constexpr uint64_t kMaxWaveFileBytes = 16u * 1024 * 1024;

const char* const kBitmapFilter = "Bitmaps (*.bmp)|*.bmp";
const char* const kBackgroundFilter = "Bitmaps (*.bmp;*.jpg;*.jpeg)|*.bmp;*.jpg;*.jpeg";
const char* const kIconFilter = "Icons (*.ico)|*.ico";
const char* const kWaveFilter = "Wave Sound (*.wav)|*.wav";

// Failure leaves as an exception, so callers run this inside their try block, where the same
// handler also answers for whatever the decoders refuse.
TSkinBytes ReadWholeFile(const std::string& path, uint64_t maxBytes) {
  std::string bytes;
  if (!ReadFileBytes(path, maxBytes, bytes)) throw std::runtime_error("cannot read " + path);
  return TSkinBytes(bytes.begin(), bytes.end());
}

// Decides by content, since the background filter lets both formats through and an extension may
// lie. A JPEG starts with FF D8; the length test comes first, so an empty or one-byte file gives
// false and goes to the bitmap reader, which has to judge it.
bool IsJpegImage(const TSkinBytes& bytes) { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

bool SameSize(const TBitmap& a, const TBitmap& b) { return a.Width() == b.Width() && a.Height() == b.Height(); }

// These values are passed to ShowVLPage as page numbers, from 0 for vlpBack to 6 for vlpName. An
// entry put in the middle would renumber the ones after it.
enum TVLPage { vlpBack, vlpNormal, vlpInfo, vlpPrivate, vlpURL, vlpICQ, vlpName };

}  // namespace

// ---- shared steps ----

bool TfrmMain::LoadBitmapFromFile(TBitmap& Target) {
  // The dialog is shared by several commands, so each sets its own filter and extension before
  // Execute; otherwise those of the last command would still apply.
  OpenDialog1.SetFilter(kBitmapFilter);
  OpenDialog1.SetDefaultExt("bmp");
  // Cancel and failure both give false, but only failure shows a message. Callers can therefore
  // simply return without telling the user anything more.
  if (!OpenDialog1.Execute()) return false;
  try {
    // The file is outside input: the checked reader, not the system's loader.
    Target = ToBitmap(TSkinBitmap::FromFile(ReadWholeFile(OpenDialog1.FileName(), kMaxPictureFileBytes)));
    return true;
  } catch (const std::exception&) {
    ShowError("Error loading file", "");
    return false;
  }
}

// Target receives the raw file and not the decoded icon, because CollectSkin writes these bytes
// back unchanged. It is assigned last, so it keeps its old content whenever the result is false.
bool TfrmMain::LoadIconFromFile(TSkinBytes& Target) {
  OpenDialog1.SetFilter(kIconFilter);
  OpenDialog1.SetDefaultExt("ico");
  if (!OpenDialog1.Execute()) return false;
  try {
    TSkinBytes bytes = ReadWholeFile(OpenDialog1.FileName(), kMaxIconFileBytes);
    // No result is looked at here: only an exception keeps the bytes from going further.
    CheckIconImage(bytes.data(), bytes.size());
    // Refused here rather than when the chat puts it in the tray.
    TIcon::FromIcoBytes(bytes.data(), bytes.size(), ilTray.Width(), ilTray.Height());
    Target = std::move(bytes);
    return true;
  } catch (const std::exception&) {
    ShowError("Error loading file", "");
    return false;
  }
}

// Lays the left edge of gp12 over the right edge of gp11, so that the two look like one continued
// border. With gp11 at 10, 200 wide and a right piece 8 wide, gp12 starts at 10 + 200 - 8 = 202.
// The right piece must already be set in gp11, and a new one calls for a new placement.
void TfrmMain::PlaceBorderPreview() {
  gp12.SetLeft(gp11.Left() + gp11.Width() - gp11.BitmapRight().Width());
}

// Brings three parallel things back to their start: the pictures in ilTray, the file bytes in
// FTrayIcons and the entries of lvTray. Entry i shows picture i, whose file is FTrayIcons[i]; the
// other tray commands rely on this and must keep all three in step.
void TfrmMain::ResetTrayList() {
  FTrayIcons.clear();
  lvTray.Clear();
  ilTray.Clear();
  ilTray.AddImages(ilSample);
  // Two empty byte entries go with "Normal" and "Disabled". Empty means that no icon file was
  // loaded, and CollectSkin then encodes the picture itself.
  FTrayIcons.resize(2);
  lvTray.AddItem("Normal", 0);
  lvTray.AddItem("Disabled", 1);
  lvTray.ImagesChanged();
  lvTray.SetItemIndex(0);
}

// The parameter is both the colour the dialog opens with and the answer. On cancel it stays as it
// was, and callers leave the preview and the modified state alone.
bool TfrmMain::RunColorDialog(TColor& color) {
  ColorDialog1.SetColor(color);
  if (!ColorDialog1.Execute()) return false;
  color = ColorDialog1.Color();
  return true;
}

// ---- "Chat" ----

void TfrmMain::vlVLMouseDown(int ItemNo) {
  // A negative number means that no item was hit, so the click is taken as one on the background.
  if (ItemNo < 0) {
    ShowVLPage(vlpBack);
    return;
  }
  const int style = vl.Items().GetItemStyle(ItemNo);
  // A rule has no text style of its own to tell which message it frames; its tag does, 0 for info
  // and 1 for private. ApplySkin sets the same tags, and RuleColorClick has to carry them over.
  if (style == vlsRule) {
    const intptr_t tag = vl.Items().ItemTagOf(ItemNo);
    if (tag == 0) ShowVLPage(vlpInfo);
    if (tag == 1) ShowVLPage(vlpPrivate);
    return;
  }
  // The case numbers are the indexes into VLStyle1.TextStyles(): ApplySkin puts the normal font at
  // 0, info at 1, private at 2, URL at 4, ICQ at 5 and the name font at both 10 and 11.
  switch (style) {
    case 0: ShowVLPage(vlpNormal); break;
    case 1: ShowVLPage(vlpInfo); break;
    case 2: ShowVLPage(vlpPrivate); break;
    case 4: ShowVLPage(vlpURL); break;
    case 5: ShowVLPage(vlpICQ); break;
    case 10:
    case 11: ShowVLPage(vlpName); break;
    default: break;  // a portrait: the sub-page stays
  }
}

void TfrmMain::btnVLPicClick() {
  OpenDialog1.SetFilter(kBackgroundFilter);
  OpenDialog1.SetDefaultExt("bmp");
  if (!OpenDialog1.Execute()) return;
  SetModified();
  // Decoded completely before anything changes: a failed load leaves picture and preview as they were.
  try {
    TSkinBytes bytes = ReadWholeFile(OpenDialog1.FileName(), kMaxPictureFileBytes);
    TBackgroundImage loaded;
    // The content picks the decoder, so a JPEG named .bmp still loads as a JPEG.
    if (IsJpegImage(bytes))
      loaded.SetJpeg(TSkinJpeg::FromBytes(std::move(bytes)));
    else
      loaded.SetBitmap(TSkinBitmap::FromFile(std::move(bytes)));
    // The preview takes its picture before the move, which would leave nothing dependable in
    // loaded. Both copies are needed: vl draws the picture, while imgVL keeps the loaded form, so
    // that a JPEG is saved as a JPEG.
    vl.SetBackgroundBitmap(loaded.Picture());
    imgVL = std::move(loaded);
  } catch (const std::exception&) {
    ShowError("Error loading file", "Error");
  }
  RepaintPreview();
}

void TfrmMain::btnVLClearPicClick() {
  // Both holders are emptied together. CollectSkin looks at the picture in vl to decide whether
  // there is a background at all, and at imgVL for its format.
  vl.SetBackgroundBitmap(TBitmap());
  imgVL.Clear();
  SetModified();
  RepaintPreview();
}

void TfrmMain::btnVLColorClick() {
  TColor c = VLStyle1.Color();
  if (!RunColorDialog(c)) return;
  VLStyle1.SetColor(c);
  SetModified();
  RepaintPreview();
}

void TfrmMain::rgVLBackModeClick() {
  const int index = rgVLBackMode.ItemIndex();
  // Without a chosen button the index is -1, which is no style. Any other index is cast straight
  // to TBackgroundStyle, so the buttons must stand in the order of that enum.
  if (index < 0) return;
  vl.SetBackgroundStyle(static_cast<TBackgroundStyle>(index));
  SetModified();
  RepaintPreview();
}

void TfrmMain::StyleFontClick(int style) {
  // A reference into the style table: assigning to info changes the style that the preview uses,
  // with no step to write it back.
  TFontInfo& info = VLStyle1.TextStyles()[style];
  info.AssignTo(FontDialog1.Font());
  if (!FontDialog1.Execute()) return;
  info.AssignFont(FontDialog1.Font());
  SetModified();
  // A new font can change the height and width of the text, so the lines are laid out again; a
  // plain colour change, as in StyleColorClick, needs just a repaint.
  RelayoutPreview();
}

void TfrmMain::StyleColorClick(int style) {
  TFontInfo& info = VLStyle1.TextStyles()[style];
  TColor c = info.Color;
  if (!RunColorDialog(c)) return;
  info.Color = c;
  SetModified();
  RepaintPreview();
}

void TfrmMain::StyleHoverClick(int style) {
  TFontInfo& info = VLStyle1.TextStyles()[style];
  // clNone means that the style has no hover colour of its own; the dialog then opens with the
  // general one. Cancelling leaves clNone in place, so the style gets its own colour only after a
  // choice.
  TColor c = info.HoverColor != clNone ? info.HoverColor : VLStyle1.HoverColor();
  if (!RunColorDialog(c)) return;
  info.HoverColor = c;
  SetModified();
  RelayoutPreview();
}

void TfrmMain::RuleColorClick(int firstRule, int secondRule, intptr_t) {
  uint8_t width = 0, ruleStyle = 0;
  TColor colour = clNone;
  intptr_t tag = 0;
  // SetRuleInfo takes all four values at once, so the current ones are read first and just the
  // colour is exchanged. Losing the tag would break the choice of sub-page in vlVLMouseDown. The
  // second rule receives the width, style and tag of the first.
  vl.Items().GetRuleInfo(firstRule, width, ruleStyle, colour, tag);
  // A rule without a colour starts the dialog with the colour of normal text.
  TColor c = colour != clNone ? colour : VLStyle1.TextStyles()[0].Color;
  if (!RunColorDialog(c)) return;
  vl.Items().SetRuleInfo(firstRule, width, ruleStyle, c, tag);
  vl.Items().SetRuleInfo(secondRule, width, ruleStyle, c, tag);
  SetModified();
  RepaintPreview();
}

void TfrmMain::btnvlNameFontClick() {
  VLStyle1.TextStyles()[10].AssignTo(FontDialog1.Font());
  if (!FontDialog1.Execute()) return;
  // Both name styles get the same font, but each keeps its own colour: AssignFont would overwrite
  // it with the one from the dialog, so it is saved before and put back after. The colour written
  // to the skin comes from FNameFontColor.
  for (int style : {10, 11}) {
    TFontInfo& info = VLStyle1.TextStyles()[style];
    const TColor own = info.Color;
    info.AssignFont(FontDialog1.Font());
    info.Color = own;
  }
  SetModified();
  RelayoutPreview();
}

// ---- "Sounds" ----

void TfrmMain::btnBrowseWavClick() {
  const int item = lstWav.ItemIndex();
  if (item < 0) return;
  // Playback ends before the dialog opens, and so also when the user then cancels.
  Sounds.Stop();
  OpenDialog1.SetFilter(kWaveFilter);
  OpenDialog1.SetDefaultExt("wav");
  if (!OpenDialog1.Execute()) return;
  try {
    TSkinBytes wav = ReadWholeFile(OpenDialog1.FileName(), kMaxWaveFileBytes);
    // Any format the system may have a codec for, but only a structure the player can walk: it trusts
    // the sizes inside the image.
    CheckWaveImage(wav.data(), wav.size());
    // The list index is also the slot number. The slot is replaced after the check has passed, so
    // a refused file leaves the old sound in place.
    Sounds.Replace(static_cast<size_t>(item), std::move(wav));
    SetModified();
  } catch (const std::exception&) {
    ShowError("Error reading file", "");
  }
}

void TfrmMain::btnClearWavClick() {
  const int item = lstWav.ItemIndex();
  if (item < 0) return;
  // An empty byte array stands for no sound; the slot itself remains, because a skin is saved with
  // all its slots.
  Sounds.Replace(static_cast<size_t>(item), {});
  SetModified();
}

void TfrmMain::btnPlayWavClick() {
  const int item = lstWav.ItemIndex();
  if (item < 0) return;
  if (!Sounds.Play(static_cast<size_t>(item))) ShowError("There is no wave", "Error");
}

// ---- "Tray" ----

void TfrmMain::btnAddIconClick() {
  // A new entry starts with the first sample picture until btnBrowseIconClick replaces it.
  const std::vector<uint32_t> sample = ilSample.Pixels(0);
  const int image = ilTray.AddPixels(sample.data(), ilSample.Width(), ilSample.Height());
  // The empty entry keeps FTrayIcons as long as ilTray, and tells CollectSkin to encode the
  // picture, as no file belongs to it.
  FTrayIcons.emplace_back();
  const int entry = lvTray.AddItem("Blink", image);
  lvTray.ImagesChanged();
  lvTray.SetItemIndex(entry);
  SetModified();
}

void TfrmMain::btnDeleteIconClick() {
  const int entry = SelectedTrayEntry();
  if (entry < 0) return;
  // Entries 0 and 1 are "Normal" and "Disabled", whose places have a fixed meaning in the skin;
  // the blink frames start at 2.
  if (entry <= 1) {
    ShowError("Please delete only \"blink\" items", "Can't delete");
    return;
  }
  const int image = lvTray.ItemImageIndex(entry);
  // Picture and file bytes go at the same index. Removing one without the other would pair every
  // later picture with the wrong file.
  if (image >= 0 && image < ilTray.Count()) {
    ilTray.Delete(image);
    FTrayIcons.erase(FTrayIcons.begin() + image);
  }
  lvTray.DeleteItem(entry);
  // The pictures behind the deleted one have moved down by one, so the entries behind it must
  // follow. After deleting entry 3 of 0 to 4, the old entry 4 stands at 3 and its picture index
  // goes from 4 to 3.
  for (int i = entry; i < lvTray.Count(); ++i) lvTray.SetItemImageIndex(i, lvTray.ItemImageIndex(i) - 1);
  lvTray.ImagesChanged();
  // Selects the entry that moved into the gap, or the new last one: deleting 4 of five entries
  // gives min(4, 3) = 3.
  lvTray.SetItemIndex(std::min(entry, lvTray.Count() - 1));
  SetModified();
}

void TfrmMain::btnBrowseIconClick() {
  const int entry = SelectedTrayEntry();
  if (entry < 0) return;
  const int image = lvTray.ItemImageIndex(entry);
  if (image < 0 || image >= ilTray.Count()) return;
  TSkinBytes ico;
  if (!LoadIconFromFile(ico)) return;
  // Repeats the conversion that LoadIconFromFile has just made with the same bytes and size; that
  // one served as a test and its icon was dropped.
  const TIcon icon = TIcon::FromIcoBytes(ico.data(), ico.size(), ilTray.Width(), ilTray.Height());
  ilTray.ReplaceIcon(image, icon.Handle());
  // Moved after the icon has been made from it. These bytes are what saving writes, so they must
  // belong to the picture just put in ilTray.
  FTrayIcons[static_cast<size_t>(image)] = std::move(ico);
  lvTray.ImagesChanged();
  SetModified();
}

// Moves pictures, not entries: the entries keep their text and index and show what now lies at
// their place. Callers therefore move the selection themselves, to follow the picture.
void TfrmMain::MoveTrayPicture(int from, int to) {
  ilTray.Move(from, to);
  // A swap matches a move only between neighbours, and both callers pass places that differ by
  // one. A longer move would need the bytes in between shifted too.
  std::swap(FTrayIcons[static_cast<size_t>(from)], FTrayIcons[static_cast<size_t>(to)]);
  lvTray.ImagesChanged();
}

void TfrmMain::btnUpIconClick() {
  const int entry = SelectedTrayEntry();
  // Entry 3 is the first that can go up, to place 2. Moving entry 2 would exchange a blink frame
  // with the "Disabled" picture.
  if (entry < 3 || entry >= ilTray.Count()) return;
  MoveTrayPicture(entry, entry - 1);
  lvTray.SetItemIndex(entry - 1);
  SetModified();
}

void TfrmMain::btnDownIconClick() {
  const int entry = SelectedTrayEntry();
  // The last entry has no neighbour below: of five entries, 3 is the last that can go down. The
  // third test asks the same of the picture list, as the entry number is used there as an index.
  if (entry < 2 || entry >= lvTray.Count() - 1 || entry + 1 >= ilTray.Count()) return;
  MoveTrayPicture(entry, entry + 1);
  lvTray.SetItemIndex(entry + 1);
  SetModified();
}

// ---- "Fire" ----

void TfrmMain::btnPaletteClick() {
  // The fire is stopped while its palette is edited and started again at the end; the mask
  // commands do the same.
  Fire2.SetBurning(false);
  const TpalColor& palette = Fire2.FirePalette();
  // Copied as numbers, because palette is a reference to the very object being edited and would
  // otherwise be compared with itself. This way, closing the editor without a change does not mark
  // the skin as modified.
  const int32_t red = palette.Red(), green = palette.Green(), blue = palette.Blue();
  Fire2.EditPalette();
  if (palette.Red() != red || palette.Green() != green || palette.Blue() != blue) SetModified();
  Fire2.SetBurning(true);
}

void TfrmMain::btnMaskClick() {
  Fire2.SetBurning(false);
  TBitmap mask;
  // No early return on failure: the fire has to be started again on this way out too.
  if (LoadBitmapFromFile(mask)) {
    Fire2.SetMask(mask);
    SetModified();
  }
  Fire2.SetBurning(true);
}

void TfrmMain::btnClearMaskClick() {
  Fire2.SetBurning(false);
  Fire2.SetMask(TBitmap());
  SetModified();
  Fire2.SetBurning(true);
}

// ---- "Borders" ----

void TfrmMain::BorderPieceClick(TButton& button) {
  using TSetter = void (TGamePanel2::*)(const TBitmap&);
  // Ties each button to the panel and setter it fills. gp11 shows border 1, gp2 border 2 and gp12
  // the junction, whose left corners are saved as the upper and lower junction. A new piece needs
  // a row here, and also its place in CollectSkin, ApplySkin and CheckComplete.
  const struct {
    TButton* button;
    TGamePanel2* panel;
    TSetter setter;
    bool alsoJunctionPreview;  // gp12 shows the same piece of border 1
  } pieces[] = {
      {&btnLT1, &gp11, &TGamePanel2::SetBitmapLeftTop, false},
      {&btnL1, &gp11, &TGamePanel2::SetBitmapLeft, false},
      {&btnLB1, &gp11, &TGamePanel2::SetBitmapLeftBottom, false},
      {&btnT1, &gp11, &TGamePanel2::SetBitmapTop, true},
      {&btnRT1, &gp11, &TGamePanel2::SetBitmapRightTop, true},
      {&btnB1, &gp11, &TGamePanel2::SetBitmapBottom, true},
      {&btnR1, &gp11, &TGamePanel2::SetBitmapRight, false},
      {&btnRB1, &gp12, &TGamePanel2::SetBitmapRightBottom, false},
      {&btnVR, &gp12, &TGamePanel2::SetBitmapLeftTop, false},
      {&btnHT, &gp12, &TGamePanel2::SetBitmapLeftBottom, false},
      {&btnLT2, &gp2, &TGamePanel2::SetBitmapLeftTop, false},
      {&btnT2, &gp2, &TGamePanel2::SetBitmapTop, false},
      {&btnRT2, &gp2, &TGamePanel2::SetBitmapRightTop, false},
      {&btnL2, &gp2, &TGamePanel2::SetBitmapLeft, false},
      {&btnR2, &gp2, &TGamePanel2::SetBitmapRight, false},
      {&btnLB2, &gp2, &TGamePanel2::SetBitmapLeftBottom, false},
      {&btnB2, &gp2, &TGamePanel2::SetBitmapBottom, false},
      {&btnRB2, &gp2, &TGamePanel2::SetBitmapRightBottom, false},
      {&bmpTile, &gp2, &TGamePanel2::SetBitmapTile, false},
  };
  for (const auto& p : pieces) {
    // Buttons are told apart by address, so the reference passed in must be the member itself.
    if (p.button != &button) continue;
    TBitmap piece;
    if (!LoadBitmapFromFile(piece)) return;
    (p.panel->*p.setter)(piece);
    if (p.alsoJunctionPreview) (gp12.*p.setter)(piece);
    // The right piece of border 1 is both sides of gp12. Its width also decides where gp12 starts,
    // and gp11 already has the new piece when the place is worked out.
    if (p.button == &btnR1) {
      PlaceBorderPreview();
      gp12.SetBitmapRight(piece);
      gp12.SetBitmapLeft(piece);
    }
    // This piece went to gp12 first and is copied to gp11, from which CollectSkin takes all of
    // border 1.
    if (p.button == &btnRB1) gp11.SetBitmapRightBottom(piece);
    for (TGamePanel2* panel : {&gp11, &gp12, &gp2}) {
      panel->Redraw();
      panel->Invalidate();
    }
    SetModified();
    return;
  }
}

// ---- "Buttons" ----

void TfrmMain::ButtonPictureClick(bool tile) {
  TBitmap picture;
  if (!LoadBitmapFromFile(picture)) return;
  // Both buttons wear the same pictures. CollectSkin reads them from gbtn alone, so the two must
  // not drift apart.
  for (TGameButton* b : {&gbtn, &gbtnCancel}) {
    if (tile)
      b->SetBitmapTile(picture);
    else
      b->SetBitmapLeft(picture);
  }
  SetModified();
}

void TfrmMain::ListPictureClick(TButton& button) {
  TBitmap picture;
  if (!LoadBitmapFromFile(picture)) return;
  if (&button == &btnlstL) glst.SetBitmapLeft(picture);
  if (&button == &btnlstTile) glst.SetBitmapTile(picture);
  if (&button == &btnlstLSel) glst.SetBitmapLeftHl(picture);
  if (&button == &btnlstTileSel) glst.SetBitmapTileHl(picture);
  // The row height follows the end picture, so it is fitted again after the pictures change.
  glst.FitItemHeightToEnd();
  glst.Invalidate();
  SetModified();
}

void TfrmMain::btnntnFontClick() {
  FontDialog1.Font() = gbtn.Font();
  if (!FontDialog1.Execute()) return;
  gbtn.Font() = FontDialog1.Font();
  gbtnCancel.Font() = FontDialog1.Font();
  gbtn.Invalidate();
  gbtnCancel.Invalidate();
  SetModified();
}

void TfrmMain::ButtonColorClick(TButton& button) {
  // The hot colour belongs to one button, the shadow to both. Any button other than
  // btnbtnCancelHot works on gbtn, which is also where the shadow's starting colour comes from.
  TGameButton& target = &button == &btnbtnCancelHot ? gbtnCancel : gbtn;
  const bool shadow = &button == &btnbtnShadow;
  TColor c = shadow ? target.TextShadowColor() : target.HotTextColor();
  if (!RunColorDialog(c)) return;
  if (shadow) {
    gbtn.SetTextShadowColor(c);
    gbtnCancel.SetTextShadowColor(c);
  } else {
    target.SetHotTextColor(c);
  }
  SetModified();
}

void TfrmMain::btnlstFontClick() {
  FontDialog1.Font() = glst.Font();
  if (!FontDialog1.Execute()) return;
  const TFont& chosen = FontDialog1.Font();
  glst.Font() = chosen;
  // Highlighted text takes the colour of the normal rows; it has no field of its own in the skin.
  glst.SetHlTextColor(chosen.Color());
  // Chosen rows get the new typeface but keep their colour, which the skin stores separately as
  // RowPrivateColor.
  TFont chosenRows = chosen;
  chosenRows.SetColor(glst.ChosenFont().Color());
  glst.SetChosenFont(chosenRows);
  glst.Invalidate();
  SetModified();
}

void TfrmMain::btnlstFontColorClick() {
  TColor c = glst.Font().Color();
  if (!RunColorDialog(c)) return;
  glst.Font().SetColor(c);
  glst.SetHlTextColor(c);
  glst.Invalidate();
  SetModified();
}

void TfrmMain::btnlstPrivateClick() {
  TColor c = glst.ChosenFont().Color();
  if (!RunColorDialog(c)) return;
  // Changed in a copy and set back as a whole, so that the control learns of the new font through
  // its setter.
  TFont chosenRows = glst.ChosenFont();
  chosenRows.SetColor(c);
  glst.SetChosenFont(chosenRows);
  glst.Invalidate();
  SetModified();
}

// ---- "Editors" ----

void TfrmMain::EditorFontClick(TWinControl& preview) {
  FontDialog1.Font() = preview.Font();
  if (!FontDialog1.Execute()) return;
  preview.Font() = FontDialog1.Font();
  preview.Invalidate();
  SetModified();
}

void TfrmMain::EditorColorClick(TWinControl& preview) {
  TColor c = preview.Color();
  if (!RunColorDialog(c)) return;
  preview.SetColor(c);
  preview.Invalidate();
  SetModified();
}

// ---- "Misc" ----

void TfrmMain::btnNoFaceClick() {
  TBitmap picture;
  if (!LoadBitmapFromFile(picture)) return;
  // Checked before the preview is touched: a picture of 40x41 leaves the old one in place and the
  // skin unmodified.
  if (picture.Width() != 40 || picture.Height() != 40) {
    ShowError("Image must be 40x40", "Invalid Size");
    return;
  }
  imgNoFace.SetPicture(picture);
  SetModified();
}

void TfrmMain::MenuPictureClick(TPicGameButton& button, bool hot) {
  TBitmap picture;
  if (!LoadBitmapFromFile(picture)) return;
  // The two pictures cross-fade pixel by pixel: a picture of another size cannot stay beside the new one.
  const TBitmap& other = hot ? button.BitmapInactive() : button.BitmapHot();
  // An empty partner has no size to disagree with. With a hot picture of 32x32 and a new cold one
  // of 48x24, the hot one is cleared, and CheckComplete refuses to save until another is loaded.
  if (!other.Empty() && !SameSize(other, picture)) {
    if (hot) {
      button.SetBitmapInactive(TBitmap());
      ShowWarning("Cold bitmap has different size. Cleared", "");
    } else {
      button.SetBitmapHot(TBitmap());
      ShowWarning("Hot bitmap has different size. Cleared", "");
    }
  }
  if (hot)
    button.SetBitmapHot(picture);
  else
    button.SetBitmapInactive(picture);
  // The button takes the size of the new picture, which a remaining partner shares after the check
  // above.
  button.SetBounds(button.Left(), button.Top(), picture.Width(), picture.Height());
  button.Invalidate();
  SetModified();
}
