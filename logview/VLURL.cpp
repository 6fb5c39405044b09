/*
 * Turns chat text into styled items for the log and hands clicked links to the shell. The
 * overloads taking a view pass its item list to the ones that do the work; the pieces version cuts
 * the text at bars and sends every piece through the link scan. When a link is opened, the target
 * is classified first, the user is asked where that result demands it, and then ShellOpenHook
 * runs. A contact file is written to disk before its name goes to the hook.
 */
#include "logview/VLURL.h"

#include <windows.h>
#include <shellapi.h>

#include "logview/VLItems.h"
#include "logview/VLStyle.h"
#include "platform/Files.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"

namespace {

// The question's texts when the owner gives none.
constexpr std::string_view kAskText =
    "Эта ссылка ведёт не на веб-страницу: она может открыть файл или запустить программу.";
constexpr std::string_view kAskQuestion = "Открыть её?";

// No is the default button, so pressing Enter by reflex declines. Any result other than IDYES
// counts as a refusal, including the 0 that MessageBoxW returns when it fails.
bool UserAgrees(const std::string& text) {
  const unsigned flags = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
  int answer;
  if (Application)
    answer = Application->MessageBox(text, "", flags);
  else
    answer = ::MessageBoxW(nullptr, Cp1251ToWide(text).c_str(), L"", flags);
  return answer == IDYES;
}

// Appends the items of one AppendLinked call: only the first may start a paragraph.
class TParagraphAppender {
public:
  TParagraphAppender(TVLItems& items, bool newParagraph) : FItems(items), FParaStyleNo(newParagraph ? 0 : -1) {}
  // Paragraph number 0 starts a paragraph and -1 continues one, so three runs with newParagraph
  // set are appended with 0, -1, -1.
  void Add(std::string_view text, int styleNo) {
    FItems.AppendText(text, styleNo, FParaStyleNo);
    FParaStyleNo = -1;
  }

private:
  TVLItems& FItems;
  int FParaStyleNo;
};

}  // namespace

void AppendLinked(std::string_view text, TVLItems& view, bool newParagraph, int normalStyle, int urlStyle,
                  int icqStyle, int prefixStyle, std::string_view prefix) {
  TParagraphAppender out(view, newParagraph);
  ScanLinks(text, prefix, [&](std::string_view run, TLinkKind kind) {
    switch (kind) {
      case TLinkKind::lkPlain: out.Add(run, normalStyle); break;
      case TLinkKind::lkURL: out.Add(run, urlStyle); break;
      case TLinkKind::lkICQ: out.Add(run, icqStyle); break;
      case TLinkKind::lkPrefix: out.Add(run, prefixStyle); break;
    }
  });
}

void AppendLinked(std::string_view text, TVellum& view, bool newParagraph, int normalStyle, int urlStyle,
                  int icqStyle, int prefixStyle, std::string_view prefix) {
  AppendLinked(text, view.Items(), newParagraph, normalStyle, urlStyle, icqStyle, prefixStyle, prefix);
}

void AppendLinkedPieces(std::string_view text, TVLItems& view, bool newParagraph, std::string_view prefix,
                        int normalStyle, int urlStyle, int icqStyle, int prefixStyle, int maxBreaks) {
  // The callback captures the by-value parameter newParagraph by reference, so setting it lasts
  // for the later pieces of this call and does not reach the caller.
  SplitLinkedPieces(text, maxBreaks, [&](std::string_view piece) {
    AppendLinked(piece, view, newParagraph, normalStyle, urlStyle, icqStyle, prefixStyle, prefix);
    newParagraph = true;  // every piece after the first is a paragraph of its own
  });
}

void AppendLinkedPieces(std::string_view text, TVellum& view, bool newParagraph, std::string_view prefix,
                        int normalStyle, int urlStyle, int icqStyle, int prefixStyle, int maxBreaks) {
  AppendLinkedPieces(text, view.Items(), newParagraph, prefix, normalStyle, urlStyle, icqStyle, prefixStyle,
                     maxBreaks);
}

std::string ICQContactFileName(std::string_view folder, std::string_view number) {
  // The number is checked before any of it enters the path, and the folder before name.back(),
  // which is undefined on an empty string. Folder C:\Chat and number 12345 give C:\Chat\12345.uin.
  if (!IsICQNumber(number)) throw EVellumError("An ICQ contact file is named only after a number of 1 to 12 digits");
  if (folder.empty()) throw EVellumError("No folder given for the ICQ contact file");
  std::string name(folder);
  if (name.back() != '\\' && name.back() != '/') name += '\\';
  name.append(number);
  name += ".uin";
  return name;
}


TLinkOpener::TLinkOpener() : ShellOpenHook(&TLinkOpener::ShellOpen) {}

void TLinkOpener::SetQuestion(TLinkQuestion question) { FQuestion = std::move(question); }

// The two texts fall back to the built-in ones independently, so an owner may set just one.
std::string TLinkOpener::QuestionText(const std::string& target) const {
  const std::string warning = FQuestion.Warning.empty() ? std::string(kAskText) : FQuestion.Warning;
  const std::string prompt = FQuestion.Prompt.empty() ? std::string(kAskQuestion) : FQuestion.Prompt;
  return warning + "\r\n\r\n" + target + "\r\n\r\n" + prompt;
}

void TLinkOpener::ShellOpen(const std::string& target) {
  HWND owner = nullptr;
  // Without a main window that already has a handle the owner stays null, which ShellExecuteW
  // accepts.
  if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
    owner = Application->MainForm()->Handle();
  // The result is ignored on purpose: a link that cannot be opened is left alone.
  ShellExecuteW(owner, L"open", Cp1251ToWide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The question shows the same ShellTarget that the hook receives, so the user agrees to the very
// string that is passed on. True means the hook was called, not that anything opened.
bool TLinkOpener::OpenURL(const std::string& target) const {
  if (!ShellOpenHook) throw EVellumError("No shell function to open links with");
  const TLinkTarget checked = CheckLinkTarget(target);
  switch (checked.Safety) {
    case TLinkSafety::lsRefused:
      return false;
    case TLinkSafety::lsAsk:
      if (!UserAgrees(QuestionText(checked.ShellTarget))) return false;
      break;
    case TLinkSafety::lsOpen:
      break;
  }
  ShellOpenHook(checked.ShellTarget);
  return true;
}

bool TLinkOpener::OpenICQUser(const std::string& number) const {
  if (!ShellOpenHook) throw EVellumError("No shell function to open links with");
  // Testing the number here makes a bad one return false; otherwise ICQContactFileName would
  // throw.
  if (!IsICQNumber(number)) return false;
  const std::string fileName = ICQContactFileName(FProgramDir.empty() ? ExecutableFolder() : FProgramDir, number);
  TIniFile ini(fileName);
  ini.WriteString("ICQ User", "UIN", number);
  ini.UpdateFile();  // the ICQ program reads the file from disk, not through the profile cache
  ShellOpenHook(fileName);
  return true;
}

bool OpenURL(const std::string& target) { return TLinkOpener().OpenURL(target); }

bool OpenICQUser(const std::string& number) { return TLinkOpener().OpenICQUser(number); }
