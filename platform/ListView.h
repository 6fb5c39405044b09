// The system's list view (SysListView32) with single selection, its items and columns kept in the object
// as well, so they can be set before the window exists and survive its re-creation.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"

class TImageList;

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

struct TDestroyImageList {
  void operator()(HIMAGELIST h) const { ImageList_Destroy(h); }
};
// Move-only owner of a system image list.
using TImageListHandle = TOwnedHandle<HIMAGELIST, TDestroyImageList>;

// A system image list (32-bit with alpha) holding copies of the pictures of one of ours.
TImageListHandle CreateSystemImageList(const TImageList& images);

class TListView : public TWinControl {
public:
  explicit TListView(TWinControl* parent = nullptr);
  ~TListView() override;

  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle v);
  // No label editing.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // The whole row shows selected in the report style, not only the first column.
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool v);
  void AddColumn(const std::string& caption, int width);
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }

  // Not owned: the list must outlive the view or be taken away first. The view shows copies of its
  // pictures in a system image list of its own, which ImagesChanged builds again after the pictures
  // changed (added, replaced, moved, deleted).
  void SetSmallImages(const TImageList* images);
  const TImageList* SmallImages() const { return FSmallImages; }
  void ImagesChanged();
  // The system image list the view shows now; nullptr without small images.
  HIMAGELIST SmallImagesHandle() const { return FSmallImageList.Get(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  // imageIndex -1 shows no picture. Returns the new item's index.
  int AddItem(const std::string& caption, int imageIndex);
  // These throw std::out_of_range for an index outside the items.
  void DeleteItem(int index);
  const std::string& ItemCaption(int index) const;
  int ItemImageIndex(int index) const;
  void SetItemImageIndex(int index, int imageIndex);
  void Clear();

  // The selected item, -1 for none.
  int ItemIndex() const;
  // Selects the item, makes it the focused one and scrolls it into view; -1 clears the selection.
  // OnSelectItem is not raised. std::out_of_range for another index outside the items.
  void SetItemIndex(int index);

  void SetColor(TColor v) override;

  // The user selected another item, or none (mouse, keyboard): raised once per action, after the list
  // has settled, however many items changed state on the way.
  TNotifyEvent OnSelectItem;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  void FontChanged() override;

private:
  struct TItem {
    std::string Caption;
    int ImageIndex;
  };
  struct TColumn {
    std::string Caption;
    int Width;
  };
  // While the program itself changes the window, its notifications are not the user's.
  class TProgramChange;

  void CheckIndex(int index) const;
  DWORD ViewStyleBits() const;
  void UpdateStyle(DWORD mask, DWORD bits);
  void SendItem(UINT msg, int index);
  void SendColumn(int index);
  void SendColours();
  void SendSelection();
  // A selection change the user made: told now, or once the input message that caused it is done.
  void UserChangedSelection();
  void ReportSelection();

  TViewStyle FViewStyle = TViewStyle::vsIcon;
  bool FReadOnly = false;
  bool FRowSelect = false;
  std::vector<TColumn> FColumns;
  std::vector<TItem> FItems;
  const TImageList* FSmallImages = nullptr;
  TImageListHandle FSmallImageList;
  int FItemIndex = -1;      // the selection as the program last knew it
  int FProgramChanges = 0;  // nesting of TProgramChange
  int FInputDepth = 0;      // nesting of mouse and keyboard messages being handled
  bool FSelectionPending = false;
};
