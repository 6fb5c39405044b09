/*
 * Fills and serves a style sheet: numbered text styles, numbered paragraph styles and view-wide
 * colours. The constructor builds a small default set; SetupChatStyle builds the chat's lists
 * apart and then puts them in place of what the sheet held. Users look styles up by index, so the
 * order in which rows are added is what gives them their meaning. Views register through Attach,
 * and the destructor tells those still registered that the sheet is gone.
 */
#include "logview/VLStyle.h"

#include <algorithm>

#include "platform/Controls.h"
#include "platform/Graphics.h"

void TFontInfo::AssignFont(const TFont& font) {
  FontName = font.Name();
  Size = font.Size();
  Color = font.Color();
  Style = font.Style();
  Charset = font.Charset();
}

// Passes on just the fields a TFont is given here. BackColor, StyleEx and Jump stay behind, and
// the painter reads them from the style itself.
void TFontInfo::AssignTo(TFont& font) const {
  font.SetName(FontName);
  font.SetSize(Size);
  font.SetColor(Color);
  font.SetStyle(Style);
  font.SetCharset(Charset);
}

TVLStyle::TVLStyle() {
  // Every sheet installs the cursor again: a program may build its sheets before or after others that
  // replaced cursor 101. The resource is shared (LoadCursor), so the screen must not destroy it.
  if (Screen) {
    HCURSOR c = LoadCursorW(GetModuleHandleW(nullptr), L"VL_JUMP_CURSOR");
    if (c) Screen->SetCursors(crJump, c);
  }

  TParaInfo& p0 = FParaStyles.Add();
  p0.StyleName = "Paragraph Style";
  // Add may move the list's storage, so p0 must not be used from here on.
  TParaInfo& p1 = FParaStyles.Add();
  p1.StyleName = "Centered";
  p1.Alignment = vlaCenter;

  struct Row {
    const char* name;
    uint8_t style;
    TColor color;
    bool jump;
  };
  static const Row rows[] = {
      {"Normal text", 0, clWindowText, false},      {"Heading", fsBold, clBlue, false},
      {"Subheading", fsBold, clNavy, false},        {"Keywords", fsItalic, clMaroon, false},
      {"Jump 1", fsUnderline, clGreen, true},       {"Jump 2", fsUnderline, clGreen, true},
  };
  for (const Row& r : rows) {
    TFontInfo& f = FTextStyles.Add();
    f.StyleName = r.name;
    f.Style = r.style;
    f.Color = r.color;
    f.Jump = r.jump;
    if (r.jump) f.JumpCursor = FJumpCursor;
  }
}

TVLStyle::~TVLStyle() {
  // A client may detach itself while being told.
  std::vector<IVLStyleClient*> clients;
  // Swapping first leaves FClients empty, so a Detach made from StyleDestroyed erases nothing and
  // cannot upset the loop below.
  clients.swap(FClients);
  for (IVLStyleClient* c : clients) c->StyleDestroyed();
}

TColor TVLStyle::EffectiveHoverColor(int styleNo) const {
  TColor own = FTextStyles[styleNo].HoverColor;
  return own != clNone ? own : FHoverColor;
}

int TVLStyle::WidestParaIndent() const {
  int64_t widest = 0;
  for (int i = 0; i < FParaStyles.Count(); ++i) {
    const TParaInfo& p = FParaStyles[i];
    // Summed in 64 bits because three large indents could overflow an int. Left 20, right 10 and
    // first 15 give 45; with first -15 the sum is 30.
    int64_t w = int64_t(p.LeftIndent) + p.RightIndent + std::max<int32_t>(p.FirstIndent, 0);
    widest = std::max(widest, w);
  }
  return static_cast<int>(std::min<int64_t>(widest, INT32_MAX));
}

// A second Attach of the same client changes nothing, so it is told once. The pointer is not
// owned: a client has to Detach before it dies.
void TVLStyle::Attach(IVLStyleClient* client) {
  if (client && std::find(FClients.begin(), FClients.end(), client) == FClients.end()) FClients.push_back(client);
}

void TVLStyle::Detach(IVLStyleClient* client) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

TColor EffectiveBackColor(TColor viewColor, const TVLStyle* style) {
  if (viewColor != clNone) return viewColor;
  return style ? style->Color() : clWindow;
}

void SetupChatStyle(TVLStyle& style) {
  struct Row {
    const char* name;
    const char* face;
    int size;
    uint8_t fontStyle;
    TColor color;
    uint8_t charset;
    int16_t jumpCursor;  // 0: not a jump
  };
  constexpr uint8_t ru = RUSSIAN_FONT_CHARSET, def = DEFAULT_FONT_CHARSET;
  // A row's position, counted from 0, is its style number: "Jump" is 4 and "Error" is 14. A row
  // inserted in the middle would renumber all that follow.
  static const Row rows[] = {
      {"Normal Text", "Times New Roman", 10, 0, clGreen, ru, 0},
      {"System Text", "Times New Roman Cyr", 10, fsItalic, clSilver, ru, 0},
      {"Navy", "Times New Roman Cyr", 10, fsBold, clNavy, ru, 0},
      {"Maroon", "Arial", 10, fsItalic, clMaroon, def, 0},
      {"Jump", "Times New Roman Cyr", 10, fsBold | fsUnderline, clNavy, ru, 101},
      {"ICQ jump", "Times New Roman Cyr", 10, fsBold | fsUnderline, clNavy, def, 200},
      {"Aqua", "Times New Roman Cyr", 12, fsBold | fsItalic, clAqua, def, 0},
      {"White", "Times New Roman Cyr", 12, fsBold | fsItalic, clWhite, def, 0},
      {"Fuchsia", "Times New Roman Cyr", 12, fsBold | fsItalic, clFuchsia, def, 0},
      {"Yellow", "Times New Roman Cyr", 12, fsBold | fsItalic, clYellow, def, 0},
      {"Lime", "Times New Roman Cyr", 12, fsBold | fsItalic, clLime, def, 0},
      {"Red", "Times New Roman Cyr", 12, fsBold | fsItalic, clRed, def, 0},
      {"My Name", "Times New Roman Cyr", 10, 0, clWindowText, def, 0},
      {"Italic", "Arial", 10, 0, clWindowText, def, 0},
      {"Error", "Times New Roman Cyr", 10, 0, clRed, ru, 0},
  };
  TFontInfos text;
  for (const Row& r : rows) {
    TFontInfo& f = text.Add();
    f.StyleName = r.name;
    f.FontName = r.face;
    f.Size = r.size;
    f.Style = r.fontStyle;
    f.Color = r.color;
    f.Charset = r.charset;
    // One column gives both the flag and the cursor: 200 makes a jump with cursor 200, while 0
    // leaves JumpCursor at its default.
    f.Jump = r.jumpCursor != 0;
    if (f.Jump) f.JumpCursor = r.jumpCursor;
  }
  // Replaces the items rather than adding to them, so a second call ends with the same 15 styles.
  style.SetTextStyles(text);

  TParaInfos para;
  para.Add().StyleName = "Normal";
  TParaInfo& centred = para.Add();
  centred.StyleName = "Normal";
  centred.Alignment = vlaCenter;
  style.SetParaStyles(para);

  style.SetSpacesInTab(8);
  style.SetJumpCursor(crJump);
  style.SetColor(clBlack);
  style.SetHoverColor(clBlue);
  style.SetFullRedraw(false);
  style.SetSelColor(clHighlight);
  style.SetSelTextColor(clHighlightText);
  style.SetCheckpointColor(clBlack);
  style.SetCheckpointEvColor(clLime);
}
