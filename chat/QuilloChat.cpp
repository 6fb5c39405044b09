// QuilloChat: program start.
#include <windows.h>

#include <memory>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "platform/Forms.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  TApplication app;
  app.SetTitle("Chat");
  try {
    // Screen cursor 200: the pointer over ICQ-number links in the log.
    if (HCURSOR icq = LoadCursorW(instance, L"ICQ_CURSOR")) Screen->SetCursors(200, icq);
    TdmChat dm;
    TfrmChat frmChat(dm);
    if (!app.Terminated()) app.Run();
  } catch (const std::exception& e) {
    app.ShowException(e);
    return 1;
  }
  return 0;
}
