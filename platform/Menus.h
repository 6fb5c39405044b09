// Menus: a tree of menu items, turned into a native menu when needed. A pop-up menu builds it each time it
// pops up, so every change to the items (captions, ticks, visibility) shows the next time without keeping
// two copies in step; a form's menu bar is built again when the program says the items changed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

class TForm;
class TImageList;
class TMainMenu;
class TNativeMenuBuilder;
class TPopupMenu;

// A key with its shift state: the virtual key in the low byte, the shift keys in the high bits.
using TShortCut = uint16_t;
constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// Only Shift, Ctrl and Alt of the shift state count; keys above 0xFF have no shortcut (scNone).
TShortCut ShortCut(uint16_t key, TShiftState shift);
// As menus show it: "Ctrl+S", "Shift+Ctrl+F5", "Del". Empty for scNone.
std::string ShortCutToText(TShortCut shortCut);
// The keys that open the focused control's context menu from the keyboard: the Menu key, and Shift+F10.
bool IsContextMenuKey(uint16_t key, TShiftState shift);

// Move-only owner of a menu handle; destroying a menu destroys its sub-menus with it.
class TMenuHandle {
public:
  TMenuHandle() = default;
  explicit TMenuHandle(HMENU h) : FHandle(h) {}
  TMenuHandle(const TMenuHandle&) = delete;
  TMenuHandle& operator=(const TMenuHandle&) = delete;
  TMenuHandle(TMenuHandle&& o) noexcept : FHandle(o.Release()) {}
  TMenuHandle& operator=(TMenuHandle&& o) noexcept;
  ~TMenuHandle() { Reset(); }
  HMENU Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  HMENU Release();
  void Reset(HMENU h = nullptr);

private:
  HMENU FHandle = nullptr;
};

using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas& ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas& ACanvas, const TRect& ARect, bool Selected)>;

class TMenuItem : public TObject, public TGuarded {
public:
  TMenuItem() = default;
  explicit TMenuItem(std::string caption, TNotifyEvent onClick = {}, TShortCut shortCut = scNone);
  ~TMenuItem() override;

  // 1251 text; "-" makes the item a separator.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  bool IsLine() const { return FCaption == "-"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v) { FChecked = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  // A hidden item is left out of the native menu altogether.
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  // Shown in bold; what a double click on the tray icon would do.
  bool Default() const { return FDefault; }
  void SetDefault(bool v) { FDefault = v; }
  // Picture of the menu's image list, -1 for none.
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v) { FImageIndex = v; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut v) { FShortCut = v; }

  // Child items, owned. Add and Insert return the item they took; Delete frees one.
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* Add(std::unique_ptr<TMenuItem> item);
  TMenuItem* Insert(int index, std::unique_ptr<TMenuItem> item);
  void Delete(int index);
  // Gives a child back to the caller without freeing it; nullptr when it is not a child.
  std::unique_ptr<TMenuItem> Remove(TMenuItem* item);
  void Clear();
  // Position among the parent's items, -1 for a root.
  int MenuIndex() const;
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return FParent; }
  // The pop-up menu the item belongs to, nullptr while it is in none.
  TPopupMenu* GetParentMenu() const;

  // Raises OnClick with the item as Sender.
  void Click();

  std::string Name;
  intptr_t Tag = 0;
  TNotifyEvent OnClick;
  // For a menu with OwnerDraw: size and paint this item. The menu's own events stand in when these are
  // not set.
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;

private:
  friend class TPopupMenu;
  friend class TMainMenu;
  friend class TNativeMenuBuilder;
  TMenuItem* Adopt(std::unique_ptr<TMenuItem> item, size_t index);
  // The item that got this id in the latest native menu, searched in this subtree.
  TMenuItem* FindBuilt(UINT id);
  // The visible, enabled command with this shortcut, in visible, enabled sub-menus.
  TMenuItem* FindShortCut(TShortCut shortCut);
  // Clicks that command; false when there is none.
  bool RunShortCut(uint16_t key, TShiftState shift);

  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FDefault = false;
  int FImageIndex = -1;
  TShortCut FShortCut = scNone;
  TMenuItem* FParent = nullptr;
  TPopupMenu* FMenu = nullptr;  // set on the root item only
  std::vector<std::unique_ptr<TMenuItem>> FItems;
  UINT FBuiltId = 0;  // id in the latest native menu; 0 when not in it
};

class TPopupMenu : public TObject, public TGuarded {
public:
  TPopupMenu();
  ~TPopupMenu() override;

  // The root item: the menu's items are its children.
  TMenuItem& Items() { return *FItems; }
  const TMenuItem& Items() const { return *FItems; }
  // Not owned; the list must outlive the menu or be taken away first.
  const TImageList* Images() const { return FImages; }
  void SetImages(const TImageList* v) { FImages = v; }
  // Items are measured and painted by OnMeasureItem/OnDrawItem (the item's or the menu's) instead of
  // the system.
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool v) { FOwnerDraw = v; }
  // The object the menu was last opened for (PopupFor sets it).
  TObject* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TObject* v) { FPopupComponent = v; }

  // Shows the menu at a screen position and returns once it closed. OnPopup runs first; the chosen
  // item's OnClick runs after the menu has gone, so it may free the menu and whatever owns it.
  void Popup(int screenX, int screenY);
  // For a control's mouse handlers: opens the menu at a point of the control's client area, with the
  // control as PopupComponent.
  void PopupFor(TWinControl& control, int clientX, int clientY);
  // For a form's key handler: runs the OnClick of the visible, enabled item (in visible, enabled
  // sub-menus) whose shortcut is this key. False when there is none. OnPopup is not raised.
  bool IsShortCut(uint16_t key, TShiftState shift);

  // The native menu as it would pop up now (OnPopup is not raised). The ids it carries stay valid
  // until the next one is built.
  TMenuHandle BuildHandle();
  // The item behind an id of the latest native menu, nullptr when there is none (any more).
  TMenuItem* FindCommand(UINT id) { return id ? FItems->FindBuilt(id) : nullptr; }
  // The window that owns the menu while it is open: menu notifications go to it.
  HWND Handle() const { return FWindow.Handle(); }

  TNotifyEvent OnPopup;
  // Stand-ins for items without their own OnMeasureItem/OnDrawItem.
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;

private:
  bool HandleMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result);
  void MeasureItem(MEASUREITEMSTRUCT& mis);
  void DrawItem(const DRAWITEMSTRUCT& dis);

  std::unique_ptr<TMenuItem> FItems;
  const TImageList* FImages = nullptr;
  bool FOwnerDraw = false;
  TObject* FPopupComponent = nullptr;
  bool FTracking = false;
  bool FDrawingReported = false;  // one report per opening, not one per item painted
  TMessageWindow FWindow;
};

// A form's menu bar: the root's children are the bar's entries, their children the drop-down menus.
// TForm::SetMenu shows it on a form, which then runs an item's OnClick when the user picks it.
class TMainMenu : public TObject, public TGuarded {
public:
  TMainMenu();
  ~TMainMenu() override;

  TMenuItem& Items() { return *FItems; }
  const TMenuItem& Items() const { return *FItems; }
  // Builds the native menu bar from the items and puts it on the form, if any. Call it after changing
  // the items (captions, enabling, visibility) while the bar is shown.
  void Rebuild();
  // The latest native menu bar; nullptr before the first Rebuild.
  HMENU Handle() const { return FHandle.Get(); }
  // The form that shows the bar, nullptr for none.
  TForm* Form() const { return FForm; }
  // The item behind a command id of the latest bar, if it is still a command the user could pick there
  // (visible and enabled); nullptr otherwise.
  TMenuItem* FindCommand(UINT id);
  // Runs the OnClick of the visible, enabled item (in visible, enabled drop-downs) whose shortcut is
  // this key. False when there is none.
  bool IsShortCut(uint16_t key, TShiftState shift);

private:
  friend class TForm;
  std::unique_ptr<TMenuItem> FItems;
  TMenuHandle FHandle;
  TForm* FForm = nullptr;  // set by TForm::SetMenu
};
