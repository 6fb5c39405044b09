#include "windows/SearchFrm.h"

#include <windows.h>

#include "chat/ChatMain.h"

TfrmSearch::TfrmSearch(TfrmChat& main) : TfrmTextBox(main) {
  SetCaption(Main.GetText("acc_search"));
  txt.SetText("?");
  txtPrompt.SetText(Main.GetText("fnd_prompt"));
  btnOk.SetCaption(Main.GetText("btn_find"));
  btnOk.OnClick = [this](TObject*) { btnOkClick(); };
  Main.SearchWindow = this;
}

void TfrmSearch::FormRetired() {
  if (Main.SearchWindow == this) Main.SearchWindow = nullptr;
}

TfrmSearch::~TfrmSearch() {
  DoDestroy();
}

namespace {

// The log's selection event is held back while the search selects a hit: the quick copy it runs is for
// what the user marks with the mouse, and would drop the hit at once, so that the next search found the
// same hit again.
class TQuietSelection {
public:
  explicit TQuietSelection(TVellum& log) : FLog(log), FSaved(std::move(log.OnSelect)) { FLog.OnSelect = nullptr; }
  ~TQuietSelection() { FLog.OnSelect = std::move(FSaved); }
  TQuietSelection(const TQuietSelection&) = delete;
  TQuietSelection& operator=(const TQuietSelection&) = delete;

private:
  TVellum& FLog;
  TNotifyEvent FSaved;
};

}  // namespace

void TfrmSearch::btnOkClick() {
  TVellum& log = Main.vl;
  const std::string text = txt.Text();
  {
    TQuietSelection quiet(log);
    if (log.FindForward(text, false)) return;
    // Wrapped once to the top when the first search did not start there: after a selection, or below
    // the top of a scrolled log (a chat log keeps its view at the end, so the earlier lines are above).
    if (log.HasSelection() || log.VPos() > 0) {
      log.DropSelection();
      log.SetVScrollPos(0);
      if (log.FindForward(text, false)) return;
    }
  }
  Application->MessageBox(Main.GetText("fnd_notfound"), "", MB_OK | MB_ICONERROR);
}
