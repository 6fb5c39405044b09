// QuilloSkin: program start.
#include <windows.h>

#include "editor/MainFrm.h"
#include "platform/Files.h"
#include "platform/Forms.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  TApplication app;
  app.SetTitle("Quillo Chat Skin Editor");
  try {
    // Screen cursor 200: the pointer over ICQ-number links in the log preview.
    if (HCURSOR icq = LoadCursorW(instance, L"ICQ_CURSOR")) Screen->SetCursors(200, icq);
    TfrmMain frmMain(ExecutableFolder());
    app.SetMainForm(&frmMain);
    frmMain.Show();
    app.Run();
  } catch (const std::exception& e) {
    app.ShowException(e);
    return 1;
  }
  return 0;
}
