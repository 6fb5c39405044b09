// The skin editor's main window: live previews of every element of a skin, which are the skin itself
// while it is edited. Saving writes the previews' pictures, fonts and colours; opening loads them back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/Sounds.h"
#include "controls/TSGame.h"
#include "controls/firewnd.h"
#include "editor/ChansFrm.h"
#include "logview/VLStyle.h"
#include "logview/Vellum.h"
#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "skins/SkinFile.h"

// The log background in the form it was loaded in: a JPEG stays a JPEG when the skin is saved.
class TBackgroundImage {
public:
  bool Empty() const { return FJpeg.Empty() && FBitmap.Empty(); }
  bool IsJpeg() const { return !FJpeg.Empty(); }
  const TSkinJpeg& Jpeg() const { return FJpeg; }
  const TSkinBitmap& Bitmap() const { return FBitmap; }
  void SetJpeg(TSkinJpeg jpeg);
  void SetBitmap(TSkinBitmap bitmap);
  void Clear();
  // The decoded picture (empty without one).
  TBitmap Picture() const;

private:
  TSkinJpeg FJpeg;
  TSkinBitmap FBitmap;
};

class TfrmMain : public TForm {
public:
  // Channels.ini and ChSetup.ini are looked for in programFolder.
  explicit TfrmMain(const std::string& programFolder);
  ~TfrmMain() override;

  // Dialogs (each may be answered by a test through its ExecuteHook).
  TOpenDialog OpenDialog1;
  TSaveDialog SaveDialog1;
  TFontDialog FontDialog1;
  TColorDialog ColorDialog1;

  TMainMenu MainMenu1;
  TMenuItem* mitFile = nullptr;
  TMenuItem* mitOpen = nullptr;
  TMenuItem* mitSave = nullptr;
  TMenuItem* mitSaveAs = nullptr;
  TMenuItem* mitAssign = nullptr;
  TMenuItem* mitExit = nullptr;

  TImageList ImageList2{40, 40};  // sample portraits of the log preview
  TImageList ilSample{16, 16};    // the two sample tray icons
  TImageList ilTray{16, 16};

  TPageControl PageControl1{this};
  TTabSheet& tsChat = *PageControl1.AddPage("Chat");
  TTabSheet& tsSounds = *PageControl1.AddPage("Sounds");
  TTabSheet& tsTray = *PageControl1.AddPage("Tray");
  TTabSheet& tsFire = *PageControl1.AddPage("Fire");
  TTabSheet& tsBorders = *PageControl1.AddPage("Borders");
  TTabSheet& tsButtons = *PageControl1.AddPage("Buttons");
  TTabSheet& tsEditors = *PageControl1.AddPage("Editors");
  TTabSheet& tsMisc = *PageControl1.AddPage("Misc");
  TTabSheet& tsMenu = *PageControl1.AddPage("Menu");

  // "Chat": the log preview and its sub-pages.
  TVLStyle VLStyle1;
  TVellum vl{&tsChat};
  TBackgroundImage imgVL;
  TLabel lblVL{&tsChat};
  TNotebook nbVL{&tsChat};
  TWinControl& pgBack = *nbVL.AddPage("Back");
  TWinControl& pgNormal = *nbVL.AddPage("Normal Text");
  TWinControl& pgInfo = *nbVL.AddPage("Info Message");
  TWinControl& pgPrivate = *nbVL.AddPage("Private Message");
  TWinControl& pgURL = *nbVL.AddPage("URL");
  TWinControl& pgICQ = *nbVL.AddPage("ICQ");
  TWinControl& pgName = *nbVL.AddPage("Name");
  TButton btnVLPic{&pgBack};
  TButton btnVLClearPic{&pgBack};
  TButton btnVLColor{&pgBack};
  TRadioGroup rgVLBackMode{&pgBack};
  TButton btnvlNormalFont{&pgNormal};
  TButton btnvlNormalColor{&pgNormal};
  TButton btnvlInfoFont{&pgInfo};
  TButton btnvlInfoColor{&pgInfo};
  TButton btnvlInfoBreak{&pgInfo};
  TButton btnvlPrvFont{&pgPrivate};
  TButton btnvlPrvColor{&pgPrivate};
  TButton btnvlPrvBreak{&pgPrivate};
  TButton btnvlURLFont{&pgURL};
  TButton btnvlURLColor{&pgURL};
  TButton btnvlURLHover{&pgURL};
  TButton btnvlICQFont{&pgICQ};
  TButton btnvlICQColor{&pgICQ};
  TButton btnvlICQHover{&pgICQ};
  TButton btnvlNameFont{&pgName};

  // "Sounds": each item's sound lives in the same slot of Sounds (empty: none).
  TListBox lstWav{&tsSounds};
  TButton btnBrowseWav{&tsSounds};
  TButton btnClearWav{&tsSounds};
  TButton btnPlayWav{&tsSounds};
  TSounds Sounds;

  // "Tray".
  TListView lvTray{&tsTray};
  TButton btnAddIcon{&tsTray};
  TButton btnDeleteIcon{&tsTray};
  TButton btnBrowseIcon{&tsTray};
  TButton btnUpIcon{&tsTray};
  TButton btnDownIcon{&tsTray};
  TLabel lblTray{&tsTray};

  // "Fire".
  TFire Fire2{&tsFire};
  TButton btnPalette{&tsFire};
  TButton btnMask{&tsFire};
  TButton btnClearMask{&tsFire};

  // "Borders".
  TGamePanel2 gp11{&tsBorders};
  TGamePanel2 gp12{&tsBorders};
  TGamePanel2 gp2{&tsBorders};
  TLabel lblBorder1{&tsBorders};
  TLabel lblBorder2{&tsBorders};
  TButton btnLT1{&tsBorders}, btnT1{&tsBorders}, btnRT1{&tsBorders}, btnVR{&tsBorders};
  TButton btnL1{&tsBorders}, btnEmpty1{&tsBorders}, btnR1{&tsBorders}, btnEmpty2{&tsBorders};
  TButton btnLB1{&tsBorders}, btnB1{&tsBorders}, btnRB1{&tsBorders}, btnHT{&tsBorders};
  TButton btnLT2{&tsBorders}, btnT2{&tsBorders}, btnRT2{&tsBorders};
  TButton btnL2{&tsBorders}, bmpTile{&tsBorders}, btnR2{&tsBorders};
  TButton btnLB2{&tsBorders}, btnB2{&tsBorders}, btnRB2{&tsBorders};

  // "Buttons".
  TGameButton gbtn{&tsButtons};
  TGameButton gbtnCancel{&tsButtons};
  TGameListBox glst{&tsButtons};
  TLabel lblButtons{&tsButtons}, lblListItem{&tsButtons}, lblSelListItem{&tsButtons};
  TButton btnbtnL{&tsButtons}, btnbtnTile{&tsButtons}, btnbtnNone{&tsButtons};
  TButton btnlstL{&tsButtons}, btnlstTile{&tsButtons}, btnlstNone{&tsButtons};
  TButton btnlstLSel{&tsButtons}, btnlstTileSel{&tsButtons}, btnlstSelNone{&tsButtons};
  TButton btnntnFont{&tsButtons};
  TButton btnbtnHot{&tsButtons};
  TButton btnbtnCancelHot{&tsButtons};
  TButton btnbtnShadow{&tsButtons};
  TButton btnlstFont{&tsButtons};
  TButton btnlstFontColor{&tsButtons};
  TButton btnlstPrivate{&tsButtons};

  // "Editors".
  TLabel lblEditor{&tsEditors}, lblCombo{&tsEditors};
  TEdit edit{&tsEditors};
  TComboBox cmb{&tsEditors};
  TButton btnEditFont{&tsEditors}, btnEditColor{&tsEditors};
  TButton btnCmbFont{&tsEditors}, btnCmbColor{&tsEditors};

  // "Misc".
  TImage imgNoFace{&tsMisc};
  TPicGameButton pgbtn1{&tsMisc};
  TPicGameButton pgbtn2{&tsMisc};
  TLabel lblSameSize1{&tsMisc}, lblSameSize2{&tsMisc};
  TButton btnNoFace{&tsMisc};
  TButton btnMenu{&tsMisc};
  TButton btnMenuHot{&tsMisc};
  TButton btncmb{&tsMisc};
  TButton btncmbhot{&tsMisc};

  // "Menu".
  TLabel lblMenu{&tsMenu};

  TfrmChans frmChans;

  bool Modified() const { return FModified; }
  const std::string& FileName() const { return FFileName; }

  // Shared steps.
  bool LoadBitmapFromFile(TBitmap& Target);
  // The icon file's image (checked) and its picture at the tray list's size.
  bool LoadIconFromFile(TSkinBytes& Target);
  void PlaceBorderPreview();
  void ResetTrayList();
  // The sub-page of the log preview, by its place in nbVL.
  void ShowVLPage(int index);

  // File menu.
  bool OpenSkin();
  void ReadSkinFile();
  bool SaveSkin();
  bool SaveSkinAs();
  bool WriteSkinFile();
  bool CheckComplete();
  void mitAssignClick();

  // "Chat".
  void vlVLMouseDown(int ItemNo);
  void btnVLPicClick();
  void btnVLClearPicClick();
  void btnVLColorClick();
  void rgVLBackModeClick();
  void StyleFontClick(int style);
  void StyleColorClick(int style);
  void StyleHoverClick(int style);
  void RuleColorClick(int firstRule, int secondRule, intptr_t tag);
  void btnvlNameFontClick();
  // "Sounds".
  void btnBrowseWavClick();
  void btnClearWavClick();
  void btnPlayWavClick();
  // "Tray".
  void btnAddIconClick();
  void btnDeleteIconClick();
  void btnBrowseIconClick();
  void btnUpIconClick();
  void btnDownIconClick();
  // "Fire".
  void btnPaletteClick();
  void btnMaskClick();
  void btnClearMaskClick();
  // "Borders": one piece of a preview, and what follows from it.
  void BorderPieceClick(TButton& button);
  // "Buttons".
  void ButtonPictureClick(bool tile);
  void ListPictureClick(TButton& button);
  void btnntnFontClick();
  void ButtonColorClick(TButton& button);
  void btnlstFontClick();
  void btnlstFontColorClick();
  void btnlstPrivateClick();
  // "Editors".
  void EditorFontClick(TWinControl& preview);
  void EditorColorClick(TWinControl& preview);
  // "Misc".
  void btnNoFaceClick();
  void MenuPictureClick(TPicGameButton& button, bool hot);

  // The icons the tray entries keep (the .ico bytes loaded for them; empty for a sample picture),
  // one per picture of ilTray.
  const std::vector<TSkinBytes>& TrayIcons() const { return FTrayIcons; }
  // The sample text's rules, by item number.
  static constexpr int kInfoRuleAbove = 0, kInfoRuleBelow = 2, kPrivateRuleAbove = 9, kPrivateRuleBelow = 13;

protected:
  bool CloseQuery() override;
  // A fixed single border with the system menu only: no minimise box.
  void CreateParams(TCreateParams& params) override;

private:
  void BuildLayout();
  void BuildMenu();
  void WireEvents();
  void BuildSampleText();
  void FormClose();
  // Applies what a skin file held, step by step, as far as it was read; throws for a step the editor
  // refuses (too few sounds).
  void ApplySkin(const TSkinFile& skin);
  TSkinFile CollectSkin() const;
  void SetFileNameAndCaption(const std::string& fileName);
  void SetModified() { FModified = true; }
  void RepaintPreview();
  void RelayoutPreview();
  bool RunColorDialog(TColor& color);
  int SelectedTrayEntry() const { return lvTray.ItemIndex(); }
  // Moves tray picture from (and the icon kept for it) to the place of picture to.
  void MoveTrayPicture(int from, int to);

  // The colour stored with the name font: the names keep their own colours, but a skin saved again
  // keeps the file's value.
  TColor FNameFontColor = clWindowText;
  bool FModified = false;
  std::string FFileName;
  std::vector<TSkinBytes> FTrayIcons;
};
