// Log view core: the style sheet, the document and its building operations, and layout into draw lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "logview/DLines.h"
#include "logview/VLItems.h"
#include "logview/VLStyle.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"

namespace {

// Every character 7 px wide; size 10 gives height 16 = ascent 13 + descent 3, external leading 1; metrics
// grow with the size. Records what it is asked, to check what layout measures.
class TFakeMeasurer : public ITextMeasurer {
public:
  // Counts calls, not distinct fonts, so ATallerPieceMovesTheWholeRowDown can check that three
  // runs of styles cost exactly three font changes.
  int SetFontCalls = 0;
  // Taken over from the last font set; Metrics derives every height from it, while character
  // widths stay at 7 whatever the size.
  int Size = 10;
  // Each text passed to Extent or FitCount, in call order. A test clears it between two layouts to
  // see which items the second one measured.
  std::vector<std::string> Measured;

  void SetFont(const TFontInfo& f) override {
    ++SetFontCalls;
    Size = f.Size;
  }
  TTextMetrics Metrics() override {
    // Integer arithmetic: size 20 gives 26 and 6, size 10000 gives 13000 and 3000. The leading
    // stays 1, so a plain size 10 row has its baseline at 1 + 13 = 14 and takes 17 pixels, the
    // figure many tops below are built from.
    int a = 13 * Size / 10, d = 3 * Size / 10;
    return TTextMetrics{a + d, a, d, 1};
  }
  // Width counts the bytes of the view, so layout tests with this measurer keep to ASCII texts;
  // "abc" gives 21.
  TSize Extent(std::string_view t) override {
    Measured.emplace_back(t);
    return TSize{7 * static_cast<int>(t.size()), Metrics().Height};
  }
  int FitCount(std::string_view t, int maxWidth) override {
    Measured.emplace_back(t);
    // A negative width is raised to 0 before dividing. The result can be 0, as for 3 / 7, and it
    // is then up to the layout to put one character in the row all the same.
    return std::min(static_cast<int>(t.size()), std::max(maxWidth, 0) / 7);
  }
  // Layout scales by the resolutions in its params, not by these: the device scaling test sets 600
  // there while this measurer still answers 96.
  int PixelsPerInchX() override { return 96; }
  int PixelsPerInchY() override { return 96; }
};

// Joins a new sheet, an empty document, a formatter and the fake measurer for one test. The
// formatter is kept between Layout calls, so jump numbering, the scroll step and the last item
// laid out carry over from one call to the next within a test.
class LayoutTest : public ::testing::Test {
protected:
  LayoutTest() { items.SetStyle(&style); }

  // Lays out for a text width of textWidth (margins 5 each).
  void Layout(int textWidth, bool appended = false) {
    // Adds the margins back so that tests can speak of text width alone: Layout(35) makes a client
    // width of 45 and leaves room for five characters.
    params.ClientWidth = textWidth + params.LeftMargin + params.RightMargin;
    // With appended set, the formatter goes on after its LastItemFormatted and keeps the lines it
    // has; otherwise it lays out the whole document again.
    fmt.Layout(items, style, m, params, appended);
  }
  // Returns the new style's number for use in AppendText. A new sheet already has paragraph styles
  // 0 and 1, so the first one added is 2. Indents are given in screen pixels and are scaled by the
  // layout.
  int AddPara(TVLAlignment a, int left = 0, int right = 0, int first = 0) {
    TParaInfo& p = style.ParaStyles().Add();
    p.Alignment = a;
    p.LeftIndent = left;
    p.RightIndent = right;
    p.FirstIndent = first;
    return style.ParaStyles().Count() - 1;
  }
  // The first style added gets number 6, after the six of a new sheet. Only the size and the jump
  // flag differ from the defaults of a new entry.
  int AddTextStyle(int size, bool jump = false) {
    TFontInfo& f = style.TextStyles().Add();
    f.Size = size;
    f.Jump = jump;
    return style.TextStyles().Count() - 1;
  }
  // Returns a copy, and goes through at() so that a wrong index throws instead of reading past the
  // lines.
  TVLDrawLineInfo Line(size_t i) const { return fmt.DrawLines.at(i); }
  std::string PieceText(size_t i) const {
    const TVLDrawLineInfo& d = Line(i);
    // Offs counts from 1: the second piece of "abc def" has Offs 5 and Length 3, which becomes
    // substr(4, 3), "def". For text pieces only, since a rule's Offs is 0 and the start would wrap
    // round to a huge number and make substr throw.
    return std::string(items.ItemText(d.ItemNo).substr(static_cast<size_t>(d.Offs - 1), static_cast<size_t>(d.Length)));
  }

  // Declared before items, which is given a pointer to it, so the sheet is destroyed after the
  // document.
  TVLStyle style;
  TVLItems items;
  TVLFormatter fmt;
  TFakeMeasurer m;
  TLayoutParams params;
};

// An index into the text styles, counted from 0. Both of these styles have the jump flag, so text
// in them gets a jump id.
constexpr int kJump1 = 4;  // "Jump 1" of a new sheet
constexpr int kJump2 = 5;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Style sheet

TEST(VLStyleTest, NewSheetHasSixTextStylesAndTwoParagraphStyles) {
  TVLStyle s;
  struct Row {
    const char* name;
    uint8_t style;
    TColor color;
    bool jump;
  };
  const Row rows[] = {{"Normal text", 0, clWindowText, false}, {"Heading", fsBold, clBlue, false},
                      {"Subheading", fsBold, clNavy, false},   {"Keywords", fsItalic, clMaroon, false},
                      {"Jump 1", fsUnderline, clGreen, true},  {"Jump 2", fsUnderline, clGreen, true}};
  // An assertion rather than an expectation, because the loop below indexes up to 5 and a shorter
  // collection would throw.
  ASSERT_EQ(s.TextStyles().Count(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const TFontInfo& f = s.TextStyles()[i];
    EXPECT_EQ(f.StyleName, rows[i].name);
    EXPECT_EQ(f.Style, rows[i].style);
    EXPECT_EQ(f.Color, rows[i].color);
    EXPECT_EQ(f.Jump, rows[i].jump);
    EXPECT_EQ(f.FontName, "Arial");
    EXPECT_EQ(f.Size, 10);
    EXPECT_EQ(f.Charset, 1);
    EXPECT_EQ(f.BackColor, clNone);
    EXPECT_EQ(f.HoverColor, clNone);
    // The number under which creating a sheet puts its jump cursor into the screen's cursor table,
    // as the next test checks.
    EXPECT_EQ(f.JumpCursor, 101);
    EXPECT_EQ(f.NextStyleNo, -1);
  }
  ASSERT_EQ(s.ParaStyles().Count(), 2);
  EXPECT_EQ(s.ParaStyles()[0].StyleName, "Paragraph Style");
  EXPECT_EQ(s.ParaStyles()[0].Alignment, vlaLeft);
  EXPECT_EQ(s.ParaStyles()[1].StyleName, "Centered");
  EXPECT_EQ(s.ParaStyles()[1].Alignment, vlaCenter);
  EXPECT_EQ(s.SpacesInTab(), 8);
  EXPECT_EQ(s.Color(), clWindow);
  EXPECT_EQ(s.HoverColor(), clNone);
  EXPECT_EQ(s.SelColor(), clHighlight);
  EXPECT_EQ(s.SelTextColor(), clHighlightText);
  EXPECT_EQ(s.CheckpointColor(), clGreen);
  EXPECT_EQ(s.CheckpointEvColor(), clLime);
}

TEST(VLStyleTest, CreatingASheetInstallsTheJumpCursor) {
  // The application object comes first, and Screen is checked right after it, because the rest of
  // the test reads the screen's cursor table.
  TApplication app;
  ASSERT_NE(Screen, nullptr);
  // Read before any sheet exists in this test, so that the last check can show the sheet's
  // constructor replaced the entry.
  HCURSOR arrow = Screen->Cursors(101);
  // LoadCursorW hands out the same shared handle each time a module's cursor is loaded, which is
  // why comparing handles is enough.
  HCURSOR jump = LoadCursorW(GetModuleHandleW(nullptr), L"VL_JUMP_CURSOR");
  ASSERT_NE(jump, nullptr) << "the test program carries the cursor resource";
  // Without this the final check would prove nothing, as the entry could have held the jump cursor
  // from the start.
  EXPECT_NE(arrow, jump);
  TVLStyle s;
  EXPECT_EQ(Screen->Cursors(101), jump);
}

TEST(VLStyleTest, ChatSheetMatchesTheClientsNumbering) {
  TVLStyle s;
  // Replaces the six default text styles rather than adding to them: the count becomes 15, not 21.
  SetupChatStyle(s);
  ASSERT_EQ(s.TextStyles().Count(), 15);
  struct Row {
    int no;
    const char* name;
    const char* face;
    int size;
    uint8_t style;
    TColor color;
    uint8_t charset;
    bool jump;
    int16_t cursor;
  };
  // Nine of the fifteen numbers are spelled out here; the loop after it checks the properties that
  // all fifteen share.
  const Row rows[] = {
      {0, "Normal Text", "Times New Roman", 10, 0, clGreen, 204, false, 101},
      {3, "Maroon", "Arial", 10, fsItalic, clMaroon, 1, false, 101},
      {4, "Jump", "Times New Roman Cyr", 10, fsBold | fsUnderline, clNavy, 204, true, 101},
      {5, "ICQ jump", "Times New Roman Cyr", 10, fsBold | fsUnderline, clNavy, 1, true, 200},
      {6, "Aqua", "Times New Roman Cyr", 12, fsBold | fsItalic, clAqua, 1, false, 101},
      {11, "Red", "Times New Roman Cyr", 12, fsBold | fsItalic, clRed, 1, false, 101},
      {12, "My Name", "Times New Roman Cyr", 10, 0, clWindowText, 1, false, 101},
      {13, "Italic", "Arial", 10, 0, clWindowText, 1, false, 101},
      {14, "Error", "Times New Roman Cyr", 10, 0, clRed, 204, false, 101},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.no);
    const TFontInfo& f = s.TextStyles()[r.no];
    EXPECT_EQ(f.StyleName, r.name);
    EXPECT_EQ(f.FontName, r.face);
    EXPECT_EQ(f.Size, r.size);
    EXPECT_EQ(f.Style, r.style);
    EXPECT_EQ(f.Color, r.color);
    EXPECT_EQ(f.Charset, r.charset);
    EXPECT_EQ(f.Jump, r.jump);
    // The cursor column counts only for jump styles, so the 101 written in the other rows is not
    // compared with anything.
    if (r.jump) {
      EXPECT_EQ(f.JumpCursor, r.cursor);
    }
  }
  // None of the chat styles has a shift, a background or a hover colour of its own, so hovering
  // falls back to the sheet's colour, checked below as blue.
  for (int i = 0; i < 15; ++i) {
    const TFontInfo& f = s.TextStyles()[i];
    EXPECT_EQ(f.VShift, 0);
    EXPECT_EQ(f.BackColor, clNone);
    EXPECT_EQ(f.HoverColor, clNone);
    EXPECT_EQ(f.StyleEx, 0);
  }
  ASSERT_EQ(s.ParaStyles().Count(), 2);
  // Both paragraph styles carry the same name, so they can be told apart by number but not by
  // name.
  EXPECT_EQ(s.ParaStyles()[0].StyleName, "Normal");
  EXPECT_EQ(s.ParaStyles()[0].Alignment, vlaLeft);
  EXPECT_EQ(s.ParaStyles()[1].StyleName, "Normal");
  EXPECT_EQ(s.ParaStyles()[1].Alignment, vlaCenter);
  EXPECT_EQ(s.Color(), clBlack);
  EXPECT_EQ(s.HoverColor(), clBlue);
  EXPECT_EQ(s.CheckpointColor(), clBlack);
  EXPECT_EQ(s.JumpCursor(), 101);
}

TEST(VLStyleTest, AssigningAFontLeavesTheOtherPropertiesAlone) {
  TFontInfo f;
  // These six properties are set to values other than the defaults first, so that a reset by
  // AssignFont would show as well as an overwrite.
  f.Jump = true;
  f.JumpCursor = 200;
  f.BackColor = clYellow;
  f.HoverColor = clRed;
  f.VShift = 30;
  f.StyleEx = vlfsOverline;
  f.StyleName = "Link";
  TFont font;
  font.SetName("Courier New");
  font.SetSize(14);
  font.SetColor(clPurple);
  font.SetStyle(fsBold | fsStrikeOut);
  font.SetCharset(204);
  // Takes over the five things a TFont holds: name, size, colour, style bits and character set.
  f.AssignFont(font);
  EXPECT_EQ(f.FontName, "Courier New");
  EXPECT_EQ(f.Size, 14);
  EXPECT_EQ(f.Color, clPurple);
  EXPECT_EQ(f.Style, fsBold | fsStrikeOut);
  EXPECT_EQ(f.Charset, 204);
  EXPECT_TRUE(f.Jump);
  EXPECT_EQ(f.JumpCursor, 200);
  EXPECT_EQ(f.BackColor, clYellow);
  EXPECT_EQ(f.HoverColor, clRed);
  EXPECT_EQ(f.VShift, 30);
  EXPECT_EQ(f.StyleEx, vlfsOverline);
  EXPECT_EQ(f.StyleName, "Link");

  // The opposite direction: the same five properties go from the entry into a fresh font.
  TFont back;
  f.AssignTo(back);
  EXPECT_EQ(back.Name(), "Courier New");
  EXPECT_EQ(back.Size(), 14);
  EXPECT_EQ(back.Color(), clPurple);
  EXPECT_EQ(back.Style(), fsBold | fsStrikeOut);
  EXPECT_EQ(back.Charset(), 204);
}

TEST(VLStyleTest, HoverColourFallsBackToTheSheet) {
  struct Case {
    TColor own, sheet, expected;
  };
  // The order is the style's own colour, then the sheet's, with clNone standing for not set. When
  // neither is set the answer is clNone, so a caller must be ready for it.
  const Case cases[] = {{clRed, clBlue, clRed}, {clNone, clBlue, clBlue}, {clNone, clNone, clNone}};
  for (const Case& c : cases) {
    TVLStyle s;
    s.TextStyles()[kJump1].HoverColor = c.own;
    s.SetHoverColor(c.sheet);
    EXPECT_EQ(s.EffectiveHoverColor(kJump1), c.expected);
  }
}

TEST(VLStyleTest, DerivedValues) {
  TVLStyle s;
  s.ParaStyles()[0].LeftIndent = 10;
  s.ParaStyles()[0].RightIndent = 5;
  s.ParaStyles()[0].FirstIndent = -40;  // a hanging indent widens nothing
  s.ParaStyles()[1].LeftIndent = 3;
  s.ParaStyles()[1].FirstIndent = 9;
  // Left + right + first indent for each style, a negative first indent counting as 0, and the
  // largest sum wins: 10 + 5 + 0 = 15 against 3 + 0 + 9 = 12.
  EXPECT_EQ(s.WidestParaIndent(), 15);
  s.ParaStyles()[1].RightIndent = 4;
  // The second style now takes over with 3 + 4 + 9 = 16.
  EXPECT_EQ(s.WidestParaIndent(), 16);

  EXPECT_EQ(EffectiveBackColor(clRed, &s), clRed);
  EXPECT_EQ(EffectiveBackColor(clNone, &s), clWindow);
  // The sheet's colour is looked up at each call, so a change shows at once and styles with clNone
  // follow it.
  s.SetColor(clBlack);
  EXPECT_EQ(EffectiveBackColor(clNone, &s), clBlack);
  // Without a sheet there is still an answer, the plain window colour.
  EXPECT_EQ(EffectiveBackColor(clNone, nullptr), clWindow);
}

TEST(VLStyleTest, CollectionsCopyItemByItemAndListNames) {
  TVLStyle s;
  TFontInfos other;
  other.Add().StyleName = "A";
  other.Add().StyleName = "B";
  s.SetTextStyles(other);
  // Changed after the copy was made; the sheet must still say "A", so the entries are copied and
  // not shared.
  other[0].StyleName = "changed";
  // Filled beforehand to show that AssignTo replaces what the list holds instead of adding to it.
  std::vector<std::string> names{"stale"};
  s.TextStyles().AssignTo(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  // Taking over another collection's entries must not take over its owner: the sheet's collection
  // still belongs to the sheet.
  EXPECT_EQ(s.TextStyles().Owner(), &s);
  s.ParaStyles().AssignTo(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Paragraph Style", "Centered"}));
}

TEST(VLStyleTest, BadIndexNamesTheIndexAndTheCount) {
  TVLStyle s;
  // The first number past the end, one below 0 and one far out. For 6 both searches look for the
  // same digit, so it is -1 and 1000 that show index and count are both in the message.
  for (int bad : {6, -1, 1000}) {
    try {
      (void)s.TextStyles()[bad];
      ADD_FAILURE() << "index " << bad << " was accepted";
    } catch (const std::out_of_range& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find(std::to_string(bad)), std::string::npos) << msg;
      EXPECT_NE(msg.find("6"), std::string::npos) << msg;
    }
  }
  EXPECT_THROW((void)s.ParaStyles()[2], std::out_of_range);
}

TEST(VLStyleTest, ClientsAreToldWhenTheSheetGoesAway) {
  // The two clients are declared outside the inner block, so they outlive the sheet that calls
  // them from its destructor.
  struct Client : IVLStyleClient {
    int told = 0;
    void StyleDestroyed() override { ++told; }
  } a, b;
  {
    TVLStyle s;
    s.Attach(&a);
    // Attached twice on purpose: the client is still told once, so a repeated Attach adds no
    // second entry.
    s.Attach(&a);
    s.Attach(&b);
    // A client that goes away before the sheet has to detach like this, or the sheet would call a
    // destroyed object.
    s.Detach(&b);
  }
  EXPECT_EQ(a.told, 1);
  EXPECT_EQ(b.told, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Document

TEST(VLItemsTest, TabsExpandToTheSheetsSpaces) {
  TVLStyle s;
  TVLItems doc;
  // Tabs are replaced when the text is appended. Each becomes a fixed run of spaces, not a jump to
  // the next tab stop: the tab after one letter still gives all 8.
  doc.AppendText("a\tb", 0, 0);  // no sheet: 8
  doc.SetStyle(&s);
  doc.AppendText("a\tb", 0, 0);
  // Affects later appends only; item 1, expanded before this, keeps its 8 spaces while the two
  // tabs below give 3 each.
  s.SetSpacesInTab(3);
  doc.AppendText("\t\t", 0, 0);
  EXPECT_EQ(doc.ItemText(0), "a" + std::string(8, ' ') + "b");
  EXPECT_EQ(doc.ItemText(1), "a" + std::string(8, ' ') + "b");
  EXPECT_EQ(doc.ItemText(2), std::string(6, ' '));
}

TEST(VLItemsTest, ParagraphRules) {
  TVLItems doc;
  // With no paragraph to continue, the text opens one itself, in paragraph style 0.
  doc.AppendToParagraph("first", 0);
  EXPECT_TRUE(doc.IsParagraphStart(0));
  EXPECT_EQ(doc.ItemInfo(0).ParaStyleNo, 0);
  doc.AppendText("centred", 1, 1);
  // Continues the paragraph and takes its paragraph style 1; the argument 2 is the text style
  // alone.
  doc.AppendToParagraph("more", 2);
  EXPECT_TRUE(doc.IsParagraphStart(1));
  EXPECT_FALSE(doc.IsParagraphStart(2));
  EXPECT_EQ(doc.ItemInfo(2).ParaStyleNo, 1);
  EXPECT_EQ(doc.GetItemStyle(2), 2);
  doc.AppendParagraph("new", 0);
  EXPECT_TRUE(doc.IsParagraphStart(3));
  EXPECT_EQ(doc.ItemInfo(3).ParaStyleNo, 0);
}

TEST(VLItemsTest, AppendLinesSplitsAtEveryKindOfBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A carriage return and line feed next to each other, in either order, make one break, while two
  // equal characters make two. A break at the very end adds no empty line, yet an empty text or a
  // lone break still gives one empty paragraph.
  const Case cases[] = {
      {"one\rtwo\n", {"one", "two"}},
      {"", {""}},
      {"\r\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    // PrintToString writes the break characters as escapes, so a failing case can be read in the
    // output.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    TVLItems doc;
    doc.AppendLines(c.text, 3);
    ASSERT_EQ(doc.ItemCount(), static_cast<int>(c.lines.size()));
    for (int i = 0; i < doc.ItemCount(); ++i) {
      EXPECT_EQ(doc.ItemText(i), c.lines[static_cast<size_t>(i)]);
      EXPECT_TRUE(doc.IsParagraphStart(i));
      EXPECT_EQ(doc.GetItemStyle(i), 3);
    }
  }
}

TEST(VLItemsTest, AppendLinesExContinuesTheCurrentParagraphWithTheFirstLine) {
  TVLItems doc;
  doc.AppendText("nick: ", 6, 1);
  // The third argument, -1, lets the first line join the open paragraph; the fourth, 0, is the
  // paragraph style of each later line. So "hello" keeps style 1 and "again" gets 0.
  doc.AppendLinesEx("hello\r\nworld\nagain", 0, -1, 0);
  ASSERT_EQ(doc.ItemCount(), 4);
  EXPECT_FALSE(doc.IsParagraphStart(1));
  EXPECT_EQ(doc.ItemInfo(1).ParaStyleNo, 1);
  EXPECT_TRUE(doc.IsParagraphStart(2));
  EXPECT_TRUE(doc.IsParagraphStart(3));
  EXPECT_EQ(doc.ItemInfo(3).ParaStyleNo, 0);
  EXPECT_EQ(doc.ItemText(3), "again");
}

TEST(VLItemsTest, AppendFormattedUsesThePlatformFormat) {
  TVLItems doc;
  doc.AppendFormatted("%s joined %d rooms", {"Ivan", 3}, 2, 0);
  EXPECT_EQ(doc.ItemText(0), "Ivan joined 3 rooms");
  // An argument of the wrong type raises before anything is stored, so the count below is still 1.
  EXPECT_THROW(doc.AppendFormatted("%d", {"text"}, 0, 0), EConvertError);
  EXPECT_EQ(doc.ItemCount(), 1);
}

TEST(VLItemsTest, RulesAndImages) {
  TVLItems doc;
  TImageList il(16, 16);
  doc.AppendText("x", 0, 1);
  int rule = doc.AppendRuleTagged(3, 7, clRed, 42);
  EXPECT_EQ(rule, doc.ItemCount() - 1);
  EXPECT_EQ(doc.GetItemStyle(rule), vlsRule);
  EXPECT_TRUE(doc.IsParagraphStart(rule));
  // The rule does not take over paragraph style 1 from the text before it; it opens a paragraph of
  // its own with style 0.
  EXPECT_EQ(doc.ItemInfo(rule).ParaStyleNo, 0);
  uint8_t w = 0, rs = 0;
  TColor c = 0;
  intptr_t tag = 0;
  doc.GetRuleInfo(rule, w, rs, c, tag);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(rs, 7);
  EXPECT_EQ(c, clRed);
  EXPECT_EQ(tag, 42);
  // 255 is the largest width the byte can hold. The call replaces width, style, colour and tag
  // together.
  doc.SetRuleInfo(rule, 255, 1, clNone, 9);
  doc.GetRuleInfo(rule, w, rs, c, tag);
  EXPECT_EQ(w, 255);
  EXPECT_EQ(rs, 1);
  EXPECT_EQ(c, clNone);
  EXPECT_EQ(tag, 9);

  // Paragraph -1 makes the picture continue the paragraph, even though the item before it is a
  // rule.
  int img = doc.AppendImageTagged("smile", 0x12345, &il, -1, 5);
  EXPECT_EQ(img, doc.ItemCount() - 1);
  EXPECT_FALSE(doc.IsParagraphStart(img));
  std::string name;
  int index = 0;
  TImageList* list = nullptr;
  doc.GetImageInfo(img, name, index, list, tag);
  EXPECT_EQ(name, "smile");
  EXPECT_EQ(index, 0x2345);  // low 16 bits
  EXPECT_EQ(list, &il);
  EXPECT_EQ(tag, 5);
  // The last argument opens a new paragraph here. The item has no name, so its text reads as
  // empty.
  doc.AppendImageItem(2, &il, true);
  EXPECT_TRUE(doc.IsParagraphStart(img + 1));
  EXPECT_EQ(doc.ItemText(img + 1), "");
}

TEST(VLItemsTest, WrongKindOfItemRaisesAndChangesNothing) {
  TVLItems doc;
  TImageList il;
  doc.AppendText("text", 0, 0);
  doc.AppendRuleTagged(1, 0, clBlack, 77);
  doc.AppendImage("pic", 1, &il, 0);
  const std::string msg = "Can't get or set this kind of information for this item";
  std::string s;
  intptr_t tag = 0;
  int idx = 0;
  TImageList* list = nullptr;
  uint8_t w = 0, rs = 0;
  TColor c = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // Items 0, 1 and 2 are the text, the rule and the picture, and each call asks one of them for
  // another kind's data. The last case writes, so it must be refused before any field is touched.
  const Case cases[] = {
      {"text of a rule", [&] { doc.GetTextInfo(1, s, tag); }},
      {"text of an image", [&] { doc.GetTextInfo(2, s, tag); }},
      {"image of a text", [&] { doc.GetImageInfo(0, s, idx, list, tag); }},
      {"image of a rule", [&] { doc.GetImageInfo(1, s, idx, list, tag); }},
      {"rule of a text", [&] { doc.GetRuleInfo(0, w, rs, c, tag); }},
      {"rule of an image", [&] { doc.GetRuleInfo(2, w, rs, c, tag); }},
      {"set rule of a text", [&] { doc.SetRuleInfo(0, 1, 1, clRed, 1); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      k.call();
      ADD_FAILURE() << "no error";
    } catch (const EVellumError& e) {
      EXPECT_EQ(std::string(e.what()), msg);
    }
  }
  // The refused SetRuleInfo carried tag 1; a 0 here shows that not even the tag was stored.
  EXPECT_EQ(doc.ItemTagOf(0), 0);
  EXPECT_EQ(doc.ItemText(0), "text");
  doc.GetTextInfo(0, s, tag);
  EXPECT_EQ(s, "text");
}

TEST(VLItemsTest, BadNumbersFailClearly) {
  TVLItems doc;
  doc.AppendText("x", 0, 0);
  EXPECT_THROW(doc.GetItemStyle(1), std::out_of_range);
  EXPECT_THROW(doc.GetItemStyle(-1), std::out_of_range);
  EXPECT_THROW(doc.SetItemTag(5, 1), std::out_of_range);
  // Numbers that cannot be stored in an item would turn into another style or an item kind.
  EXPECT_THROW(doc.AppendText("x", 40000, 0), EVellumError);
  EXPECT_THROW(doc.AppendText("x", -1, 0), EVellumError);
  EXPECT_THROW(doc.AppendText("x", 0, 70000), EVellumError);
  // Each refused append left nothing behind: there is still just the first item.
  EXPECT_EQ(doc.ItemCount(), 1);
}

TEST(VLItemsTest, StringTagsAreOwnedByTheDocument) {
  TVLItems doc;
  // Switched on before the first tag is added, because from here on the document takes each tag
  // for a string of its own to release.
  doc.SetTagsArePChars(true);
  doc.AppendTextTagged("a", 0, 0, NewStringTag("first"));
  doc.AppendRuleTagged(1, 0, clBlack, NewStringTag("rule"));
  EXPECT_EQ(StringTagText(doc.ItemTagOf(0)), "first");
  intptr_t same = doc.ItemTagOf(0);
  // Releasing the old tag before comparing it with the new one would leave the item pointing at
  // freed memory.
  doc.SetItemTag(0, same);  // the same pointer must survive
  EXPECT_EQ(StringTagText(doc.ItemTagOf(0)), "first");
  doc.SetItemTag(0, NewStringTag("second"));
  EXPECT_EQ(StringTagText(doc.ItemTagOf(0)), "second");
  doc.SetRuleInfo(1, 2, 0, clRed, NewStringTag("recoloured"));
  EXPECT_EQ(StringTagText(doc.ItemTagOf(1)), "recoloured");
  doc.ClearItems();
  EXPECT_EQ(doc.ItemCount(), 0);
  // Tag 0 stands for no string and reads as empty text, so untagged items need no check first.
  EXPECT_EQ(StringTagText(0), "");
}

TEST(VLItemsTest, ALongDocumentKeepsEveryItemAsAppended) {
  // Enough items, text and tags to cross many storage blocks, with a text longer than a block.
  TVLItems doc;
  TImageList a(8, 8), b(16, 16);
  const std::string huge(100000, 'x');
  // A text that can be worked out again from its number, so no second copy has to be kept. Lengths
  // run from 0 to 96: item 100 gets three times 'w', and multiples of 97 are empty.
  auto textOf = [](int i) { return std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26)); };
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    if (i == 7777) doc.AppendText(huge, 1, 0);
    else if (i % 5 == 0) doc.AppendImageTagged("p" + std::to_string(i), i % 3, i % 2 ? &a : &b, -1, i % 10 == 0 ? i : 0);
    else doc.AppendTextTagged(textOf(i), i % 15, i % 7 == 0 ? 0 : -1, 0);
  }
  // Tags set afterwards, out of order, one replaced and one removed.
  for (int i : {19999, 3, 15001, 4096, 4095}) doc.SetItemTag(i, 1000000 + i);
  // Item 4096 got a tag in the loop above and item 20 when it was appended; both must read 0 again
  // without disturbing 4095, next to one of them.
  doc.SetItemTag(4096, 0);
  doc.SetItemTag(20, 0);
  ASSERT_EQ(doc.ItemCount(), n);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    // The expected tag: 0 for the two removed, 1000000 + i for those set later, else the picture's
    // own number at multiples of 10. Item 15 is a picture too, but was appended with tag 0.
    intptr_t tag = i == 20 || i == 4096 ? 0 : (i == 3 || i == 19999 || i == 15001 || i == 4095) ? 1000000 + i
                                                                                                   : (i % 10 == 0 ? i : 0);
    ASSERT_EQ(doc.ItemTagOf(i), tag);
    if (i == 7777) {
      ASSERT_EQ(doc.ItemText(i), huge);
    } else if (i % 5 == 0) {
      std::string name;
      int index;
      TImageList* list;
      intptr_t t;
      doc.GetImageInfo(i, name, index, list, t);
      ASSERT_EQ(name, "p" + std::to_string(i));
      ASSERT_EQ(index, i % 3);
      ASSERT_EQ(list, i % 2 ? &a : &b);
      // For a picture, ItemInfo gives the image list as an integer in Data, which has to match the
      // list GetImageInfo returns.
      ASSERT_EQ(reinterpret_cast<TImageList*>(doc.ItemInfo(i).Data), list);
    } else {
      ASSERT_EQ(doc.ItemText(i), textOf(i));
      ASSERT_EQ(doc.GetItemStyle(i), i % 15);
      ASSERT_EQ(doc.IsParagraphStart(i), i % 7 == 0);
    }
  }
}

TEST(SegmentedVectorTest, IndexingSearchTruncateAndCopyAcrossBlocks) {
  TSegmentedVector<int, 4> v;  // blocks of 16, so every operation crosses block edges
  for (int i = 0; i < 1000; ++i) v.push_back(i * 2);
  ASSERT_EQ(v.size(), 1000u);
  EXPECT_EQ(v[999], 1998);
  EXPECT_EQ(v.back(), 1998);
  EXPECT_THROW(v.at(1000), std::out_of_range);
  auto it = std::lower_bound(v.begin(), v.end(), 777);
  // All values are even, so the first one not below 777 is 778, at index 389. The distance also
  // shows that iterators subtract correctly across blocks.
  EXPECT_EQ(it - v.begin(), 389);
  EXPECT_EQ(*it, 778);
  // Leaves two full blocks and one element of a third; the push after it must land at index 33,
  // right behind the kept 64.
  v.truncate(33);
  EXPECT_EQ(v.size(), 33u);
  v.push_back(-1);
  EXPECT_EQ(v[33], -1);
  EXPECT_EQ(v[32], 64);
  const TSegmentedVector<int, 4> copy = v;
  // Written after the copy was made; the copy still holds 0, so the two share no blocks.
  v[0] = 5;
  EXPECT_EQ(copy[0], 0);
  EXPECT_EQ(copy.size(), 34u);
  int sum = 0;
  for (int x : copy) sum += x;
  // The copy holds 0, 2, ... 64 and the -1: 2 * (32 * 33 / 2) - 1 = 1055.
  EXPECT_EQ(sum, 32 * 33 - 1);
  v.clear();
  EXPECT_TRUE(v.empty());
}

TEST(VLItemsTest, PicturesOfSeveralListsKeepTheirListAndIndexWhateverValueIsWritten) {
  TVLItems doc;
  TImageList a(16, 16), b(16, 16);
  const int first = doc.AppendImageTagged("a", 7, &a, 0, 0);
  // The largest index that fits in 16 bits; it must come back whole and not spill into whatever
  // tells which list the picture uses.
  const int second = doc.AppendImageTagged("b", 0xFFFF, &b, 0, 0);
  // A picture without a list is allowed and must read back as null, not as one of the other lists.
  const int none = doc.AppendImageTagged("", 3, nullptr, 0, 0);
  // For a picture the item value is its index in the list, so this turns 7 into 9 and must leave
  // the list alone.
  doc.SetItemValue(first, 9);
  struct TCase {
    int Item;
    const TImageList* List;
    int Index;
  } cases[] = {{first, &a, 9}, {second, &b, 0xFFFF}, {none, nullptr, 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    std::string name;
    int index = -1;
    TImageList* list = nullptr;
    intptr_t tag = 0;
    doc.GetImageInfo(c.Item, name, index, list, tag);
    EXPECT_EQ(list, c.List);
    EXPECT_EQ(index, c.Index);
    const TVLItemInfo info = doc.ItemInfo(c.Item);
    EXPECT_EQ(info.Value, c.Index);
    EXPECT_EQ(reinterpret_cast<const TImageList*>(info.Data), c.List);
  }
  // A rule's width and style and a text's value stay their own beside them.
  const int rule = doc.AppendRuleTagged(4, 2, clBlue, 0);
  doc.AppendText("t", 0, 0);
  const int text = doc.ItemCount() - 1;
  // A text's value may be negative; layout itself gives -3 to a jump text that is empty.
  doc.SetItemValue(text, -5);
  // A rule's Data has the width in the low byte and the style in the next: 4 + 2 * 256 = 516.
  EXPECT_EQ(doc.ItemInfo(rule).Data, 4u | 2u << 8);
  EXPECT_EQ(doc.ItemText(rule), "");
  EXPECT_EQ(doc.ItemValue(text), -5);
}

TEST(DrawLinesTest, EveryLineReadsBackAsWrittenThoseBeyondTheNarrowFieldsToo) {
  auto line = [](int left, int top, int width, int item, int offs, uint32_t length, bool row, int space = 0) {
    TVLDrawLineInfo d;
    d.Left = left;
    d.Top = top;
    d.Width = width;
    d.ItemNo = item;
    d.Offs = offs;
    d.Length = length;
    d.FromNewLine = row;
    d.SpaceBefore = static_cast<int16_t>(space);
    d.SetHeight(17);
    return d;
  };
  // Ordinary pieces, then every field past what its narrow form holds, across groups of 256 lines.
  std::vector<TVLDrawLineInfo> written;
  // 600 lines fill two groups of 256 and start a third. Eight of every twelve have one field out
  // of the ordinary, so wide and narrow lines stand side by side in each group.
  for (int i = 0; i < 600; ++i) {
    const int top = i * 20;
    switch (i % 12) {
      case 1: written.push_back(line(70000, top, 10, i, 1, 3, false)); break;      // far right
      case 2: written.push_back(line(-4, top, 10, i, 1, 3, true)); break;          // moved left of 0
      case 3: written.push_back(line(5, top, 65535, i, 1, 3, false)); break;       // very wide
      case 4: written.push_back(line(5, top, 10, i, 70000, 3, false)); break;      // far into the text
      case 5: written.push_back(line(5, top, 10, i, 1, 40000, false)); break;      // very long
      case 6: written.push_back(line(5, top + 2000000, 10, i, 1, 3, true)); break;  // a huge row before
      case 7: written.push_back(line(5, top, 10, i + 100000, 1, 3, false)); break;  // items without lines
      case 8: written.push_back(line(5, top - 40000, 10, i, 1, 3, false)); break;  // far above its group
      // Varies left, width, offset, length and row flag with i, and gives SpaceBefore negative
      // values down to -599, so that a swapped or unsigned field shows.
      default: written.push_back(line(5 + i, top, 10 + i, i, 1 + i, static_cast<uint32_t>(i), i % 2 == 0, -i)); break;
    }
  }
  TVLDrawLines lines;
  for (const TVLDrawLineInfo& d : written) lines.push_back(d);
  ASSERT_EQ(lines.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(lines[i], written[i]) << i;
  // Makes sure the long form was really used; otherwise the comparison above would have tested the
  // narrow form alone.
  EXPECT_GT(lines.WideCount(), 0u);
  {
    // Ordinary pieces all keep the narrow form.
    TVLDrawLines ordinary;
    for (int i = 0; i < 600; ++i) ordinary.push_back(line(5 + i, i * 20, 10 + i, i, 1 + i, 30, i % 2 == 0, -i));
    EXPECT_EQ(ordinary.WideCount(), 0u);
  }

  // Lines change both ways between the forms, and a search reads them in order.
  written[1] = line(5, 20, 10, 1, 1, 3, false);
  written[0] = line(100000, 0, 10, 0, 1, 3, true);
  lines.Set(1, written[1]);
  lines.Set(0, written[0]);
  // All lines are compared again, not just the two changed, because replacing one must not shift
  // the wide data that belongs to others.
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(lines[i], written[i]) << i;
  auto it = std::lower_bound(lines.begin(), lines.end(), 300,
                             [](const TVLDrawLineInfo& d, int no) { return d.ItemNo < no && d.ItemNo < 100000; });
  EXPECT_EQ(it->ItemNo, 300);

  // Cutting the tail drops the wide lines it held; lines written after it read back too.
  const size_t wide = lines.WideCount();
  // 300 lies inside the second group of 256, so a group is cut in the middle and not at its edge.
  lines.truncate(300);
  EXPECT_LT(lines.WideCount(), wide);
  written.resize(300);
  // The first line after the cut is a wide one, so it has to find its place behind the wide lines
  // that stayed.
  written.push_back(line(99999, 6000, 70000, 300, 1, 3, true));
  written.push_back(line(5, 6020, 10, 301, 1, 3, false));
  for (size_t i = 300; i < written.size(); ++i) lines.push_back(written[i]);
  ASSERT_EQ(lines.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(lines[i], written[i]) << i;
  EXPECT_THROW(lines.at(written.size()), std::out_of_range);
  lines.clear();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.WideCount(), 0u);
}

// ---------------------------------------------------------------------------------------------------------
// Layout

TEST_F(LayoutTest, BreakAtASpaceGivesTwoPiecesAndNoLineForTheSpace) {
  items.AppendParagraph("abc def", 0);
  // "abc d" would fit, but the row breaks back at the last space. That space, character 4, belongs
  // to neither piece, hence Offs 5 for the second.
  Layout(35);  // five characters fit
  ASSERT_EQ(fmt.DrawLines.size(), 2u);
  EXPECT_EQ(Line(0).Offs, 1);
  EXPECT_EQ(Line(0).Length, 3);
  EXPECT_EQ(Line(1).Offs, 5);
  EXPECT_EQ(Line(1).Length, 3);
  EXPECT_TRUE(Line(0).FromNewLine);
  EXPECT_TRUE(Line(1).FromNewLine);
  EXPECT_EQ(Line(0).Left, 5);
  EXPECT_EQ(Line(1).Left, 5);
  EXPECT_EQ(Line(0).Top, 0);
  EXPECT_EQ(Line(0).Width, 21);
  EXPECT_EQ(Line(0).Height, 16);
  EXPECT_EQ(Line(1).Top, 17);  // ascent 1 + 13, descent 3
  // Two rows of 17 pixels: the height includes the leading above each row as well as the last
  // row's descent.
  EXPECT_EQ(fmt.DocumentHeight, 34);
  EXPECT_EQ(fmt.LastItemFormatted, 0);
}

TEST_F(LayoutTest, WordsWiderThanTheRowAreCut) {
  struct Case {
    int width;
    std::vector<std::string> pieces;
  };
  // 35 pixels hold five letters, so eleven letters make 5 + 5 + 1. At 3 and 0 pixels nothing fits,
  // and without the one character each row gets the layout would never come to an end.
  const Case cases[] = {
      {35, {"abcde", "fghij", "k"}},
      {3, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},  // a row always gets one character
      {0, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    items.ClearItems();
    items.AppendParagraph("abcdefghijk", 0);
    Layout(c.width);
    ASSERT_EQ(fmt.DrawLines.size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(PieceText(i), c.pieces[i]);
      EXPECT_TRUE(Line(i).FromNewLine);
      EXPECT_EQ(Line(i).Top, static_cast<int>(17 * i));
    }
  }
}

TEST_F(LayoutTest, ATextThatDoesNotFitMidRowMovesToTheNextRow) {
  items.AppendParagraph("abcd", 0);
  items.AppendToParagraph("efgh", 0);
  // After "abcd" 14 of the 42 pixels are left. The text moves down whole instead of being cut,
  // since it fits in a row of its own.
  Layout(42);  // six characters: "efgh" does not fit after "abcd" and has no space to break at
  ASSERT_EQ(fmt.DrawLines.size(), 2u);
  EXPECT_EQ(PieceText(1), "efgh");
  EXPECT_TRUE(Line(1).FromNewLine);
  EXPECT_EQ(Line(1).Left, 5);
  items.ClearItems();
  items.AppendParagraph("ab", 0);
  items.AppendToParagraph("cd", 0);
  Layout(42);
  ASSERT_EQ(fmt.DrawLines.size(), 2u);
  EXPECT_FALSE(Line(1).FromNewLine);
  // 5 for the margin + 14 for "ab": a piece that stays in the row begins exactly where the one
  // before it ends.
  EXPECT_EQ(Line(1).Left, 19);
  EXPECT_EQ(Line(1).Top, 0);
}

TEST_F(LayoutTest, AlignmentMovesTheRowByTheFreeSpace) {
  const int right = AddPara(vlaRight);
  struct Case {
    int para, width, left;
  };
  // "ab" and "c" together take 21 pixels. At 61 that leaves 40: half of it gives 5 + 20 = 25, the
  // whole gives 45. At 62 the odd pixel is dropped.
  const Case cases[] = {
      {0, 61, 5},       // left
      {1, 61, 25},      // centred, 40 free
      {1, 62, 25},      // centred, 41 free: 20
      {right, 61, 45},  // right, 40 free
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.para << " " << c.width);
    items.ClearItems();
    items.AppendText("ab", 0, c.para);
    items.AppendToParagraph("c", 0);
    Layout(c.width);
    ASSERT_EQ(fmt.DrawLines.size(), 2u);
    EXPECT_EQ(Line(0).Left, c.left);
    // The second piece keeps its distance of 14, the width of "ab", because the row moves as a
    // whole.
    EXPECT_EQ(Line(1).Left, c.left + 14);
  }
}

TEST_F(LayoutTest, JustifiedRowsEndAtTheRightEdgeAndTheLastRowKeepsItsSpacing) {
  const int just = AddPara(vlaJustify);
  items.AppendText("aa bb cc dd", 0, just);
  // Eight characters, "aa bb cc", take 56 of the 60 pixels. The paragraph is cut into pieces
  // before its spaces, so each gap can be widened by itself.
  Layout(60);
  ASSERT_EQ(fmt.DrawLines.size(), 4u);
  EXPECT_EQ(PieceText(0), "aa");
  EXPECT_EQ(PieceText(1), " bb");
  EXPECT_EQ(PieceText(2), " cc");
  EXPECT_EQ(PieceText(3), "dd");  // the break space does not start the next row
  // 4 free pixels shared by the two pieces that begin with a space.
  EXPECT_EQ(Line(1).SpaceBefore, 2);
  EXPECT_EQ(Line(2).SpaceBefore, 2);
  EXPECT_EQ(Line(1).Left, 5 + 14);
  // Width includes SpaceBefore: 21 + 2 = 23, so the pieces begin at 19 and 42 and the last one
  // ends at 65, the right edge.
  EXPECT_EQ(Line(2).Left, Line(1).Left + Line(1).Width);
  EXPECT_EQ(Line(2).Left + Line(2).Width, 5 + 60);
  EXPECT_EQ(Line(3).Left, 5);
  EXPECT_EQ(Line(3).Width, 14);
  EXPECT_EQ(Line(3).SpaceBefore, 0);
  EXPECT_TRUE(Line(3).FromNewLine);

  // Odd free space: the earlier gap gets the smaller share.
  items.ClearItems();
  items.AppendText("aa bb cc dd", 0, just);
  // Five pixels for two gaps: 2 and then 3, so that the shares add up and the row still ends
  // exactly at the edge.
  Layout(61);
  EXPECT_EQ(Line(1).SpaceBefore, 2);
  EXPECT_EQ(Line(2).SpaceBefore, 3);
  EXPECT_EQ(Line(2).Left + Line(2).Width, 5 + 61);
}

TEST_F(LayoutTest, JustificationChunksOfDoubleSpaces) {
  const int just = AddPara(vlaJustify);
  items.AppendText("a  b", 0, just);
  // Wide enough for one row. A piece starts at each space, so "a  b" becomes "a", a single space,
  // and a space with "b".
  Layout(200);
  ASSERT_EQ(fmt.DrawLines.size(), 3u);
  EXPECT_EQ(Line(0).Offs, 1);
  EXPECT_EQ(Line(0).Length, 1);
  EXPECT_EQ(Line(1).Offs, 2);
  EXPECT_EQ(Line(1).Length, 1);
  EXPECT_EQ(Line(2).Offs, 3);
  EXPECT_EQ(Line(2).Length, 2);
  // One row, the paragraph's last: natural spacing.
  EXPECT_EQ(Line(1).Left, 12);
  EXPECT_EQ(Line(2).Left, 19);
  EXPECT_EQ(Line(2).SpaceBefore, 0);
}

TEST_F(LayoutTest, ATallerPieceMovesTheWholeRowDown) {
  const int big = AddTextStyle(20);  // ascent 26, descent 6, leading 1
  items.AppendParagraph("ab", 0);
  items.AppendToParagraph("c", 0);
  items.AppendToParagraph("CD", big);
  items.AppendParagraph("next", 0);
  Layout(200);
  ASSERT_EQ(fmt.DrawLines.size(), 4u);
  // The tall piece puts the row's baseline at 1 + 26 = 27. The small ones need 14 above the
  // baseline, so their tops move down to 13 and the letters stay on one line.
  EXPECT_EQ(Line(0).Top, 27 - 14);
  EXPECT_EQ(Line(1).Top, 27 - 14);
  EXPECT_EQ(Line(2).Top, 0);
  EXPECT_EQ(Line(2).Height, 32);
  EXPECT_EQ(Line(3).Top, 27 + 6);  // baseline + the larger descent
  EXPECT_EQ(m.SetFontCalls, 3);    // 0, big, 0: set only when the style changes
}

TEST_F(LayoutTest, VerticalShiftRaisesThePiece) {
  const int up = AddTextStyle(10);
  style.TextStyles()[up].VShift = 50;  // half of the height 16
  items.AppendParagraph("a", 0);
  items.AppendToParagraph("b", up);
  Layout(200);
  ASSERT_EQ(fmt.DrawLines.size(), 2u);
  // Raised by 8, the piece needs 14 + 8 = 22 pixels above the baseline and so touches the top of
  // the row, while the unshifted one starts at 22 - 14 = 8.
  EXPECT_EQ(Line(1).Top, 0);
  EXPECT_EQ(Line(0).Top, 8);
  EXPECT_EQ(fmt.DocumentHeight, 22 + 3);
}

TEST_F(LayoutTest, RulesTakeARowOfTheirOwn) {
  items.AppendParagraph("ab", 0);
  items.AppendRule(1, 0, clRed);
  items.AppendParagraph("cd", 0);
  Layout(100);
  ASSERT_EQ(fmt.DrawLines.size(), 3u);
  const TVLDrawLineInfo& r = Line(1);
  EXPECT_EQ(r.Left, 5);
  EXPECT_EQ(r.Top, 17);
  EXPECT_EQ(r.Width, 100);
  // The scaled margin of 5 above and below plus one pixel, 2 * 5 + 1. Unlike text, a rule adds no
  // leading, so the next row starts at 17 + 11.
  EXPECT_EQ(r.Height, 11);
  EXPECT_TRUE(r.FromNewLine);
  EXPECT_EQ(r.Offs, 0);
  EXPECT_EQ(Line(2).Top, 17 + 11);
}

TEST_F(LayoutTest, ImageListPicturesJoinOrOpenARow) {
  TImageList il(16, 12);
  items.AppendParagraph("ab", 0);
  items.AppendImageItem(0, &il, false);
  items.AppendImageItem(0, &il, false);
  items.AppendImageItem(0, &il, true);
  Layout(50);  // the second picture would end at 14 + 18 + 18 = 50: still fits
  ASSERT_EQ(fmt.DrawLines.size(), 4u);
  // A 16 by 12 picture takes 18 by 14, one pixel round each side, and its line starts one pixel
  // into that space.
  EXPECT_EQ(Line(1).Left, 5 + 14 + 1);
  EXPECT_EQ(Line(1).Width, 18);
  EXPECT_EQ(Line(1).Height, 14);
  EXPECT_EQ(Line(1).Top, 14 - 13);
  EXPECT_FALSE(Line(2).FromNewLine);
  EXPECT_EQ(Line(2).Left, 5 + 32 + 1);
  EXPECT_TRUE(Line(3).FromNewLine);  // a new paragraph
  EXPECT_EQ(Line(3).Left, 6);
  EXPECT_EQ(Line(3).Top, 17);

  // One pixel narrower than the 50 the row needs, so the second picture opens a row of its own, 14
  // high.
  Layout(49);
  ASSERT_EQ(fmt.DrawLines.size(), 4u);
  EXPECT_TRUE(Line(2).FromNewLine);
  EXPECT_EQ(Line(2).Left, 6);
  EXPECT_EQ(Line(2).Top, 17);
  EXPECT_EQ(Line(3).Top, 17 + 14);

  // With pictures switched off their items get no draw lines at all, and only the text remains.
  fmt.LayoutImages = false;
  Layout(50);
  EXPECT_EQ(fmt.DrawLines.size(), 1u);
}

TEST_F(LayoutTest, EmptyTextItems) {
  items.AppendParagraph("", 0);
  items.AppendToParagraph("", 0);
  items.AppendToParagraph("", kJump1);
  items.AppendParagraph("x", 0);
  Layout(100);
  // The empty text that opens the paragraph gets a line of width 0, which gives the blank row its
  // height. The two empty texts after it get none, so the second line belongs to item 3.
  ASSERT_EQ(fmt.DrawLines.size(), 2u);
  EXPECT_EQ(Line(0).ItemNo, 0);
  EXPECT_EQ(Line(0).Width, 0);
  EXPECT_EQ(Line(0).Height, 16);
  EXPECT_EQ(Line(0).Length, 0);
  EXPECT_EQ(Line(1).Top, 17);
  // An empty jump text gets this value in place of an id, so the numbering does not move on and no
  // jump record is made.
  EXPECT_EQ(items.ItemInfo(2).Value, -3);
  EXPECT_EQ(fmt.NextJumpId, 0);
  EXPECT_TRUE(fmt.Jumps.empty());
}

TEST_F(LayoutTest, JumpIdsAndRecords) {
  EXPECT_EQ(fmt.ItemOfJump(0), -1);  // nothing laid out yet
  items.AppendParagraph("see ", 0);
  items.AppendToParagraph("aaa bbb", kJump1);  // wraps into two pieces
  items.AppendParagraph("x", 0);
  items.AppendText("link", kJump2, 1);  // centred row
  Layout(70);
  // "see " leaves 42 of the 70 pixels and "aaa bbb" needs 49, so it breaks at its space. Each
  // piece has a record of its own, and both share the item's id.
  ASSERT_EQ(fmt.Jumps.size(), 3u);
  EXPECT_EQ(items.ItemInfo(1).Value, 0);
  EXPECT_EQ(items.ItemInfo(3).Value, 1);
  EXPECT_EQ(fmt.Jumps[0].Id, 0);
  EXPECT_EQ(fmt.Jumps[1].Id, 0);
  EXPECT_EQ(fmt.Jumps[2].Id, 1);
  EXPECT_EQ(fmt.ItemOfJump(0), 1);
  EXPECT_EQ(fmt.ItemOfJump(1), 3);
  EXPECT_EQ(fmt.ItemOfJump(2), -1);
  const int jumpItems[] = {1, 1, 3};
  for (size_t n = 0; n < 3; ++n) {
    const TVLJumpInfo& j = fmt.Jumps[n];
    // A record refers to its piece by draw line number, so the jump's place is read from the line
    // itself.
    EXPECT_EQ(Line(static_cast<size_t>(j.DrawLineNo)).ItemNo, jumpItems[n]);
    EXPECT_EQ(j.Cursor, 101);
  }
  // The jump's rectangle is its draw line's, so the centring moved it too.
  EXPECT_EQ(Line(static_cast<size_t>(fmt.Jumps[2].DrawLineNo)).Left, 5 + (70 - 28) / 2);

  // A full layout gives the same ids to the same items.
  Layout(300);
  EXPECT_EQ(items.ItemInfo(1).Value, 0);
  EXPECT_EQ(items.ItemInfo(3).Value, 1);
  // At 300 pixels the first jump no longer wraps, so there is one record for each item while the
  // ids stay the same.
  EXPECT_EQ(fmt.Jumps.size(), 2u);

  // Appended jumps continue the numbering.
  items.AppendParagraph("more", kJump1);
  Layout(300, true);
  EXPECT_EQ(items.ItemInfo(4).Value, 2);
  EXPECT_EQ(fmt.ItemOfJump(2), 4);
  EXPECT_EQ(fmt.NextJumpId, 3);

  fmt.MakeJumps = false;
  Layout(300);
  EXPECT_TRUE(fmt.Jumps.empty());
  EXPECT_EQ(items.ItemInfo(4).Value, 2);  // ids are still given
}

TEST_F(LayoutTest, AppendedLayoutMeasuresOnlyTheNewItemsAndKeepsEarlierLines) {
  items.AppendParagraph("alpha beta gamma", 0);
  items.AppendText("centred", 0, 1);
  Layout(80);
  // A copy, since the next layout adds to the formatter's own lines.
  const auto before = fmt.DrawLines;
  const int height = fmt.DocumentHeight;
  m.Measured.clear();
  items.AppendParagraph("delta", 0);
  items.AppendToParagraph("epsilon", 0);  // continues
  Layout(80, true);
  // "delta" and "epsilon" need 35 + 49 = 84 of the 80 pixels, so the second word gets a row and a
  // line of its own.
  ASSERT_EQ(fmt.DrawLines.size(), before.size() + 2);
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Line(i).Left, before[i].Left);
    EXPECT_EQ(Line(i).Top, before[i].Top);
    EXPECT_EQ(Line(i).Width, before[i].Width);
  }
  // The texts laid out earlier must not be measured again; a single space is allowed besides the
  // new words.
  for (const std::string& s : m.Measured)
    EXPECT_TRUE(s.find("delta") != std::string::npos || s.find("epsilon") != std::string::npos || s == " ") << s;
  EXPECT_EQ(Line(before.size()).Top, height);
  EXPECT_TRUE(Line(before.size()).FromNewLine);
  EXPECT_EQ(fmt.LastItemFormatted, 3);

  // Nothing appended: nothing changes.
  Layout(80, true);
  EXPECT_EQ(fmt.DrawLines.size(), before.size() + 2);

  // After a clear, appended items start at the top again.
  {
    TVLFormatter f2;
    f2.Layout(items, style, m, params, false);
    // Drops the lines but not the document, so an appended layout has to begin again at item 0 and
    // reach the same height as before.
    f2.Clear();
    f2.Layout(items, style, m, params, true);
    EXPECT_EQ(f2.DrawLines.at(0).Top, 0);
    EXPECT_EQ(f2.DocumentHeight, fmt.DocumentHeight);
  }

  // An item continuing a paragraph from an earlier run opens a row of its own.
  items.AppendToParagraph("z", 0);
  Layout(80, true);
  EXPECT_TRUE(fmt.DrawLines.back().FromNewLine);
  EXPECT_EQ(fmt.DrawLines.back().Left, 5);
}

TEST_F(LayoutTest, ScrollStepGrowsForVeryTallDocuments) {
  const int huge = AddTextStyle(10000);  // a row of 13001 + 3000 pixels
  for (int i = 0; i < 25; ++i) items.AppendParagraph("x", huge);
  Layout(100);
  EXPECT_EQ(fmt.DocumentHeight, 25 * 16001);
  // 400025 / 30000 is 13 in whole numbers. A step of 12 would still leave 33335 scroll positions,
  // as the next check confirms.
  EXPECT_EQ(fmt.ScrollStep, 25 * 16001 / 30000);
  EXPECT_GT(fmt.DocumentHeight / (fmt.ScrollStep - 1), 30000);  // the step is no larger than needed
  // Never shrinks.
  items.ClearItems();
  items.AppendParagraph("x", 0);
  Layout(100);
  EXPECT_EQ(fmt.ScrollStep, 13);

  // A fresh formatter, because the fixture's one already stands at 13 and would not go back to the
  // starting step of 10.
  TVLFormatter small;
  items.ClearItems();
  for (int i = 0; i < 18; ++i) items.AppendParagraph("x", huge);  // 288018: within 30000 steps of 10
  small.Layout(items, style, m, params, false);
  EXPECT_EQ(small.ScrollStep, 10);
}

TEST(VLRowSearchTest, FindsALineAboveTheRowAtY) {
  TVLFormatter f;
  EXPECT_EQ(f.FindRow(100), 0);  // no lines
  struct L {
    int top;
    bool fromNewLine;
  };
  // Rows: {0, 1} at 0, {2, 3} at 20, {4} at 40, {5, 6} at 60.
  const L lines[] = {{0, true}, {5, false}, {20, true}, {20, false}, {40, true}, {60, true}, {62, false}};
  for (const L& l : lines) {
    TVLDrawLineInfo d;
    // Top and the row flag are all this search needs, so the other fields keep their defaults.
    d.Top = l.top;
    d.FromNewLine = l.fromNewLine;
    f.DrawLines.push_back(d);
  }
  struct Case {
    int y, line;
  };
  // The answer is a line to start from, not the row itself: 50 lies in the row at 40, yet the
  // result is 3, in the row at 20. A caller walks forward from there. Values above the document
  // give 0, the same answer as for no lines at all.
  const Case cases[] = {{-5, 0}, {0, 0}, {10, 0}, {20, 0}, {21, 1}, {30, 1}, {50, 3}, {61, 3}, {70, 3}, {1000, 3}};
  for (const Case& c : cases) EXPECT_EQ(f.FindRow(c.y), c.line) << "y " << c.y;
}

TEST_F(LayoutTest, FindRowOnALaidOutDocumentStaysAboveTheTarget) {
  for (int i = 0; i < 50; ++i) items.AppendParagraph("word word word", i % 2 ? 0 : 1);
  Layout(60);
  // Rows are 17 pixels apart, so steps of 7 meet them at every offset, their first and last pixels
  // included.
  for (int y = 0; y < fmt.DocumentHeight; y += 7) {
    int n = fmt.FindRow(y);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, static_cast<int>(fmt.DrawLines.size()));
    EXPECT_LE(Line(static_cast<size_t>(n)).Top, std::max(y, 0)) << y;
  }
}

TEST_F(LayoutTest, StyleOrParagraphNumbersBeyondTheSheetFailWithTheIndexError) {
  items.AppendParagraph("fine", 0);
  items.AppendParagraph("bad style", 6);
  try {
    Layout(100);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("6"), std::string::npos) << e.what();
  }
  // The layout holds what came before the bad item.
  EXPECT_EQ(fmt.LastItemFormatted, 0);
  EXPECT_EQ(fmt.DrawLines.size(), 1u);
  EXPECT_EQ(fmt.DocumentHeight, 17);

  items.ClearItems();
  items.AppendText("bad paragraph", 0, 2);
  EXPECT_THROW(Layout(100), std::out_of_range);
  items.ClearItems();
  // The paragraph number is checked for pictures too, not just for texts.
  items.AppendImage("pic", 0, nullptr, 9);
  EXPECT_THROW(Layout(100), std::out_of_range);
}

TEST_F(LayoutTest, DeviceScalingOfMarginsIndentsAndRules) {
  const int para = AddPara(vlaLeft, 10, 0, 6);
  // Texts are still measured by the fake at 7 pixels a character; only margins, indents and the
  // rule's surroundings grow, by 600 / 96 = 6.25.
  params.TargetPPIX = params.TargetPPIY = 600;
  items.AppendText("aaaa bbbb", 0, para);
  items.AppendRule(1, 0, clRed);
  params.ClientWidth = 1000;
  fmt.Layout(items, style, m, params, false);
  EXPECT_EQ(fmt.TextWidth, 1000 - 2 * 31);  // 5 * 600 / 96 = 31.25
  ASSERT_EQ(fmt.DrawLines.size(), 2u);
  EXPECT_EQ(Line(0).Left, 31 + 100);  // (10 + 6) * 600 / 96
  EXPECT_EQ(Line(1).Left, 31);
  EXPECT_EQ(Line(1).Height, 2 * 31 + 1);

  // A text width of 135, of which the first row loses 100 to its indents. The second row has the
  // left indent alone and starts at 31 + 63.
  params.ClientWidth = 31 + 31 + 100 + 35;  // a first row of five characters
  fmt.Layout(items, style, m, params, false);
  ASSERT_EQ(fmt.DrawLines.size(), 3u);
  EXPECT_EQ(PieceText(0), "aaaa");
  EXPECT_EQ(PieceText(1), "bbbb");
  EXPECT_EQ(Line(1).Left, 31 + 63);  // 10 * 600 / 96 = 62.5 rounds up
}

TEST(VLMulDivTest, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, r;
  };
  // 62.5 becomes 63 and -62.5 becomes -63. A divisor of 0 does not fault, and a result beyond 32
  // bits stays at INT32_MAX instead of wrapping round.
  const Case cases[] = {{5, 600, 96, 31},  {10, 600, 96, 63},   {-10, 600, 96, -63},
                        {3, 1, 2, 2},      {-3, 1, 2, -2},      {7, 96, 96, 7},
                        {5, 1, 0, 5},      {INT32_MAX, 4, 2, INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(VLMulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

TEST(VLTextWidthTest, LimitsAndTheResizeCheck) {
  struct Case {
    int client, minW, maxW;
    bool clientOnly;
    int textWidth;
    bool changesByOnePixel;  // whether a window one pixel wider needs a new layout
  };
  // 300 less the two margins is 290; a maximum cuts it to 100 unless the client width alone
  // decides, while the minimum holds in both modes. 8 pixels would give -2 and count as 0. Where a
  // limit or that 0 sets the width, one more pixel changes nothing and no new layout is needed.
  const Case cases[] = {
      {300, 0, 0, false, 290, true},   {300, 0, 100, false, 100, false}, {300, 0, 400, false, 290, true},
      {8, 0, 0, false, 0, false},      {8, 50, 0, false, 50, false},     {300, 0, 100, true, 290, true},
      {8, 0, 0, true, 0, false},       {8, 50, 100, true, 50, false},
  };
  TVLStyle s;
  TVLItems doc;
  TFakeMeasurer m;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.client << " " << c.minW << " " << c.maxW << " " << c.clientOnly);
    TVLFormatter f;
    TLayoutParams p;
    p.ClientWidth = c.client;
    p.MinTextWidth = c.minW;
    p.MaxTextWidth = c.maxW;
    p.ClientTextWidth = c.clientOnly;
    // The document is empty; the layout is run for the text width it stores, which the checks
    // below compare with new params.
    f.Layout(doc, s, m, p, false);
    EXPECT_EQ(f.TextWidth, c.textWidth);
    EXPECT_FALSE(f.TextWidthChanged(p));
    p.ClientWidth += 1;
    EXPECT_EQ(f.TextWidthChanged(p), c.changesByOnePixel);
  }
}

namespace {

void LayOutCyrillicOnAMemoryDC() {
  {
    TBitmap bmp(50, 50);
    TVLStyle s;
    SetupChatStyle(s);
    TVLItems doc;
    doc.SetStyle(&s);
    doc.AppendParagraph("Привет, мир! Это проверка переноса длинной строки.", 0);
    doc.AppendToParagraph("Ivan", 6);
    doc.AppendParagraph("http://example.org", 4);
    doc.AppendRule(1, 0, clBlack);
    doc.AppendText("Центр", 0, 1);
    TVLFormatter f;
    TLayoutParams p;
    p.ClientWidth = 160;
    {
      // Lives in a block of its own, so that it is gone and the canvas has its font back before
      // the check at the end of the function.
      TGdiMeasurer m(bmp.Canvas());
      m.SetFont(s.TextStyles()[0]);
      TTextMetrics tm = m.Metrics();
      EXPECT_GT(tm.Height, 0);
      EXPECT_GT(tm.Ascent, 0);
      TSize ext = m.Extent("Привет");
      EXPECT_GT(ext.cx, 0);
      EXPECT_GT(ext.cy, 0);
      int fit = m.FitCount("Привет, мир!", ext.cx);
      // The room is exactly the measured width of the first word, so its six letters fit and the
      // comma after them does not.
      EXPECT_EQ(fit, 6);
      EXPECT_EQ(m.FitCount("Привет", 0), 0);
      EXPECT_EQ(m.FitCount("", 100), 0);
      p.TargetPPIX = m.PixelsPerInchX();
      p.TargetPPIY = m.PixelsPerInchY();
      // Screen and target resolution are made equal, so the margins stay at 5 pixels whatever the
      // device reports.
      p.ScreenPPIX = p.TargetPPIX;
      p.ScreenPPIY = p.TargetPPIY;
      f.Layout(doc, s, m, p, false);
    }
    ASSERT_GT(f.DrawLines.size(), 5u);  // the long line wraps
    EXPECT_GT(f.DocumentHeight, 0);
    int lastTop = -1;
    for (const TVLDrawLineInfo& d : f.DrawLines) {
      if (d.FromNewLine) {
        // Only pieces that open a row are compared, as pieces within a row may differ in top with
        // their fonts.
        EXPECT_GT(d.Top, lastTop);
        lastTop = d.Top;
      }
      // The left margin plus the text width is the right edge; one pixel is allowed beyond it.
      EXPECT_LE(d.Left + d.Width, 5 + f.TextWidth + 1);
    }
    // Style 4 of the chat sheet is a jump and the others used here are not, so the address, item
    // 2, gets the first id.
    EXPECT_EQ(f.ItemOfJump(0), 2);
    EXPECT_GE(bmp.Canvas().TextExtent("x").cx, 1);  // the canvas has its own font back
  }
}

}  // namespace

TEST(VLGdiMeasurerTest, MeasuresCyrillicOnAMemoryDC) {
  LayOutCyrillicOnAMemoryDC();  // the first run may let GDI set up caches of its own
  // Counted after the warm-up run, so any difference below comes from objects that the second run
  // created and did not release.
  unsigned gdiBefore = GdiObjectCount();
  LayOutCyrillicOnAMemoryDC();
  EXPECT_EQ(GdiObjectCount(), gdiBefore);
}
