// The editor's window: its pages, previews, menu and the sample text of the log preview.
#include "editor/MainFrm.h"

#include <windows.h>

#include "chat/ChatPictures.h"
#include "editor/EditorPictures.h"
#include "editor/UtilsInterface.h"
#include "skins/SkinGraphics.h"

namespace {

// The page layouts below use fixed coordinates that count on this client size.
constexpr int kClientWidth = 421;
constexpr int kClientHeight = 372;
constexpr int kMargin = 8;
constexpr int kButtonHeight = 23;
constexpr int kGap = 6;
constexpr int kPieceButton = 30;  // the small picture buttons of the border and button grids

// What the bold label over the log preview's sub-pages calls each of them.
const char* const kVLPageTitles[] = {"Background", "Normal Text", "Info Message", "Private Message",
                                     "URL", "ICQ", "Name"};
// The order must match both kVLPageTitles and the order in which the header adds pages to nbVL,
// because ShowVLPage uses one number for both.
enum TVLPage { vlpBack, vlpNormal, vlpInfo, vlpPrivate, vlpURL, vlpICQ, vlpName };

// A null caption leaves the control's caption alone, while an empty string sets an empty one.
void Place(TWinControl& c, int left, int top, int width, int height, const char* caption = nullptr) {
  c.SetBounds(left, top, width, height);
  if (caption) c.SetCaption(caption);
}

// A row of buttons of one width, left to right.
void PlaceRow(std::initializer_list<std::pair<TButton*, const char*>> buttons, int left, int top, int width) {
  // Each button starts one width and one gap after the last: from left 4 with width 96 the lefts
  // are 4, 106 and 208.
  for (const auto& [button, caption] : buttons) {
    Place(*button, left, top, width, kButtonHeight, caption);
    left += width + kGap;
  }
}

}  // namespace

// Storing one form empties the other, so at most one is held and IsJpeg alone can tell which one
// to show or save.
void TBackgroundImage::SetJpeg(TSkinJpeg jpeg) {
  FJpeg = std::move(jpeg);
  FBitmap = TSkinBitmap();
}

void TBackgroundImage::SetBitmap(TSkinBitmap bitmap) {
  FBitmap = std::move(bitmap);
  FJpeg = TSkinJpeg();
}

void TBackgroundImage::Clear() {
  FJpeg = TSkinJpeg();
  FBitmap = TSkinBitmap();
}

// Without a JPEG this converts FBitmap, even when that is empty, so a cleared background takes the
// bitmap path.
TBitmap TBackgroundImage::Picture() const { return IsJpeg() ? ToBitmap(FJpeg.Picture()) : ToBitmap(FBitmap); }

// The order of the steps matters. The image lists and sound slots are filled first, then the
// controls are laid out, and only then are the handlers attached, so that initial values set
// during layout, such as the background mode, do not run them. The sample text comes after that.
TfrmMain::TfrmMain(const std::string& programFolder) : frmChans(programFolder) {
  SetBorderStyle(TBorderStyle::bsSingle);
  SetCaption("Chat skin editor");
  BuildMenu();
  // The menu is attached before the client size is set, because a menu bar takes its height from
  // the window and not from the client area.
  SetMenu(&MainMenu1);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  SetPosition(TPosition::poScreenCenter);

  // The sample text refers to these portraits by index: 0 for normal messages, 1 for the private
  // one.
  for (int i = 0; i < 2; ++i) {
    const pictures::TPicture p = pictures::Portrait(i);
    ImageList2.AddPixels(p.Pixels.data(), p.Width, p.Height);
  }
  for (int i = 0; i < 2; ++i) {
    const pictures::TPicture p = editorpictures::SampleTrayIcon(i);
    ilSample.AddPixels(p.Pixels.data(), p.Width, p.Height);
  }
  // Four empty slots, one for each item of lstWav; the row number is the slot number, so the two
  // counts must stay equal.
  for (int i = 0; i < 4; ++i) Sounds.Add({});

  BuildLayout();
  WireEvents();

  // FormCreate.
  lstWav.SetItemIndex(0);
  ResetTrayList();
  BuildSampleText();
  // Indexes count from 0, so these are "Item 5" and "Item 6". The items must exist already, which
  // is why this follows BuildLayout.
  glst.SetItemData(4, 0x01000000);
  glst.SetItemData(5, 0x01000000);
  ShowVLPage(vlpBack);
}

TfrmMain::~TfrmMain() {
  // OnClose runs FormClose too, so it may run twice. Calling it here covers a window destroyed
  // without being closed, and does so while Sounds and Fire2 still exist, since members are
  // destroyed only after this body.
  FormClose();
  DoDestroy();
}

// The menu takes ownership of each item; the mit fields keep plain pointers that stay valid only
// as long as the menu holds those items.
void TfrmMain::BuildMenu() {
  mitFile = MainMenu1.Items().Add(std::make_unique<TMenuItem>("&File"));
  mitOpen = mitFile->Add(std::make_unique<TMenuItem>("Open...", [this](TObject*) { OpenSkin(); }));
  mitSave = mitFile->Add(std::make_unique<TMenuItem>("Save", [this](TObject*) { SaveSkin(); }));
  mitSaveAs = mitFile->Add(std::make_unique<TMenuItem>("Save As...", [this](TObject*) { SaveSkinAs(); }));
  mitAssign = mitFile->Add(std::make_unique<TMenuItem>("Assign to channel...", [this](TObject*) { mitAssignClick(); }));
  mitFile->Add(std::make_unique<TMenuItem>("-"));
  // Exit goes through Close, so CloseQuery can still ask about unsaved changes and refuse.
  mitExit = mitFile->Add(std::make_unique<TMenuItem>("Exit", [this](TObject*) { Close(); }));
}

void TfrmMain::BuildLayout() {
  // The page control must fill the window before the pages' client sizes are read, here and
  // further down for the notebook and the list.
  PageControl1.SetAlign(TAlign::alClient);
  const int pageWidth = tsChat.ClientWidth();

  // "Chat".
  Place(vl, 4, 4, 398, 185);
  vl.SetStyle(&VLStyle1);
  // The chat's options, and a single click chooses what to edit.
  vl.SetOptions(vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloFormatInvalidate | vloSingleClick |
                vloAutoCopyVLF);
  Place(lblVL, 8, 194, 300, 16);
  TFont bold = lblVL.Font();
  bold.SetStyle(fsBold);
  lblVL.Font() = bold;
  // The notebook takes the rest of the page: 216 is its top of 212 plus a margin of 4 at the
  // bottom.
  Place(nbVL, 4, 212, pageWidth - 8, tsChat.ClientHeight() - 216);
  PlaceRow({{&btnVLPic, "Picture..."}, {&btnVLClearPic, "Clear picture"}, {&btnVLColor, "Color..."}}, 4, 4, 96);
  Place(rgVLBackMode, 4, 32, 390, 56, "Background picture");
  rgVLBackMode.SetColumns(3);
  rgVLBackMode.SetItems({"none", "stretched", "tiled", "tiled and scrolled", "centered"});
  rgVLBackMode.SetItemIndex(0);
  const struct {
    TButton* font;
    TButton* colour;
    TButton* extra;
    const char* extraCaption;
  } stylePages[] = {
      {&btnvlNormalFont, &btnvlNormalColor, nullptr, nullptr},
      {&btnvlInfoFont, &btnvlInfoColor, &btnvlInfoBreak, "Line Color..."},
      {&btnvlPrvFont, &btnvlPrvColor, &btnvlPrvBreak, "Line Color..."},
      {&btnvlURLFont, &btnvlURLColor, &btnvlURLHover, "Highlight Color..."},
      {&btnvlICQFont, &btnvlICQColor, &btnvlICQHover, "Highlight Color..."},
  };
  // The buttons stand at tops 4, 33 and 62. Normal text has no third setting, so its null extra
  // leaves the last place empty.
  for (const auto& p : stylePages) {
    Place(*p.font, 4, 4, 150, kButtonHeight, "Font...");
    Place(*p.colour, 4, 4 + kButtonHeight + kGap, 150, kButtonHeight, "More colors for font...");
    if (p.extra) Place(*p.extra, 4, 4 + 2 * (kButtonHeight + kGap), 150, kButtonHeight, p.extraCaption);
  }
  Place(btnvlNameFont, 4, 4, 150, kButtonHeight, "Font...");

  // "Sounds".
  Place(lstWav, kMargin, kMargin, 200, 120);
  lstWav.SetIntegralHeight(false);
  // This order fixes the slots: Arrive is 0 and Beep is 3. Reordering the names would attach
  // sounds to the wrong events.
  for (const char* name : {"Arrive", "Leave", "Private message", "Beep"}) lstWav.AddItem(name);
  PlaceRow({{&btnBrowseWav, "Browse..."}, {&btnClearWav, "Clear..."}, {&btnPlayWav, "Play"}}, kMargin,
           kMargin + 120 + kGap, 62);

  // "Tray".
  Place(lvTray, kMargin, kMargin, 200, 220);
  lvTray.SetViewStyle(TViewStyle::vsReport);
  lvTray.SetReadOnly(true);
  lvTray.SetRowSelect(true);
  lvTray.AddColumn("Icon", 170);
  lvTray.SetSmallImages(&ilTray);
  {
    // The buttons go down the right side of the list in steps of 29, at tops 8, 37, 66, 95 and
    // 124.
    int top = kMargin;
    for (const auto& [button, caption] :
         std::initializer_list<std::pair<TButton*, const char*>>{{&btnAddIcon, "Add..."},
                                                                 {&btnDeleteIcon, "Delete"},
                                                                 {&btnBrowseIcon, "Browse..."},
                                                                 {&btnUpIcon, "Up"},
                                                                 {&btnDownIcon, "Down"}}) {
      Place(*button, kMargin + 200 + 2 * kGap, top, 90, kButtonHeight, caption);
      top += kButtonHeight + kGap;
    }
  }
  Place(lblTray, kMargin, kMargin + 220 + kGap, 390, 16, "(this program was  not properly  tested with 256 color icons)");

  // "Fire".
  // The size of the chat's logo fire, for which masks are drawn.
  Place(Fire2, kMargin, kMargin, 94, 60);
  PlaceRow({{&btnPalette, "Palette..."}, {&btnMask, "Mask..."}, {&btnClearMask, "Clear Mask..."}}, kMargin,
           kMargin + 60 + kGap, 90);

  // "Borders": the previews on the left, the grids of their pieces on the right.
  Place(lblBorder1, kMargin, kMargin, 100, 16, "Border 1");
  Place(gp11, kMargin, kMargin + 18, 130, 110);
  // Starts at 138, exactly where gp11 ends, so the two panels touch and look like one bordered
  // area with a divided inside.
  Place(gp12, kMargin + 130, kMargin + 18, 70, 110);
  Place(lblBorder2, kMargin, 150, 100, 16, "Border 2");
  Place(gp2, kMargin, 168, 200, 110);
  // Lays out cells of 40 by 30 with 2 between them, so the columns of the first grid start at 230,
  // 272, 314 and 356. Each button sits where its piece belongs in the border.
  auto grid = [](std::initializer_list<std::initializer_list<std::pair<TButton*, const char*>>> rows, int left,
                 int top) {
    for (const auto& row : rows) {
      int x = left;
      for (const auto& [button, caption] : row) {
        Place(*button, x, top, kPieceButton + 10, kPieceButton, caption);
        x += kPieceButton + 10 + 2;
      }
      top += kPieceButton + 2;
    }
  };
  grid({{{&btnLT1, "LT"}, {&btnT1, "T"}, {&btnRT1, "RT"}, {&btnVR, "VR"}},
        {{&btnL1, "L"}, {&btnEmpty1, ""}, {&btnR1, "R"}, {&btnEmpty2, ""}},
        {{&btnLB1, "LB"}, {&btnB1, "B"}, {&btnRB1, "RB"}, {&btnHT, "HT"}}},
       230, kMargin + 18);
  grid({{{&btnLT2, "LT"}, {&btnT2, "T"}, {&btnRT2, "RT"}},
        {{&btnL2, "L"}, {&bmpTile, "Tile"}, {&btnR2, "R"}},
        {{&btnLB2, "LB"}, {&btnB2, "B"}, {&btnRB2, "RB"}}},
       230, 168);
  // These two only keep the grid's columns in line; they have no picture to choose and get no
  // handler in WireEvents.
  btnEmpty1.SetEnabled(false);
  btnEmpty2.SetEnabled(false);
  PlaceBorderPreview();

  // "Buttons": the previews on the left, the list reaching down to the bottom; on the right a row of
  // picture buttons under each label, then the text buttons.
  Place(gbtn, kMargin, kMargin, 95, 25, "Button");
  Place(gbtnCancel, kMargin + 105, kMargin, 95, 25, "Cancel");
  // The height of 0 is a placeholder; the real one is set below from the page's client height.
  Place(glst, kMargin, 44, 200, 0);
  for (const char* item : {"Item 1", "Item 2", "Item 3", "Item 4", "Item 5", "Item 6", "Item 7", "Item 8", "Item 9",
                           "Item A", "Item B", "Item C", "Item D", "Item E", "Item F"})
    glst.AddItem(item);
  // Turned off before the height is set, or the list would round it down to whole rows and leave a
  // gap at the bottom.
  glst.SetIntegralHeight(false);
  glst.SetHeight(tsButtons.ClientHeight() - glst.Top() - 3);
  glst.SetAccessibleName("List preview");
  constexpr int kRight = 222;
  // One label with its buttons below it, at lefts 222, 264 and 306. The last is a narrow, disabled
  // filler without a handler.
  const auto pictureRow = [](TLabel& label, const char* caption, TButton& end, TButton& tile, TButton& none,
                             int top) {
    Place(label, kRight, top, 180, 16, caption);
    Place(end, kRight, top + 16, kPieceButton + 10, kPieceButton - 4, "End");
    Place(tile, kRight + kPieceButton + 12, top + 16, kPieceButton + 10, kPieceButton - 4, "Tile");
    Place(none, kRight + 2 * (kPieceButton + 12), top + 16, kPieceButton - 6, kPieceButton - 4, "");
    none.SetEnabled(false);
  };
  pictureRow(lblButtons, "Buttons", btnbtnL, btnbtnTile, btnbtnNone, kMargin - 4);
  pictureRow(lblListItem, "List Item", btnlstL, btnlstTile, btnlstNone, kMargin + 42);
  pictureRow(lblSelListItem, "Selected List Item", btnlstLSel, btnlstTileSel, btnlstSelNone, kMargin + 88);
  {
    // Seven buttons in steps of 25, from top 144 to 294; the last one ends at 316. Another button
    // needs room below that on the page.
    int top = kMargin + 136;
    for (const auto& [button, caption] :
         std::initializer_list<std::pair<TButton*, const char*>>{{&btnntnFont, "Font..."},
                                                                 {&btnbtnHot, "Hot Color..."},
                                                                 {&btnbtnCancelHot, "\"Cancel\" Hot Color.."},
                                                                 {&btnbtnShadow, "Shadow Color.."},
                                                                 {&btnlstFont, "Font..."},
                                                                 {&btnlstFontColor, "More colors for font..."},
                                                                 {&btnlstPrivate, "\"Private\" color..."}}) {
      Place(*button, kRight, top, 150, 22, caption);
      top += 25;
    }
  }

  // "Editors".
  Place(lblEditor, kMargin, kMargin, 100, 16, "Editor");
  Place(edit, kMargin, kMargin + 18, 200, 22);
  edit.SetReadOnly(true);
  edit.SetText("Hi");
  PlaceRow({{&btnEditFont, "Font..."}, {&btnEditColor, "Color..."}}, kMargin + 210, kMargin + 18, 80);
  Place(lblCombo, kMargin, 80, 100, 16, "Combo");
  Place(cmb, kMargin, 98, 200, 22);
  cmb.SetStyle(TComboBoxStyle::csDropDownList);
  cmb.AddItem("this is preview");
  // Index 0 can be selected only after the item has been added.
  cmb.SetItemIndex(0);
  PlaceRow({{&btnCmbFont, "Font..."}, {&btnCmbColor, "Color..."}}, kMargin + 210, 98, 80);

  // "Misc".
  Place(imgNoFace, kMargin, kMargin, 40, 40);
  Place(btnNoFace, 60, kMargin + 8, 260, kButtonHeight, "Select \"No Face\" image (40x40)");
  const char* sameSize = "This images must have the same size.\r\nBlack color is not changed during hot/cold transformation";
  Place(pgbtn1, kMargin, 64, 40, 40);
  Place(btnMenu, 60, 64, 260, kButtonHeight, "Select menu button bitmap...");
  Place(btnMenuHot, 60, 64 + kButtonHeight + 4, 260, kButtonHeight, "Select hot menu button bitmap...");
  // Automatic sizing is switched off before the labels are placed, so that the 340 by 30 box holds
  // and the long text wraps inside it.
  for (TLabel* l : {&lblSameSize1, &lblSameSize2}) {
    l->SetAutoSize(false);
    l->SetWordWrap(true);
  }
  Place(lblSameSize1, 60, 64 + 2 * (kButtonHeight + 4), 340, 30, sameSize);
  Place(pgbtn2, kMargin, 170, 40, 40);
  Place(btncmb, 60, 170, 260, kButtonHeight, "Select list popup button bitmap...");
  Place(btncmbhot, 60, 170 + kButtonHeight + 4, 260, kButtonHeight, "Select hot list popup button bitmap...");
  Place(lblSameSize2, 60, 170 + 2 * (kButtonHeight + 4), 340, 30, sameSize);
  // The editor has no language file: the previews that show only pictures are named in English.
  pgbtn1.SetAccessibleName("Menu button preview");
  pgbtn2.SetAccessibleName("List popup button preview");

  // "Menu".
  Place(lblMenu, kMargin, kMargin, 200, 16, "Not in this version");
}

// Connects the controls to the form's methods. Controls that share a method are told apart by what
// the lambda passes: a style number, a flag, or the control itself. The lambdas keep this, which
// is valid because the controls are members of the form.
void TfrmMain::WireEvents() {
  OnClose = [this](TObject*, TCloseAction&) { FormClose(); };
  // Burning starts when the window is shown, and FormClose stops it again.
  OnShow = [this](TObject*) { Fire2.SetBurning(true); };
  vl.OnVLMouseDown = [this](TObject*, TMouseButton, TShiftState, int item, int, int) { vlVLMouseDown(item); };
  btnVLPic.OnClick = [this](TObject*) { btnVLPicClick(); };
  btnVLClearPic.OnClick = [this](TObject*) { btnVLClearPicClick(); };
  btnVLColor.OnClick = [this](TObject*) { btnVLColorClick(); };
  rgVLBackMode.OnClick = [this](TObject*) { rgVLBackModeClick(); };
  const struct {
    TButton* font;
    TButton* colour;
    // The index of the style in VLStyle1, the same number the sample text gives its items: the URL
    // item uses 4, the icq item 5. The numbers are not consecutive, so they cannot be taken from
    // the place in this table.
    int style;
  } styles[] = {{&btnvlNormalFont, &btnvlNormalColor, 0},
                {&btnvlInfoFont, &btnvlInfoColor, 1},
                {&btnvlPrvFont, &btnvlPrvColor, 2},
                {&btnvlURLFont, &btnvlURLColor, 4},
                {&btnvlICQFont, &btnvlICQColor, 5}};
  for (const auto& s : styles) {
    // The lambdas need their own copy of the number: the table is local and is gone by the time a
    // button is clicked.
    const int style = s.style;
    s.font->OnClick = [this, style](TObject*) { StyleFontClick(style); };
    s.colour->OnClick = [this, style](TObject*) { StyleColorClick(style); };
  }
  btnvlURLHover.OnClick = [this](TObject*) { StyleHoverClick(4); };
  btnvlICQHover.OnClick = [this](TObject*) { StyleHoverClick(5); };
  // Each message kind has a rule above and one below, and both are passed so that they can be
  // changed together. The last argument, 0 here and 1 for private messages, equals the tag these
  // rules get in BuildSampleText.
  btnvlInfoBreak.OnClick = [this](TObject*) { RuleColorClick(kInfoRuleAbove, kInfoRuleBelow, 0); };
  btnvlPrvBreak.OnClick = [this](TObject*) { RuleColorClick(kPrivateRuleAbove, kPrivateRuleBelow, 1); };
  btnvlNameFont.OnClick = [this](TObject*) { btnvlNameFontClick(); };

  btnBrowseWav.OnClick = [this](TObject*) { btnBrowseWavClick(); };
  btnClearWav.OnClick = [this](TObject*) { btnClearWavClick(); };
  btnPlayWav.OnClick = [this](TObject*) { btnPlayWavClick(); };

  btnAddIcon.OnClick = [this](TObject*) { btnAddIconClick(); };
  btnDeleteIcon.OnClick = [this](TObject*) { btnDeleteIconClick(); };
  btnBrowseIcon.OnClick = [this](TObject*) { btnBrowseIconClick(); };
  btnUpIcon.OnClick = [this](TObject*) { btnUpIconClick(); };
  btnDownIcon.OnClick = [this](TObject*) { btnDownIconClick(); };

  btnPalette.OnClick = [this](TObject*) { btnPaletteClick(); };
  btnMask.OnClick = [this](TObject*) { btnMaskClick(); };
  btnClearMask.OnClick = [this](TObject*) { btnClearMaskClick(); };

  // The pointer is captured by value, so each button passes itself to the one handler, which can
  // then tell the pieces apart. A new piece button must be added to this list to react at all.
  for (TButton* b : {&btnLT1, &btnT1, &btnRT1, &btnVR, &btnL1, &btnR1, &btnLB1, &btnB1, &btnRB1, &btnHT, &btnLT2,
                     &btnT2, &btnRT2, &btnL2, &bmpTile, &btnR2, &btnLB2, &btnB2, &btnRB2})
    b->OnClick = [this, b](TObject*) { BorderPieceClick(*b); };

  btnbtnL.OnClick = [this](TObject*) { ButtonPictureClick(false); };
  btnbtnTile.OnClick = [this](TObject*) { ButtonPictureClick(true); };
  for (TButton* b : {&btnlstL, &btnlstTile, &btnlstLSel, &btnlstTileSel})
    b->OnClick = [this, b](TObject*) { ListPictureClick(*b); };
  btnntnFont.OnClick = [this](TObject*) { btnntnFontClick(); };
  for (TButton* b : {&btnbtnHot, &btnbtnCancelHot, &btnbtnShadow})
    b->OnClick = [this, b](TObject*) { ButtonColorClick(*b); };
  btnlstFont.OnClick = [this](TObject*) { btnlstFontClick(); };
  btnlstFontColor.OnClick = [this](TObject*) { btnlstFontColorClick(); };
  btnlstPrivate.OnClick = [this](TObject*) { btnlstPrivateClick(); };

  // The edit and the combo box share both handlers, which take the preview to change as a plain
  // TWinControl.
  btnEditFont.OnClick = [this](TObject*) { EditorFontClick(edit); };
  btnEditColor.OnClick = [this](TObject*) { EditorColorClick(edit); };
  btnCmbFont.OnClick = [this](TObject*) { EditorFontClick(cmb); };
  btnCmbColor.OnClick = [this](TObject*) { EditorColorClick(cmb); };

  btnNoFace.OnClick = [this](TObject*) { btnNoFaceClick(); };
  // The button selects the preview and the flag selects which of its pictures is loaded, true for
  // the hot one.
  btnMenu.OnClick = [this](TObject*) { MenuPictureClick(pgbtn1, false); };
  btnMenuHot.OnClick = [this](TObject*) { MenuPictureClick(pgbtn1, true); };
  btncmb.OnClick = [this](TObject*) { MenuPictureClick(pgbtn2, false); };
  btncmbhot.OnClick = [this](TObject*) { MenuPictureClick(pgbtn2, true); };
}

void TfrmMain::BuildSampleText() {
  // Must come first: it sets up the styles that the colour change below adjusts and the items
  // refer to by number.
  SetupChatStyle(VLStyle1);
  // The editor's sheet differs from the chat's in one colour: private messages are green.
  VLStyle1.TextStyles()[2].Color = clGreen;
  // Item numbers matter: the rule colour buttons and the preview click address the items by them.
  vl.AppendRuleTagged(1, 0, clNone, 0);                                      // 0
  vl.AppendTextTagged("Click on this window to select item or background", 1, 0, 0);  // 1
  vl.AppendRuleTagged(1, 0, clNone, 0);                                      // 2
  vl.AppendImageItem(0, &ImageList2, true);                                  // 3
  vl.AppendTextTagged(" Name: ", 10, -1, 0);                                 // 4
  // A message is split into one item per style, so that a click on "URL" (6) arrives with a
  // different number from one on "icq:number" (8).
  vl.AppendTextTagged("Normal message with ", 0, -1, 0);                     // 5
  vl.AppendTextTagged("URL", 4, -1, 0);                                      // 6
  vl.AppendTextTagged(" and ", 0, -1, 0);                                    // 7
  vl.AppendTextTagged("icq:number", 5, -1, 0);                               // 8
  vl.AppendRuleTagged(1, 0, clNone, 1);                                      // 9
  vl.AppendImageItem(1, &ImageList2, true);                                  // 10
  vl.AppendTextTagged(" Name: ", 11, -1, 0);                                 // 11
  vl.AppendTextTagged("Private message", 2, -1, 0);                          // 12
  vl.AppendRuleTagged(1, 0, clNone, 1);                                      // 13
  // Three items per round: round 0 adds 14 to 16 and round 3 adds 23 to 25.
  for (int i = 0; i < 4; ++i) {                                              // 14-25
    vl.AppendImageItem(0, &ImageList2, true);
    vl.AppendTextTagged(" Name: ", 10, -1, 0);
    vl.AppendTextTagged("just a flood....", 0, -1, 0);
  }
  // One layout after the last item is enough; the items have no final positions before it.
  vl.LayoutAll();
  // The starting value for the stored name colour, taken from style 10, which the names in the
  // normal messages use. The styles must be set up by now.
  FNameFontColor = VLStyle1.TextStyles()[10].Color;
}

// Switches the page and its title together so that they cannot disagree. The index must be from 0
// to 6, as it is used directly on the title array.
void TfrmMain::ShowVLPage(int index) {
  nbVL.SetPageIndex(index);
  lblVL.SetCaption(kVLPageTitles[index]);
}

// Enough for changes that leave the text where it is, such as a colour.
void TfrmMain::RepaintPreview() { vl.Invalidate(); }

// For changes that can move text, such as another font size. The layout comes first so that the
// repaint uses the new positions.
void TfrmMain::RelayoutPreview() {
  vl.LayoutAll();
  vl.Invalidate();
}

void TfrmMain::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // The bit is cleared after the inherited call, which fills in the style and would otherwise set
  // it again.
  params.Style &= ~WS_MINIMIZEBOX;
}

bool TfrmMain::CloseQuery() {
  // A refusal by the inherited check ends the matter before the user is asked anything.
  if (!TForm::CloseQuery()) return false;
  if (!FModified) return true;
  switch (AskYesNo("Save changes?", "Exit", true)) {
    // The window closes only if the save reports success; when SaveSkin returns false it stays
    // open with the edits still in it.
    case IDYES: return SaveSkin();
    case IDNO: return true;
    // Any answer other than Yes or No counts as staying in the editor.
    default: return false;
  }
}

void TfrmMain::FormClose() {
  // A sound playing from our memory must stop before the memory goes (the blocks go with the window).
  Sounds.Stop();
  Fire2.SetBurning(false);
}

void TfrmMain::mitAssignClick() {
  // A channel's entry holds only a path, so a skin that has no file name yet has nothing to
  // assign.
  if (FFileName.empty()) {
    ShowError("Skin is not created!", "Can'  assign");
    return;
  }
  // Set before the dialog opens, because the dialog itself writes this path when OKAY is pressed.
  // For the same reason its result is not needed here. Only the path is handed over, so edits not
  // yet saved are not part of what the channel gets.
  frmChans.FileName = FFileName;
  frmChans.ShowModal();
}
