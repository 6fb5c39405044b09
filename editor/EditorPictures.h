// The editor's own pictures, drawn by code.
#pragma once

#include "chat/ChatPictures.h"

namespace editorpictures {

// The two sample tray icons a new skin starts with: 0 normal (a lit lamp), 1 disabled (a grey one);
// 16 x 16, premultiplied, with transparent corners.
pictures::TPicture SampleTrayIcon(int n);

}  // namespace editorpictures
