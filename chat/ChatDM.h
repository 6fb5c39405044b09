// The chat's data module: the image lists and the log's style sheet, which live for the whole run.
#pragma once

#include "logview/VLStyle.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"

namespace pictures {
struct TPicture;
}

class TdmChat {
public:
  // Fills the lists with the program's own pictures; a skin and the login window replace some later.
  TdmChat();
  TdmChat(const TdmChat&) = delete;
  TdmChat& operator=(const TdmChat&) = delete;

  TImageList il{40, 40};         // portraits: built-in, then the channel's group, then the placeholder
  TImageList ilCol{40, 40};      // colour samples: sample n stands for name colour n
  TImageList ilOverlay{40, 40};  // picture 0 marks an ignored person
  TImageList ilUnknown{40, 40};  // the placeholder portrait, appended to il after login
  TImageList ilAddInfo{8, 8};    // 0..7 status marks, 8..11 client-version marks
  TImageList ilButtons{16, 16};  // menu pictures; 3 also marks voting lines in the log
  TImageList ilSigns{32, 32};    // 0: the beep sign

  TVLStyle VLStyle1;  // the log's 15 text styles and 2 paragraph styles
};

// A picture of the program's own composed over a background colour, as an opaque bitmap.
TBitmap PictureOn(const pictures::TPicture& picture, TColor background);
