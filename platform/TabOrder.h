// The order in which Tab walks through a window's controls: the reading order of what the window shows.
#pragma once

#include <windows.h>

#include <vector>

// The controls inside root that Tab reaches: windows with WS_TABSTOP that are visible and enabled, and
// whose parents up to root are too. In rows from top to bottom: a control whose top lies above the middle
// of a row's first control sits on that row, so a tall control (a log) and the ones beside it make one
// row. A row reads in columns from left to right, found the same way across, and each column from top to
// bottom (a button above a list, both beside the log). Of a group of radio buttons only the checked one
// is a tab stop: the system's buttons keep WS_TABSTOP so.
std::vector<HWND> TabStops(HWND root);

// The tab stop after (forward) or before `from`, wrapping around at the ends. `from` may be a window
// inside a tab stop (the edit of a combo box); when it is in none of them, forward gives the first and
// backward the last. nullptr when root has no tab stop.
HWND NextTabStop(HWND root, HWND from, bool forward);
