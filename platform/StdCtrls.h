// List box over the system LISTBOX class, with its items mirrored as 1251 text and 32-bit item values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Controls.h"

enum class TListBoxStyle { lbStandard, lbOwnerDrawFixed };

// Owner-draw row state.
struct TOwnerDrawState {
  bool Selected = false;
  bool Focused = false;
};

class TListBox : public TWinControl {
public:
  explicit TListBox(TWinControl* parent = nullptr);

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
  void SetItemHeight(int h);
  // While on, the height snaps down to a whole number of rows.
  bool IntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool v);
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle s) { FStyle = s; }
  int ItemIndex() const;
  void SetItemIndex(int index);
  int TopIndex() const;
  // Row under a client point, or -1.
  int ItemAtPos(TPoint p) const;
  // Suspends and resumes repainting around several changes.
  void BeginUpdate();
  void EndUpdate();

  void SetBounds(int left, int top, int width, int height) override;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  // Draws one owner-drawn row on Canvas().
  virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
  TCanvas& Canvas() { return FCanvas; }
  void CheckIndex(int index) const;

private:
  std::vector<std::string> FItems;
  std::vector<uint32_t> FData;
  int FItemHeight = 13;
  bool FIntegralHeight = true;
  TListBoxStyle FStyle = TListBoxStyle::lbStandard;
  int FItemIndex = -1;  // kept while there is no window
  int FUpdating = 0;
  TCanvas FCanvas;
  TSolidBrush FBrush;
};
