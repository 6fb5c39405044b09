// Pop-up menu items in the skin's look: each item framed with a skinned panel's edge pictures, the first
// visible item carrying the top edge and the last the bottom edge, so the open menu looks like one panel.
#pragma once

#include "controls/TSGame.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"

// True when no item before this one among its siblings is visible.
bool IsFirstMenuItem(const TMenuItem& Item);
// True when no item after this one among its siblings is visible.
bool IsLastMenuItem(const TMenuItem& Item);

// The size of Item drawn by DrawMenuItem with Panel's frame pictures.
void MeasureMenuItem(const TMenuItem& Item, TCanvas& ACanvas, int& Width, int& Height, const TGamePanel2& Panel);

// Paints Item into ARect of ACanvas: frame pieces of Panel, aqua on black (black on aqua when selected,
// teal for disabled), the picture of the menu's image list, and the caption underlined when ticked.
void DrawMenuItem(const TMenuItem& Item, TCanvas& ACanvas, const TRect& ARect, const TGamePanel2& Panel,
                  bool Selected);
