#include "platform/Menus.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Forms.h"
#include "platform/Text.h"

namespace {

constexpr TShortCut kKeyMask = 0x00FF;
// Native command ids are 16 bits wide in the messages that carry them.
constexpr UINT kMaxCommandId = 0xFFFF;

std::string KeyName(uint16_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F24) return "F" + IntToStr(key - VK_F1 + 1);
  switch (key) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    default: return {};
  }
}

// What the system shows: the caption, and the shortcut after a tab (drawn right-aligned).
std::string NativeText(const TMenuItem& item) {
  std::string keys = ShortCutToText(item.ShortCut());
  return keys.empty() ? item.Caption() : item.Caption() + "\t" + keys;
}

// A plain look for owner-drawn items nobody paints: the caption in the system's menu colours.
void DefaultMeasure(const TMenuItem& item, TCanvas& canvas, int& width, int& height) {
  if (item.IsLine()) {
    height = 8;
    return;
  }
  TSize text = canvas.TextExtent(NativeText(item));
  width = text.cx + 40;
  height = std::max(text.cy + 4, GetSystemMetrics(SM_CYMENU));
}

void DefaultDraw(const TMenuItem& item, TCanvas& canvas, const TRect& r, bool selected) {
  canvas.Brush().SetColor(selected && !item.IsLine() ? clHighlight : clMenu);
  canvas.FillRect(r);
  if (item.IsLine()) {
    canvas.Pen().SetColor(clBtnShadow);
    canvas.MoveTo(r.Left + 2, (r.Top + r.Bottom) / 2);
    canvas.LineTo(r.Right - 2, (r.Top + r.Bottom) / 2);
    return;
  }
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  canvas.Font().SetColor(!item.Enabled() ? clGrayText : selected ? clHighlightText : clMenuText);
  int y = r.Top + (r.Height() - canvas.TextHeight(item.Caption())) / 2;
  canvas.TextOut(r.Left + 20, y, item.Caption());
  std::string keys = ShortCutToText(item.ShortCut());
  if (!keys.empty()) canvas.TextOut(r.Right - 8 - canvas.TextWidth(keys), y, keys);
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

}  // namespace

TShortCut ShortCut(uint16_t key, TShiftState shift) {
  if (key == 0 || key > kKeyMask) return scNone;
  TShortCut result = key;
  if (shift & ssShift) result |= scShift;
  if (shift & ssCtrl) result |= scCtrl;
  if (shift & ssAlt) result |= scAlt;
  return result;
}

bool IsContextMenuKey(uint16_t key, TShiftState shift) {
  const TShiftState held = shift & (ssShift | ssCtrl | ssAlt);
  return (key == VK_APPS && held == 0) || (key == VK_F10 && held == ssShift);
}

std::string ShortCutToText(TShortCut shortCut) {
  std::string name = KeyName(shortCut & kKeyMask);
  if (name.empty()) return {};
  std::string prefix;
  if (shortCut & scShift) prefix += "Shift+";
  if (shortCut & scCtrl) prefix += "Ctrl+";
  if (shortCut & scAlt) prefix += "Alt+";
  return prefix + name;
}

// ---------------------------------------------------------------------------------------------------------
// TMenuHandle

TMenuHandle& TMenuHandle::operator=(TMenuHandle&& o) noexcept {
  if (this != &o) Reset(o.Release());
  return *this;
}

HMENU TMenuHandle::Release() {
  HMENU h = FHandle;
  FHandle = nullptr;
  return h;
}

void TMenuHandle::Reset(HMENU h) {
  if (FHandle) DestroyMenu(FHandle);
  FHandle = h;
}

// ---------------------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(std::string caption, TNotifyEvent onClick, TShortCut shortCut)
    : OnClick(std::move(onClick)), FCaption(std::move(caption)), FShortCut(shortCut) {}

TMenuItem::~TMenuItem() = default;

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("Menu item index out of range");
  return FItems[static_cast<size_t>(index)].get();
}

TMenuItem* TMenuItem::Adopt(std::unique_ptr<TMenuItem> item, size_t index) {
  if (!item) throw std::invalid_argument("No menu item to add");
  if (item->FMenu) throw std::invalid_argument("The root of a menu cannot become an item");
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == item.get()) throw std::invalid_argument("A menu item cannot contain itself");
  item->FParent = this;
  item->FBuiltId = 0;  // an id of another menu's build means nothing here
  auto at = FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return at->get();
}

TMenuItem* TMenuItem::Add(std::unique_ptr<TMenuItem> item) { return Adopt(std::move(item), FItems.size()); }

TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
  if (index < 0 || index > Count()) throw std::out_of_range("Menu item index out of range");
  return Adopt(std::move(item), static_cast<size_t>(index));
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Menu item index out of range");
  // Out of the list before it goes, so its destruction never sees a half-updated parent.
  std::unique_ptr<TMenuItem> gone = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
}

std::unique_ptr<TMenuItem> TMenuItem::Remove(TMenuItem* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  std::unique_ptr<TMenuItem> result = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  result->FParent = nullptr;
  return result;
}

void TMenuItem::Clear() {
  std::vector<std::unique_ptr<TMenuItem>> gone;
  gone.swap(FItems);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

TPopupMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->FParent) root = root->FParent;
  return root->FMenu;
}

void TMenuItem::Click() { CallEvent(OnClick, this); }

TMenuItem* TMenuItem::FindBuilt(UINT id) {
  if (FBuiltId == id) return this;
  for (auto& child : FItems)
    if (TMenuItem* found = child->FindBuilt(id)) return found;
  return nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
  for (auto& child : FItems) {
    if (!child->FVisible || !child->FEnabled) continue;
    if (child->Count() > 0) {
      if (TMenuItem* found = child->FindShortCut(shortCut)) return found;
    } else if (!child->IsLine() && child->FShortCut == shortCut) {
      return child.get();
    }
  }
  return nullptr;
}

bool TMenuItem::RunShortCut(uint16_t key, TShiftState shift) {
  TShortCut wanted = ::ShortCut(key, shift);
  if (wanted == scNone) return false;
  TMenuItem* item = FindShortCut(wanted);
  if (!item) return false;
  item->Click();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Native menus

// Turns a tree of items into native menu items. Commands are numbered 1, 2, ... in the order they are
// added, so an id leads back to its item until the tree is built again.
class TNativeMenuBuilder {
public:
  explicit TNativeMenuBuilder(bool ownerDraw) : FOwnerDraw(ownerDraw) {}
  void Build(HMENU menu, TMenuItem& root) {
    ForgetIds(root);
    Append(menu, root);
  }

private:
  static void ForgetIds(TMenuItem& item) {
    item.FBuiltId = 0;
    for (auto& child : item.FItems) ForgetIds(*child);
  }
  void Append(HMENU menu, TMenuItem& parent);

  bool FOwnerDraw;
  UINT FNextId = 1;
};

void TNativeMenuBuilder::Append(HMENU menu, TMenuItem& parent) {
  for (auto& child : parent.FItems) {
    TMenuItem& item = *child;
    if (!item.FVisible) continue;
    if (FNextId > kMaxCommandId) throw std::length_error("Too many menu items");
    item.FBuiltId = FNextId++;

    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
    info.wID = item.FBuiltId;
    info.dwItemData = item.FBuiltId;  // looked up again when drawn: the item may be gone by then
    info.fType = item.IsLine() ? MFT_SEPARATOR : MFT_STRING;
    if (FOwnerDraw) info.fType |= MFT_OWNERDRAW;
    if (item.FChecked) info.fState |= MFS_CHECKED;
    if (!item.FEnabled) info.fState |= MFS_DISABLED;
    if (item.FDefault) info.fState |= MFS_DEFAULT;
    std::wstring text;
    if (!FOwnerDraw && !item.IsLine()) {
      text = Cp1251ToWide(NativeText(item));
      info.fMask |= MIIM_STRING;
      info.dwTypeData = text.data();
    }
    TMenuHandle sub;
    if (item.Count() > 0) {
      sub.Reset(CreatePopupMenu());
      if (!sub) throw std::runtime_error("Cannot create a menu");
      Append(sub.Get(), item);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub.Get();
    }
    if (!InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info))
      throw std::runtime_error("Cannot add an item to a menu");
    sub.Release();  // the parent menu owns it now
  }
}

// ---------------------------------------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu()
    : FItems(std::make_unique<TMenuItem>()),
      // Top-level: a window that pops a menu up has to be able to become the foreground window.
      FWindow([this](UINT msg, WPARAM w, LPARAM l, LRESULT& result) { return HandleMessage(msg, w, l, result); },
              true) {
  FItems->FMenu = this;
}

TPopupMenu::~TPopupMenu() = default;

TMenuHandle TPopupMenu::BuildHandle() {
  TMenuHandle menu(CreatePopupMenu());
  if (!menu) throw std::runtime_error("Cannot create a menu");
  TNativeMenuBuilder(FOwnerDraw).Build(menu.Get(), *FItems);
  return menu;
}

void TPopupMenu::Popup(int screenX, int screenY) {
  // The system shows one menu at a time, and a second build would renumber the open one's items.
  if (FTracking) return;
  TAliveGuard alive(this);
  CallEvent(OnPopup, this);
  if (!alive.Alive()) return;
  TMenuHandle menu = BuildHandle();
  HWND owner = FWindow.Handle();
  // A menu whose owner is not in the foreground does not close when the user clicks elsewhere: the
  // case of a menu opened from the tray while another program is active. Inside our own active window
  // nothing is needed, and taking the foreground would deactivate that window.
  if (GetWindowThreadProcessId(GetForegroundWindow(), nullptr) != GetCurrentThreadId())
    SetForegroundWindow(owner);
  FTracking = true;
  FDrawingReported = false;
  UINT command = 0;
  {
    TApplication::TNestedLoop tracking;  // the menu's own loop: nothing is destroyed while it runs
    command = static_cast<UINT>(TrackPopupMenuEx(
        menu.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screenX, screenY, owner, nullptr));
  }
  // The menu's own loop runs other messages; one of them may have freed this menu.
  if (!alive.Alive()) return;
  FTracking = false;
  // The other half of the foreground rule: without a message after the menu, the next one opened from
  // the tray closes at once.
  PostMessageW(owner, WM_NULL, 0, 0);
  menu.Reset();
  if (TMenuItem* item = FindCommand(command)) item->Click();  // may free this menu: nothing after it
}

void TPopupMenu::PopupFor(TWinControl& control, int clientX, int clientY) {
  FPopupComponent = &control;
  TPoint at = control.ClientToScreen(TPoint{clientX, clientY});
  Popup(at.X, at.Y);
}

bool TPopupMenu::IsShortCut(uint16_t key, TShiftState shift) { return FItems->RunShortCut(key, shift); }

bool TPopupMenu::HandleMessage(UINT msg, WPARAM, LPARAM l, LRESULT& result) {
  if (msg != WM_MEASUREITEM && msg != WM_DRAWITEM) return false;
  try {
    if (msg == WM_MEASUREITEM) {
      auto& mis = *reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      if (mis.CtlType != ODT_MENU) return false;
      MeasureItem(mis);
    } else {
      const auto& dis = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (dis.CtlType != ODT_MENU) return false;
      DrawItem(dis);
    }
  } catch (...) {
    // Every item of an open menu is drawn again and again: report a failure once per opening.
    if (!FDrawingReported) {
      FDrawingReported = true;
      ReportExceptionLater(std::current_exception());
    }
  }
  result = TRUE;
  return true;
}

void TPopupMenu::MeasureItem(MEASUREITEMSTRUCT& mis) {
  TMenuItem* item = FindCommand(static_cast<UINT>(mis.itemData));
  if (!item) return;
  TMemoryDC dc(nullptr);
  TCanvas canvas(dc.Get());
  int width = static_cast<int>(mis.itemWidth), height = static_cast<int>(mis.itemHeight);
  if (item->OnMeasureItem) CallEvent(item->OnMeasureItem, item, canvas, width, height);
  else if (OnMeasureItem) CallEvent(OnMeasureItem, item, canvas, width, height);
  else DefaultMeasure(*item, canvas, width, height);
  mis.itemWidth = static_cast<UINT>(std::max(width, 0));
  mis.itemHeight = static_cast<UINT>(std::max(height, 0));
}

void TPopupMenu::DrawItem(const DRAWITEMSTRUCT& dis) {
  TMenuItem* item = FindCommand(static_cast<UINT>(dis.itemData));
  if (!item) return;
  TCanvas canvas(dis.hDC);
  TRect r = Rect(dis.rcItem.left, dis.rcItem.top, dis.rcItem.right, dis.rcItem.bottom);
  bool selected = (dis.itemState & ODS_SELECTED) != 0;
  if (item->OnDrawItem) CallEvent(item->OnDrawItem, item, canvas, r, selected);
  else if (OnDrawItem) CallEvent(OnDrawItem, item, canvas, r, selected);
  else DefaultDraw(*item, canvas, r, selected);
}

// ---------------------------------------------------------------------------------------------------------
// TMainMenu

TMainMenu::TMainMenu() : FItems(std::make_unique<TMenuItem>()) {}

TMainMenu::~TMainMenu() {
  if (FForm) FForm->DropMenu();
}

void TMainMenu::Rebuild() {
  TMenuHandle bar(CreateMenu());
  if (!bar) throw std::runtime_error("Cannot create a menu bar");
  TNativeMenuBuilder(false).Build(bar.Get(), *FItems);
  if (FForm && FForm->HandleAllocated()) {
    HWND window = FForm->Handle();
    if (!::SetMenu(window, bar.Get())) throw std::runtime_error("Cannot put the menu bar on the window");
    DrawMenuBar(window);
  }
  FHandle = std::move(bar);  // the old bar goes once the window has let go of it
}

TMenuItem* TMainMenu::FindCommand(UINT id) {
  TMenuItem* item = id ? FItems->FindBuilt(id) : nullptr;
  if (!item) return nullptr;
  // Changed since the bar was built: a command the user cannot see or use does not run.
  for (const TMenuItem* p = item; p != FItems.get(); p = p->FParent)
    if (!p->FVisible || !p->FEnabled) return nullptr;
  return item;
}

bool TMainMenu::IsShortCut(uint16_t key, TShiftState shift) { return FItems->RunShortCut(key, shift); }
