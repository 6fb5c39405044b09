/*
 * Implements three containers: a tab control whose pages are child windows, a notebook that shows
 * one page at a time without tabs, and a framed group of radio buttons. Each owns its children and
 * keeps the current choice as an index, negative when nothing is chosen. That state lives in the
 * objects, so it can be set before a window exists, and it is sent to the window once there is
 * one. Both page containers switch pages through ShowOnlyPage, and each lays out its children in
 * AlignControls. A choice made by the user raises an event, while the same change made through a
 * setter does not.
 */
#include "platform/ExtCtrls.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/Forms.h"
#include "platform/Text.h"

namespace {

constexpr LPARAM kMinTabWidth = 16;

// Covers the whole client area. The colour goes through ColorToRGB because a GDI brush needs a
// plain RGB value, not a system colour number.
void FillWithColour(HWND window, HDC dc, TColor colour) {
  RECT r;
  GetClientRect(window, &r);
  TGdiHandle<HBRUSH> brush(CreateSolidBrush(ColorToRGB(colour)));
  FillRect(dc, &r, brush.Get());
}

std::out_of_range PageIndexError(int index, int count) {
  return std::out_of_range("Page index " + std::to_string(index) + " out of bounds (" + std::to_string(count) +
                           " pages)");
}

// Shows page `shown` of `count` (pageAt(i) gives page i) and hides the others, the new one first so
// nothing flashes between them. A focus left inside a hidden page would send the keys to a control nobody
// sees: it moves to `focusTo`.
template <class TPageAt>
void ShowOnlyPage(int count, int shown, TPageAt pageAt, TWinControl& focusTo) {
  pageAt(shown)->Show();
  // Read before any page is hidden, so the loop tests where the focus was while the old page was
  // still visible.
  const HWND focus = GetFocus();
  bool focusHidden = false;
  for (int i = 0; i < count; ++i) {
    if (i == shown) continue;
    TWinControl& page = *pageAt(i);
    // IsChild finds descendants at any depth but is false for the window itself, hence the
    // separate comparison. A page without a window cannot hold the focus.
    if (focus && page.HandleAllocated() && (page.Handle() == focus || IsChild(page.Handle(), focus)))
      focusHidden = true;
    page.Hide();
  }
  if (focusHidden && focusTo.HandleAllocated()) focusTo.SetFocus();
}

// Tab row and frame of a tab control before it exists: a row as tall as a line of the font with the
// padding around the text, and the frame with its inner margin on every side.
constexpr int kTabRowPadding = 5;
constexpr int kTabFrame = 4;

// Measures on a memory DC, so no window is needed. tmHeight is ascent plus descent without
// external leading, and the zeroed structure makes a failed query give 0.
int FontLineHeight(HFONT font) {
  TMemoryDC dc(nullptr);
  TSelectGuard select(dc.Get(), font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc.Get(), &tm);
  return tm.tmHeight;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TPageControl* pageControl) : TWinControl(pageControl), FPageControl(pageControl) {
  SetControlStyle(csOpaque);
}

void TTabSheet::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.WinClassName = L"QuilloTabSheet";
}

void TTabSheet::PaintWindow(HDC dc) { FillWithColour(FHandle, dc, Color()); }

// The base stores the text first, because TabCaptionChanged reads it back through Caption().
void TTabSheet::SetCaption(const std::string& v) {
  TWinControl::SetCaption(v);
  FPageControl->TabCaptionChanged(*this);
}

// Searches the owner's list, so the index always follows the page order. A sheet still under
// construction is not in the list yet and gets -1.
int TTabSheet::PageIndex() const {
  const auto& pages = FPageControl->FPages;
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].get() == this) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TWinControl* parent) : TWinControl(parent) {
  FWidth = 289;
  FHeight = 193;
}

void TPageControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The tab class must be registered before a window of it can be created; repeating the call for
  // each control does no harm.
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
  params.StandardClass = WC_TABCONTROLW;
  params.Style |= WS_TABSTOP;
}

void TPageControl::CreateWndDone() {
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  // Tabs as wide as their captions: the control's own minimum width would push short tabs of a narrow
  // window out of sight behind its scroll arrows.
  SendMessageW(FHandle, TCM_SETMINTABWIDTH, 0, kMinTabWidth);
  // Tabs go in page order, which keeps a tab's index equal to its page's index; the rest of the
  // class relies on that.
  for (int i = 0; i < PageCount(); ++i) SendTab(TCM_INSERTITEMW, i);
  // A selection set by message sends no TCN_SELCHANGE, so creating the window does not raise
  // OnChange.
  if (FActivePageIndex >= 0) SendMessageW(FHandle, TCM_SETCURSEL, static_cast<WPARAM>(FActivePageIndex), 0);
}

// Serves both TCM_INSERTITEMW and TCM_SETITEMW. The local text only has to live through the call,
// since the control keeps its own copy. A failed insertion answers -1 and throws, because a
// missing tab would break the match between tab and page indices.
void TPageControl::SendTab(UINT msg, int index) {
  std::wstring text = Cp1251ToWide(FPages[static_cast<size_t>(index)]->Caption());
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  const LRESULT r = SendMessageW(FHandle, msg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  if (msg == TCM_INSERTITEMW && r < 0) throw std::runtime_error("Cannot add a tab to a page control");
}

void TPageControl::TabCaptionChanged(const TTabSheet& sheet) {
  // Without a window there is no tab to change: CreateWndDone reads the captions when it adds the
  // tabs.
  if (!FHandle) return;
  SendTab(TCM_SETITEMW, sheet.PageIndex());
  // The tabs' widths follow their texts, and a second row may come or go.
  AlignControls();
}

TTabSheet* TPageControl::AddPage(const std::string& caption) {
  FPages.push_back(std::unique_ptr<TTabSheet>(new TTabSheet(this)));
  TTabSheet* sheet = FPages.back().get();
  // The base version is called on purpose: TTabSheet::SetCaption would try to update a tab that
  // has not been inserted yet.
  sheet->TWinControl::SetCaption(caption);
  const int index = PageCount() - 1;
  // The first page becomes the active one without an event; later pages start hidden and leave the
  // selection alone.
  if (index == 0) FActivePageIndex = 0;
  else sheet->Hide();
  // With the window already up, the tab and the page's window are made now; otherwise
  // CreateWndDone adds the tab later.
  if (FHandle) {
    SendTab(TCM_INSERTITEMW, index);
    if (index == 0) SendMessageW(FHandle, TCM_SETCURSEL, 0, 0);
    sheet->HandleNeeded();
  }
  AlignControls();
  return sheet;
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) throw PageIndexError(index, PageCount());
  return FPages[static_cast<size_t>(index)].get();
}

// Gives null while no page is active, unlike Pages, which throws for a bad index.
TTabSheet* TPageControl::ActivePage() const {
  return FActivePageIndex >= 0 ? FPages[static_cast<size_t>(FActivePageIndex)].get() : nullptr;
}

// A bad index throws before anything changes. OnChange is not raised here, only in UserSelected.
void TPageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= PageCount()) throw PageIndexError(index, PageCount());
  FActivePageIndex = index;
  if (FHandle) SendMessageW(FHandle, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowActivePage();
}

void TPageControl::ShowActivePage() {
  ShowOnlyPage(PageCount(), FActivePageIndex, [this](int i) { return Pages(i); }, *this);
}

// The common path for a clicked tab and for Ctrl+Tab. Choosing the active page again does nothing,
// and neither does the -1 that TCM_GETCURSEL gives when no tab is selected.
void TPageControl::UserSelected(int index) {
  if (index < 0 || index >= PageCount() || index == FActivePageIndex) return;
  FActivePageIndex = index;
  // After a click the control has already moved its selection; after Ctrl+Tab it has not and must
  // be told.
  if (FHandle && SendMessageW(FHandle, TCM_GETCURSEL, 0, 0) != index)
    SendMessageW(FHandle, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowActivePage();
  CallEvent(OnChange, this);
}

// With a window the control itself computes the area inside its tabs. Without one it is estimated:
// for a 289 by 193 client area and a 16-pixel line, the top moves to 21, and the margin of 4 then
// gives left 4, top 25, right 285, bottom 189.
TRect TPageControl::DisplayRect() {
  RECT r{0, 0, ClientWidth(), ClientHeight()};
  if (FHandle) {
    SendMessageW(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  } else {
    r.top += FontLineHeight(FontHandle()) + kTabRowPadding;
    InflateRect(&r, -kTabFrame, -kTabFrame);
  }
  // A control too small for its tabs has an empty display area, not an inverted one.
  return Rect(r.left, r.top, std::max(r.left, r.right), std::max(r.top, r.bottom));
}

void TPageControl::AlignControls() {
  TWinControl::AlignControls();
  if (FPages.empty()) return;
  const TRect area = DisplayRect();
  // Hidden sheets are sized too, so switching pages needs no new layout.
  for (auto& sheet : FPages) sheet->SetBounds(area.Left, area.Top, area.Width(), area.Height());
}

// The font sets the height of the tab row, so the pages have to be laid out again even when there
// is no window yet.
void TPageControl::FontChanged() {
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
  AlignControls();
}

LRESULT TPageControl::WndProc(UINT msg, WPARAM w, LPARAM l) {
  if (msg == DialogKeyMessage() && w == VK_TAB && (l & ssCtrl) && PageCount() > 1) {
    // Going back is a step of count - 1, which keeps the remainder from turning negative: with 3
    // pages and page 0 active, (0 + 2) % 3 selects page 2.
    const int step = (l & ssShift) ? PageCount() - 1 : 1;
    UserSelected((FActivePageIndex + step) % PageCount());
    return 1;
  }
  return TWinControl::WndProc(msg, w, l);
}

bool TPageControl::HandleReflected(UINT msg, WPARAM, LPARAM l, LRESULT& result) {
  if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != static_cast<UINT>(TCN_SELCHANGE)) return false;
  // TCN_SELCHANGE arrives after the selection has moved, so the control already reports the new
  // tab.
  UserSelected(static_cast<int>(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0)));
  result = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// TNotebook

namespace {

class TNotebookPage : public TWinControl {
public:
  explicit TNotebookPage(TWinControl* parent) : TWinControl(parent) { SetControlStyle(csOpaque); }

protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    params.WinClassName = L"QuilloNotebookPage";
  }
  void PaintWindow(HDC dc) override { FillWithColour(FHandle, dc, Color()); }
};

// ActivePage returns a reference, so the case without a page needs an object that outlives the
// call.
const std::string kNoPage;

}  // namespace

TNotebook::TNotebook(TWinControl* parent) : TWinControl(parent) {
  SetControlStyle(csOpaque);
  FWidth = 150;
  FHeight = 150;
}

void TNotebook::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.WinClassName = L"QuilloNotebook";
}

void TNotebook::PaintWindow(HDC dc) { FillWithColour(FHandle, dc, Color()); }

void TNotebook::CheckIndex(int index) const {
  if (index < 0 || index >= PageCount()) throw PageIndexError(index, PageCount());
}

TWinControl* TNotebook::AddPage(const std::string& name) {
  FPages.push_back(TPageEntry{std::make_unique<TNotebookPage>(this), name});
  TWinControl* page = FPages.back().Page.get();
  // The first page becomes current; any other is hidden before its window is created below, so it
  // does not flash over the current one.
  if (PageCount() == 1) FPageIndex = 0;
  else page->Hide();
  AlignControls();
  if (FHandle) page->HandleNeeded();
  return page;
}

TWinControl* TNotebook::Pages(int index) const {
  CheckIndex(index);
  return FPages[static_cast<size_t>(index)].Page.get();
}

const std::string& TNotebook::PageName(int index) const {
  CheckIndex(index);
  return FPages[static_cast<size_t>(index)].Name;
}

const std::string& TNotebook::ActivePage() const {
  return FPageIndex >= 0 ? FPages[static_cast<size_t>(FPageIndex)].Name : kNoPage;
}

void TNotebook::SetPageIndex(int index) {
  // ShowOnlyPage uses the shown index straight away, so it has to be checked, and before
  // FPageIndex changes.
  CheckIndex(index);
  FPageIndex = index;
  ShowOnlyPage(PageCount(), index, [this](int i) { return Pages(i); }, *this);
}

void TNotebook::AlignControls() {
  TWinControl::AlignControls();
  for (TPageEntry& e : FPages) e.Page->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

// ---------------------------------------------------------------------------------------------------------
// TRadioGroup

namespace {

// Left and right margin of the buttons inside the frame, and the space below the last row.
constexpr int kGroupMargin = 8;
constexpr int kGroupBottom = 4;
// The caption starts this far from the frame's left edge.
constexpr int kCaptionIndent = 8;

}  // namespace

// One radio button of a group. It checks nothing by itself (BS_RADIOBUTTON, not the automatic kind): the
// group decides, so the program's ItemIndex and the buttons never disagree.
class TRadioGroupButton : public TWinControl {
public:
  // Reads its caption from the group's items, so the group must have stored them before it makes
  // its buttons. The enabled state is copied because the group's SetEnabled reaches only buttons
  // that exist at that time.
  TRadioGroupButton(TRadioGroup& group, int index) : TWinControl(&group), FGroup(group), FIndex(index) {
    SetCaption(group.Items()[static_cast<size_t>(index)]);
    SetEnabled(group.Enabled());
  }

  // The state is kept in the field as well, so that CreateWndDone can hand it to a window created
  // later. BM_SETCHECK sends no BN_CLICKED, so this cannot loop back into ButtonClicked.
  void SetChecked(bool v) {
    FChecked = v;
    if (FHandle) SendMessageW(FHandle, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
  }

  void ApplyFont() {
    if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FGroup.FontHandle()), TRUE);
  }

protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    params.StandardClass = L"BUTTON";
    params.Style |= WS_TABSTOP | BS_RADIOBUTTON;
  }

  void CreateWndDone() override {
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FGroup.FontHandle()), FALSE);
    SetChecked(FChecked);
  }

  void KeyDown(uint16_t& key, TShiftState shift) override {
    // The base goes first; if it clears the key, no step is taken.
    TWinControl::KeyDown(key, shift);
    int step = 0;
    if (key == VK_UP || key == VK_LEFT) step = -1;
    if (key == VK_DOWN || key == VK_RIGHT) step = 1;
    if (step == 0) return;
    key = 0;
    FGroup.StepFrom(FIndex, step);  // may free the group and this button: nothing after it
  }

  bool HandleReflected(UINT msg, WPARAM w, LPARAM, LRESULT& result) override {
    if (msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
      // Set before the call, because OnClick may free the group and this button; nothing after the
      // call touches a member.
      result = 0;
      FGroup.ButtonClicked(FIndex);
      return true;
    }
    if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
      HDC dc = reinterpret_cast<HDC>(w);
      SetTextColor(dc, ColorToRGB(FGroup.Font().Color()));
      SetBkColor(dc, ColorToRGB(FGroup.Color()));
      // The system paints with this brush after the message returns, so it comes from the group's
      // FBrush and not from a local one.
      result = reinterpret_cast<LRESULT>(FGroup.FBrush.Get(FGroup.Color()));
      return true;
    }
    return false;
  }

private:
  TRadioGroup& FGroup;
  int FIndex;
  bool FChecked = false;
};

TRadioGroup::TRadioGroup(TWinControl* parent) : TWinControl(parent) {
  SetControlStyle(csOpaque);
  FWidth = 185;
  FHeight = 105;
}

TRadioGroup::~TRadioGroup() = default;  // here, where the buttons' class is complete

void TRadioGroup::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.WinClassName = L"QuilloRadioGroup";
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  FButtons.clear();
  FItems = items;
  // A selection that still fits is kept by position: index 2 survives a change to three items,
  // while index 3 becomes -1, nothing checked. No event is raised.
  if (FItemIndex >= static_cast<int>(FItems.size())) FItemIndex = -1;
  for (size_t i = 0; i < FItems.size(); ++i) {
    FButtons.push_back(std::make_unique<TRadioGroupButton>(*this, static_cast<int>(i)));
    if (FHandle) FButtons.back()->HandleNeeded();
  }
  UpdateChecks();
  AlignControls();
}

// Accepts -1 to clear the selection. OnClick is not raised.
void TRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(FItems.size()))
    throw std::out_of_range("Radio group index " + std::to_string(index) + " out of bounds (" +
                            std::to_string(FItems.size()) + " items)");
  FItemIndex = index;
  UpdateChecks();
}

void TRadioGroup::UpdateChecks() {
  for (size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->SetChecked(static_cast<int>(i) == FItemIndex);
}

void TRadioGroup::SetColumns(int v) {
  // AlignControls divides by the column count, so it must never be below 1.
  FColumns = std::max(v, 1);
  AlignControls();
}

void TRadioGroup::SetEnabled(bool v) {
  TWinControl::SetEnabled(v);
  for (auto& b : FButtons) b->SetEnabled(v);
}

void TRadioGroup::SetColor(TColor v) {
  TWinControl::SetColor(v);
  // The buttons ask for the group's colour each time they paint, so a repaint is enough.
  for (auto& b : FButtons) b->Invalidate();
}

void TRadioGroup::FontChanged() {
  // Each button window holds the font handle it was last sent, so the new one has to go to every
  // button; the caption is drawn by the group itself and needs only the repaint.
  for (auto& b : FButtons) b->ApplyFont();
  AlignControls();
  Invalidate();
}

int TRadioGroup::LineHeight() { return FontLineHeight(FontHandle()); }

void TRadioGroup::ButtonClicked(int index) {
  if (index == FItemIndex) return;
  FItemIndex = index;
  UpdateChecks();
  // Comes last, with the index and the buttons already agreeing, since the handler may free the
  // group.
  CallEvent(OnClick, this);
}

void TRadioGroup::StepFrom(int index, int step) {
  const int count = static_cast<int>(FButtons.size());
  if (count == 0) return;
  // Wraps at both ends; the added count corrects C++'s negative remainder. Of 3 buttons, index 0
  // with step -1 gives (-1 + 3) % 3 = 2, and index 2 with step 1 gives 0.
  const int next = ((index + step) % count + count) % count;
  // The focus moves before ButtonClicked, whose event may free the buttons.
  FButtons[static_cast<size_t>(next)]->SetFocus();
  ButtonClicked(next);
}

void TRadioGroup::AlignControls() {
  TWinControl::AlignControls();
  const int count = static_cast<int>(FButtons.size());
  if (count == 0) return;
  // Rounded up, so a partly filled last column still fits: 7 items in 3 columns need (7 + 2) / 3 =
  // 3 rows.
  const int rows = (count + FColumns - 1) / FColumns;
  // The rows share the space below the caption evenly; what does not divide is split above and below.
  const int top = LineHeight() + 1;
  const int area = std::max(0, ClientHeight() - top - kGroupBottom);
  const int rowHeight = area / rows;
  // For example, a client height of 105 and a 16-pixel line give top 17 and area 84; 5 rows are
  // then 16 high, and half of the 4 left over puts the first row at 19.
  const int firstRow = top + (area - rowHeight * rows) / 2;
  const int columnWidth = std::max(0, ClientWidth() - 2 * kGroupMargin) / FColumns;
  for (int i = 0; i < count; ++i) {
    // Items run down each column before the next one starts: with 3 rows, item 4 lands in column
    // 1, row 1.
    FButtons[static_cast<size_t>(i)]->SetBounds(kGroupMargin + (i / rows) * columnWidth,
                                                firstRow + (i % rows) * rowHeight, columnWidth, rowHeight);
  }
}

void TRadioGroup::PaintWindow(HDC dc) {
  // The order matters: the background, then the frame, then the caption, whose solid brush wipes
  // out the frame line behind the text.
  FillWithColour(FHandle, dc, Color());
  const int line = LineHeight();
  RECT frame;
  GetClientRect(FHandle, &frame);
  frame.top = line / 2;  // the frame's top edge runs through the middle of the caption
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (Caption().empty()) return;
  TCanvas canvas(dc);
  canvas.SetFontHandle(FontHandle());
  canvas.Font().SetColor(Enabled() ? Font().Color() : clGrayText);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(Color());
  // Blanks either side keep the frame line clear of the letters.
  canvas.TextOut(kCaptionIndent, 0, " " + Caption() + " ");
}
