// Containers of pages (the system's tab control with its sheets, and a notebook without tabs) and the
// radio group. As with the other controls, what they show lives in the objects as well, so it can be set
// before the windows exist and survives their re-creation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"

class TPageControl;

// One page of a TPageControl: the parent of the page's controls. Made and owned by the page control.
class TTabSheet : public TWinControl {
public:
  // The tab's text is the sheet's caption.
  void SetCaption(const std::string& v) override;
  int PageIndex() const;
  TPageControl* PageControl() const { return FPageControl; }

protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;

private:
  friend class TPageControl;
  explicit TTabSheet(TPageControl* pageControl);
  TPageControl* FPageControl;
};

// The system tab control (SysTabControl32) with one sheet per tab; only the active sheet shows.
class TPageControl : public TWinControl {
public:
  explicit TPageControl(TWinControl* parent = nullptr);

  // A new sheet after the others, owned by the control. The first one becomes the active one.
  TTabSheet* AddPage(const std::string& caption);
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // std::out_of_range for an index outside the pages.
  TTabSheet* Pages(int index) const;
  // -1 without pages.
  int ActivePageIndex() const { return FActivePageIndex; }
  // Shows that sheet and hides the others; OnChange is not raised. std::out_of_range outside the pages.
  void SetActivePageIndex(int index);
  TTabSheet* ActivePage() const;
  // The part of the client area the sheets fill: below the tabs, inside the frame. Before the window
  // exists it is estimated from the font; the window's own answer replaces it once there is one.
  TRect DisplayRect();

  // The user picked another tab (mouse, arrow keys on the tabs, Ctrl+Tab and Ctrl+Shift+Tab anywhere
  // inside the control).
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  bool HandleReflected(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  void FontChanged() override;
  // Every sheet, shown or not, fills the display area.
  void AlignControls() override;

private:
  friend class TTabSheet;
  // Hands the sheet's caption to the tab (TCM_INSERTITEMW or TCM_SETITEMW).
  void SendTab(UINT msg, int index);
  void TabCaptionChanged(const TTabSheet& sheet);
  void ShowActivePage();
  // The user moved to another tab: show its sheet and tell OnChange.
  void UserSelected(int index);

  std::vector<std::unique_ptr<TTabSheet>> FPages;
  int FActivePageIndex = -1;
};

// Pages without tabs: only the current one shows, and every page fills the notebook.
class TNotebook : public TWinControl {
public:
  explicit TNotebook(TWinControl* parent = nullptr);

  // A new page after the others, owned by the notebook; the first one becomes the current one.
  TWinControl* AddPage(const std::string& name);
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // These two: std::out_of_range for an index outside the pages.
  TWinControl* Pages(int index) const;
  const std::string& PageName(int index) const;
  // -1 without pages.
  int PageIndex() const { return FPageIndex; }
  // std::out_of_range for an index outside the pages.
  void SetPageIndex(int index);
  // The current page's name; empty without pages.
  const std::string& ActivePage() const;

protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  void AlignControls() override;

private:
  struct TPageEntry {
    std::unique_ptr<TWinControl> Page;
    std::string Name;
  };
  void CheckIndex(int index) const;
  std::vector<TPageEntry> FPages;
  int FPageIndex = -1;
};

class TRadioGroupButton;

// A captioned frame of radio buttons laid out in columns, filled top to bottom, then left to right.
class TRadioGroup : public TWinControl {
public:
  explicit TRadioGroup(TWinControl* parent = nullptr);
  ~TRadioGroup() override;

  // One button per item. The checked item stays checked while it still exists.
  void SetItems(const std::vector<std::string>& items);
  const std::vector<std::string>& Items() const { return FItems; }
  // -1 for none.
  int ItemIndex() const { return FItemIndex; }
  // Checks that button (-1: none) without raising OnClick. std::out_of_range for another index.
  void SetItemIndex(int index);
  int Columns() const { return FColumns; }
  // Values below 1 count as 1.
  void SetColumns(int v);
  void SetEnabled(bool v) override;
  void SetColor(TColor v) override;

  // Raised when the user checks another item: a click, Space, or an arrow key on a button.
  TNotifyEvent OnClick;

protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  void FontChanged() override;
  void AlignControls() override;

private:
  friend class TRadioGroupButton;
  // Height of a line of the caption's font.
  int LineHeight();
  void ButtonClicked(int index);
  // Checks and focuses the button step places away (wrapping round), as arrow keys in a dialog do.
  void StepFrom(int index, int step);
  void UpdateChecks();

  std::vector<std::string> FItems;
  std::vector<std::unique_ptr<TRadioGroupButton>> FButtons;
  int FItemIndex = -1;
  int FColumns = 1;
  TSolidBrush FBrush;  // the buttons' background, in the group's colour
};
