/*
 * Holds the list view's state in the object and mirrors it into the window. Setters change their
 * field first and then send a message if the window exists; CreateWndDone replays the stored state
 * into a new window, so both paths share the Send helpers. In the other direction, HandleReflected
 * takes the view's notifications, stores edited captions and filters selection changes. Changes
 * made inside a TProgramChange stay silent, while the user's go through UserChangedSelection and,
 * during an input message, wait until WndProc has finished it. Item positions in FItems and in the
 * window must match, because indices pass between them unconverted.
 */
#include "platform/ListView.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

#include "platform/ImageList.h"
#include "platform/Text.h"

namespace {

// The strip handed to the system holds every picture at once; more than this is no image list of ours.
constexpr uint64_t kMaxStripBytes = 256u << 20;

// System image lists keep 32-bit pictures with straight alpha and weigh the colours when they draw; ours
// are premultiplied.
uint32_t StraightAlpha(uint32_t p) {
  // Undoes the premultiplication by dividing each colour by alpha, with a / 2 added to round to
  // nearest. With alpha 128 and a channel of 64: (64 * 255 + 64) / 128 = 128. Alpha 0 must return
  // early, as it would divide by zero. The cap at 255 matters for a channel greater than its
  // alpha: 200 with alpha 100 gives 510, which would spill into the neighbouring channel's bits.
  const uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto channel = [p, a](int shift) {
    const uint32_t c = (p >> shift) & 0xFF;
    return std::min<uint32_t>(255, (c * 255 + a / 2) / a) << shift;
  };
  return (a << 24) | channel(16) | channel(8) | channel(0);
}

}  // namespace

TImageListHandle CreateSystemImageList(const TImageList& images) {
  const int width = images.Width(), height = images.Height(), count = images.Count();
  // The initial capacity is at least 1 even for an empty source, which then returns an empty but
  // valid list below.
  TImageListHandle list(ImageList_Create(width, height, ILC_COLOR32, std::max(count, 1), 4));
  if (!list) throw std::runtime_error("Cannot create a system image list");
  if (count == 0) return list;

  // One strip with the pictures side by side: ImageList_Add cuts it into pictures of the list's width.
  const uint64_t stripWidth = static_cast<uint64_t>(width) * static_cast<uint64_t>(count);
  // The width test comes first because biWidth is a signed 32-bit field; it also keeps the 64-bit
  // byte count that follows from overflowing. For 16 x 16 pictures, at 1024 bytes each, the byte
  // limit allows 262144 of them.
  if (stripWidth > INT_MAX || stripWidth * static_cast<uint64_t>(height) * 4 > kMaxStripBytes)
    throw std::length_error("Too many pictures for a system image list (" + std::to_string(count) + " of " +
                            std::to_string(width) + " x " + std::to_string(height) + ")");
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = static_cast<LONG>(stripWidth);
  bi.bmiHeader.biHeight = -height;  // top-down, as our pictures' rows are
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  TGdiHandle<HBITMAP> strip(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!strip || !bits) throw EInvalidGraphic("Out of system resources: cannot copy pictures for a list view");
  auto* out = static_cast<uint32_t*>(bits);
  for (int i = 0; i < count; ++i) {
    const std::vector<uint32_t> picture = images.Pixels(i);
    for (int y = 0; y < height; ++y) {
      // Rows of 32-bit pixels need no padding, so a row of the strip is exactly stripWidth pixels.
      // With three pictures 16 wide, row 1 of picture 2 starts at pixel 1 * 48 + 2 * 16 = 80.
      uint32_t* row = out + static_cast<size_t>(y) * static_cast<size_t>(stripWidth) + static_cast<size_t>(i) * width;
      const uint32_t* in = picture.data() + static_cast<size_t>(y) * width;
      std::transform(in, in + width, row, StraightAlpha);
    }
  }
  GdiFlush();
  // ImageList_Add copies the pixels, so the strip may be freed when this function returns.
  if (ImageList_Add(list.Get(), strip.Get(), nullptr) < 0)
    throw std::runtime_error("Cannot copy pictures into a system image list");
  return list;
}

// ---------------------------------------------------------------------------------------------------------
// TListView

class TListView::TProgramChange {
public:
  // Scopes may nest: the counter, rather than a flag, keeps notifications silent until the
  // outermost one ends.
  explicit TProgramChange(TListView& view) : FView(view) { ++FView.FProgramChanges; }
  TProgramChange(const TProgramChange&) = delete;
  TProgramChange& operator=(const TProgramChange&) = delete;
  // What the window selects now is the program's doing: nothing to tell the user's handler later.
  ~TProgramChange() {
    // Without a window ItemIndex returns FItemIndex itself, so this changes nothing. With one it
    // picks up shifts the window made: if item 3 was selected and item 1 is deleted, FItemIndex
    // becomes 2.
    if (--FView.FProgramChanges == 0) FView.FItemIndex = FView.ItemIndex();
  }

private:
  TListView& FView;
};

TListView::TListView(TWinControl* parent) : TWinControl(parent) {
  FWidth = 250;
  FHeight = 150;
  TWinControl::SetColor(clWindow);
}

TListView::~TListView() {
  // The view must not hold the system image list for the moment between the list going and the window.
  if (FHandle) SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
}

DWORD TListView::ViewStyleBits() const {
  switch (FViewStyle) {
    case TViewStyle::vsIcon: return LVS_ICON;
    case TViewStyle::vsSmallIcon: return LVS_SMALLICON;
    case TViewStyle::vsList: return LVS_LIST;
    case TViewStyle::vsReport: return LVS_REPORT;
  }
  return LVS_ICON;
}

void TListView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
  // Registers the list view's window class, which has to happen before a window of that class can
  // be created.
  InitCommonControlsEx(&icc);
  params.StandardClass = WC_LISTVIEWW;
  // The image list is ours to free, not the view's.
  params.Style |= WS_TABSTOP | LVS_SHAREIMAGELISTS | LVS_SINGLESEL | LVS_SHOWSELALWAYS | ViewStyleBits();
  if (!FReadOnly) params.Style |= LVS_EDITLABELS;
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Runs for every new window, including a re-created one. FItemIndex still holds the old selection
// while the items are inserted, since only the guard's destructor reads it back from the window,
// after SendSelection has applied it.
void TListView::CreateWndDone() {
  // Puts the view in Unicode mode, matching the wide texts sent to it and the W notifications
  // HandleReflected handles.
  SendMessageW(FHandle, CCM_SETUNICODEFORMAT, TRUE, 0);
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  SendColours();
  if (FRowSelect) SendMessageW(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  if (FSmallImageList)
    SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FSmallImageList.Get()));
  for (int i = 0; i < ColumnCount(); ++i) SendColumn(i);
  TProgramChange change(*this);
  for (int i = 0; i < Count(); ++i) SendItem(LVM_INSERTITEMW, i);
  SendSelection();
}

// Replaces only the style bits in mask. Clearing them first matters for the view type, which is a
// number and not a set of flags: going from LVS_LIST (3) to LVS_REPORT (1) by OR alone would leave
// 3. Without a window nothing is lost, as CreateParams works from the fields.
void TListView::UpdateStyle(DWORD mask, DWORD bits) {
  if (!FHandle) return;
  LONG_PTR style = GetWindowLongPtrW(FHandle, GWL_STYLE);
  style = (style & ~static_cast<LONG_PTR>(mask)) | static_cast<LONG_PTR>(bits);
  SetWindowLongPtrW(FHandle, GWL_STYLE, style);
  Invalidate();
}

void TListView::SetViewStyle(TViewStyle v) {
  FViewStyle = v;
  UpdateStyle(LVS_TYPEMASK, ViewStyleBits());
}

void TListView::SetReadOnly(bool v) {
  FReadOnly = v;
  UpdateStyle(LVS_EDITLABELS, v ? 0 : LVS_EDITLABELS);
}

void TListView::SetRowSelect(bool v) {
  FRowSelect = v;
  if (FHandle)
    SendMessageW(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, v ? LVS_EX_FULLROWSELECT : 0);
}

void TListView::AddColumn(const std::string& caption, int width) {
  FColumns.push_back(TColumn{caption, width});
  if (FHandle) SendColumn(ColumnCount() - 1);
}

void TListView::SendColumn(int index) {
  const TColumn& c = FColumns[static_cast<size_t>(index)];
  std::wstring text = Cp1251ToWide(c.Caption);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.cx = c.Width;
  column.pszText = text.data();
  column.iSubItem = index;
  if (SendMessageW(FHandle, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)) < 0)
    throw std::runtime_error("Cannot add a column to a list view");
}

void TListView::SendColours() {
  if (!FHandle) return;
  SendMessageW(FHandle, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
  // The captions' background is set apart from the view's own, so both must get the same colour or
  // the texts would stand in differently coloured boxes.
  SendMessageW(FHandle, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
  SendMessageW(FHandle, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font().Color())));
  Invalidate();
}

void TListView::SetColor(TColor v) {
  TWinControl::SetColor(v);
  SendColours();
}

void TListView::FontChanged() {
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
  // The text colour belongs to the font, so a font change has to send the colours again.
  SendColours();
}

void TListView::SetSmallImages(const TImageList* images) {
  FSmallImages = images;
  ImagesChanged();
}

void TListView::ImagesChanged() {
  TImageListHandle fresh;
  // Built before anything is let go: if this throws, the view keeps showing its old list. Without
  // small images fresh stays empty, and the message below takes the list away from the view.
  if (FSmallImages) fresh = CreateSystemImageList(*FSmallImages);
  if (FHandle) SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(fresh.Get()));
  FSmallImageList = std::move(fresh);  // the old list goes once the view has let go of it
  Invalidate();
}

void TListView::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List view index " + std::to_string(index) + " out of bounds (" +
                            std::to_string(Count()) + " items)");
}

// Serves both inserting and updating, as the two messages take the same structure. It reads the
// item from FItems, so the stored item must be up to date before the call.
void TListView::SendItem(UINT msg, int index) {
  const TItem& item = FItems[static_cast<size_t>(index)];
  std::wstring text = Cp1251ToWide(item.Caption);
  LVITEMW lv{};
  lv.mask = LVIF_TEXT | LVIF_IMAGE;
  lv.iItem = index;
  lv.pszText = text.data();
  // -1 would ask the parent for the picture (I_IMAGECALLBACK).
  lv.iImage = item.ImageIndex < 0 ? I_IMAGENONE : item.ImageIndex;
  if (msg == LVM_INSERTITEMW) {
    if (SendMessageW(FHandle, msg, 0, reinterpret_cast<LPARAM>(&lv)) < 0)
      throw std::runtime_error("Cannot add an item to a list view");
  } else {
    SendMessageW(FHandle, msg, 0, reinterpret_cast<LPARAM>(&lv));
  }
}

int TListView::AddItem(const std::string& caption, int imageIndex) {
  FItems.push_back(TItem{caption, imageIndex < 0 ? -1 : imageIndex});
  const int index = Count() - 1;
  if (FHandle) {
    TProgramChange change(*this);
    SendItem(LVM_INSERTITEMW, index);
  }
  return index;
}

void TListView::DeleteItem(int index) {
  CheckIndex(index);
  // With a window, the guard's destructor reads the new selection back. Without one, the branches
  // below do that work: with item 3 selected, deleting 1 gives 2, deleting 3 gives -1, and
  // deleting 5 leaves 3.
  TProgramChange change(*this);
  FItems.erase(FItems.begin() + index);
  if (FHandle) {
    SendMessageW(FHandle, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  } else if (index == FItemIndex) {
    FItemIndex = -1;
  } else if (index < FItemIndex) {
    --FItemIndex;  // the selected item moved up with the rest
  }
}

void TListView::Clear() {
  TProgramChange change(*this);
  FItems.clear();
  FItemIndex = -1;
  if (FHandle) SendMessageW(FHandle, LVM_DELETEALLITEMS, 0, 0);
}

const std::string& TListView::ItemCaption(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].Caption;
}

int TListView::ItemImageIndex(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].ImageIndex;
}

void TListView::SetItemImageIndex(int index, int imageIndex) {
  CheckIndex(index);
  FItems[static_cast<size_t>(index)].ImageIndex = imageIndex < 0 ? -1 : imageIndex;
  // No TProgramChange is needed here, because SendItem's mask covers text and picture but not the
  // selection state.
  if (FHandle) SendItem(LVM_SETITEMW, index);
}

// The window is the authority while it exists, so during a user's click this can already differ
// from FItemIndex. The search starts before the first item and gives -1 when nothing is selected.
int TListView::ItemIndex() const {
  if (!FHandle) return FItemIndex;
  return static_cast<int>(SendMessageW(FHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TListView::SetItemIndex(int index) {
  if (index != -1) CheckIndex(index);
  TProgramChange change(*this);
  FItemIndex = index;
  SendSelection();
}

void TListView::SendSelection() {
  if (!FHandle) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  // Item -1 addresses all items: the state is zero under a selection mask, so every item is
  // unselected before the new one is chosen.
  SendMessageW(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  if (FItemIndex < 0) return;
  state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(FItemIndex), reinterpret_cast<LPARAM>(&state));
  SendMessageW(FHandle, LVM_ENSUREVISIBLE, static_cast<WPARAM>(FItemIndex), FALSE);
}

void TListView::UserChangedSelection() {
  // A click on another item first unselects the old one and then selects the new: one change to the
  // user, told once the click is done.
  if (FInputDepth > 0) FSelectionPending = true;
  else ReportSelection();
}

void TListView::ReportSelection() {
  FSelectionPending = false;
  const int now = ItemIndex();
  // Drops changes that cancel out, such as an item unselected and selected again within one
  // action.
  if (now == FItemIndex) return;
  // Stored before the event, so a handler that causes another report is compared with the new
  // selection.
  FItemIndex = now;
  CallEvent(OnSelectItem, this);
}

LRESULT TListView::WndProc(UINT msg, WPARAM w, LPARAM l) {
  const bool input = (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
  if (!input) return TWinControl::WndProc(msg, w, l);
  // Handlers run during the message may destroy the view, so its members are touched afterwards
  // only if the guard says it still exists.
  TAliveGuard alive(this);
  struct TInputScope {
    TListView& View;
    const TAliveGuard& Alive;
    // Done in a destructor so the depth also comes down when a handler throws.
    ~TInputScope() {
      if (Alive.Alive()) --View.FInputDepth;
    }
  };
  LRESULT result;
  {
    ++FInputDepth;
    TInputScope scope{*this, alive};
    result = TWinControl::WndProc(msg, w, l);
  }
  // Only the outermost input message reports. With item 2 selected, a click on 5 marks the change
  // pending twice, then one comparison of 5 with 2 raises one event.
  if (alive.Alive() && FInputDepth == 0 && FSelectionPending) ReportSelection();
  return result;
}

bool TListView::HandleReflected(UINT msg, WPARAM, LPARAM l, LRESULT& result) {
  if (msg != WM_NOTIFY) return false;
  const NMHDR& header = *reinterpret_cast<NMHDR*>(l);
  switch (header.code) {
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // The XOR leaves only the bits that changed, so an item that merely gains or loses the focus
      // is ignored: old 0 and new LVIS_FOCUSED do not differ in LVIS_SELECTED.
      if (FProgramChanges == 0 && (change.uChanged & LVIF_STATE) &&
          ((change.uNewState ^ change.uOldState) & LVIS_SELECTED))
        UserChangedSelection();
      result = 0;
      return true;
    }
    case LVN_BEGINLABELEDITW:
      result = FReadOnly;  // nonzero refuses the edit
      return true;
    case LVN_ENDLABELEDITW: {
      const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header);
      const int index = info.item.iItem;
      // No text: the user cancelled the edit.
      result = info.item.pszText && index >= 0 && index < Count();
      // A nonzero result lets the view keep the new text; storing it here as well keeps it when
      // the window is created again.
      if (result) FItems[static_cast<size_t>(index)].Caption = WideToCp1251(info.item.pszText);
      return true;
    }
  }
  return false;
}
