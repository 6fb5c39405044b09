// List box and combo box over the system LISTBOX and COMBOBOX classes, with their items mirrored as 1251
// text and 32-bit item values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Controls.h"

enum class TListBoxStyle { lbStandard, lbOwnerDrawFixed };
// Both are drop-down lists (no edit field); the second draws its rows itself, all of one height.
enum class TComboBoxStyle { csDropDownList, csOwnerDrawFixed };

// Owner-draw row state.
struct TOwnerDrawState {
  bool Selected = false;
  bool Focused = false;
  bool ComboBoxEdit = false;  // the selection field of a combo box, not a row of its list
};

// The messages in which the system's list box and combo box differ.
struct TListMessages {
  UINT AddString, InsertString, DeleteString, ResetContent, GetCurSel, SetCurSel, SetItemHeight;
};

// What the list box and the combo box share: the items and their values (kept here and mirrored into the
// window, so they survive its re-creation), the selection, the row height and owner drawing.
class TCustomListControl : public TWinControl {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Item(int index) const;
  void SetItem(int index, const std::string& text);
  int AddItem(const std::string& text, uint32_t data = 0);
  void DeleteItem(int index);
  void Clear();
  // The 32-bit value kept with each row.
  uint32_t ItemData(int index) const;
  void SetItemData(int index, uint32_t data);

  int ItemHeight() const { return FItemHeight; }
  // Ignored unless positive.
  void SetItemHeight(int h);
  // The selected row, or -1.
  int ItemIndex() const;
  // An index outside the items clears the selection.
  void SetItemIndex(int index);
  // Suspends and resumes repainting around several changes.
  void BeginUpdate();
  void EndUpdate();

protected:
  TCustomListControl(TWinControl* parent, const TListMessages& messages, int itemHeight);
  void CreateWndDone() override;
  void FontChanged() override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  // Draws one owner-drawn row on Canvas(); the base fills it with the selection colours and writes the text.
  virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
  virtual bool OwnerDrawn() const = 0;
  // Hands the row height to the window (owner-drawn controls only).
  virtual void ApplyItemHeight() = 0;
  // After the row height changed.
  virtual void ItemHeightChanged() {}
  // Repaints what shows row index.
  virtual void InvalidateItem(int index) { Invalidate(); }
  // The user picked another row.
  virtual void SelectionChanged() { Click(); }
  TCanvas& Canvas() { return FCanvas; }
  void CheckIndex(int index) const;
  // Takes the window's selection as the one to keep.
  void SyncItemIndex() { FItemIndex = ItemIndex(); }
  void SendText(UINT msg, WPARAM w, const std::string& text);

private:
  TListMessages FMessages;
  int FItemHeight;
  std::vector<std::string> FItems;
  std::vector<uint32_t> FData;
  int FItemIndex = -1;  // kept while there is no window
  int FUpdating = 0;
  TCanvas FCanvas;
};

class TListBox : public TCustomListControl {
public:
  explicit TListBox(TWinControl* parent = nullptr);

  // While on, the height snaps down to a whole number of rows.
  bool IntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool v);
  TListBoxStyle Style() const { return FStyle; }
  // Takes effect when the window is created.
  void SetStyle(TListBoxStyle s) { FStyle = s; }
  int TopIndex() const;
  // Row under a client point, or -1.
  int ItemAtPos(TPoint p) const;
  // Client rectangle of row index (empty without a window); throws std::out_of_range for a row it lacks.
  TRect ItemRect(int index) const;

  void SetBounds(int left, int top, int width, int height) override;

protected:
  void CreateParams(TCreateParams& params) override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  bool OwnerDrawn() const override { return FStyle == TListBoxStyle::lbOwnerDrawFixed; }
  void ApplyItemHeight() override;
  void ItemHeightChanged() override;
  void InvalidateItem(int index) override;

private:
  bool FIntegralHeight = true;
  TListBoxStyle FStyle = TListBoxStyle::lbStandard;
  TSolidBrush FBrush;
};

// Drop-down list. Its height is the selection field's, which follows the row height; SetBounds keeps the
// width and place it is given.
class TComboBox : public TCustomListControl {
public:
  explicit TComboBox(TWinControl* parent = nullptr);

  TComboBoxStyle Style() const { return FStyle; }
  // Takes effect when the window is created.
  void SetStyle(TComboBoxStyle s) { FStyle = s; }
  // Most rows the dropped list shows before it scrolls (at least 1).
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int v) { FDropDownCount = v < 1 ? 1 : v; }
  bool DroppedDown() const;
  void SetDroppedDown(bool v);

  void SetBounds(int left, int top, int width, int height) override;

  // Both after the user picked another row; setting ItemIndex raises neither.
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  bool OwnerDrawn() const override { return FStyle == TComboBoxStyle::csOwnerDrawFixed; }
  void ApplyItemHeight() override;
  void ItemHeightChanged() override;
  void InvalidateItem(int index) override;
  void SelectionChanged() override;

private:
  // Height of the closed control as the system will make it (estimated while there is no window).
  int FieldHeight() const;
  // Height of a row of the dropped list: the system measures it unless the control draws its rows.
  int ListRowHeight() const;
  // The window height that makes the system drop a list of this many rows.
  int WindowHeightFor(int rows) const;
  // Sizes the dropped list for the current items, just before the system shows it.
  void AdjustDropDown();
  // Text and background colours of the field and the dropped list: the control's font colour and Color.
  LRESULT ControlColours(HDC dc);

  TComboBoxStyle FStyle = TComboBoxStyle::csDropDownList;
  int FDropDownCount = 8;
  TSolidBrush FBrush;
};

// Multi-line edit box. Its text keeps every line break as CR LF, as the system control shows them.
class TMemo : public TEdit {
public:
  explicit TMemo(TWinControl* parent = nullptr);

  // A lone CR or LF given here becomes CR LF.
  void SetText(const std::string& v);
  // The lines without their breaks; SetLines joins them with CR LF.
  std::vector<std::string> Lines();
  void SetLines(const std::vector<std::string>& lines);

  // These two take effect when the window is created.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a) { FAlignment = a; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v) { FWordWrap = v; }
  // A sunken edge around the text.
  bool Border() const { return FBorder; }
  void SetBorder(bool v);

protected:
  void CreateParams(TCreateParams& params) override;

private:
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FWordWrap = true;
  bool FBorder = true;
};

// Standard push button (the system BUTTON class); OnClick when it is pressed by mouse or keyboard.
class TButton : public TWinControl {
public:
  explicit TButton(TWinControl* parent = nullptr);
  // The default button of its window (drawn so); takes effect when the window is created.
  bool Default() const { return FDefault; }
  void SetDefault(bool v) { FDefault = v; }

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  void FontChanged() override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;

private:
  bool FDefault = false;
};
