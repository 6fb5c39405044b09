// Chat text into the log with its links: web and e-mail addresses and ICQ numbers become items in jump
// styles, the user's own name a highlighted item; and opening such a link when it is clicked.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "logview/LinkScan.h"

class TVLItems;
class TVellum;

// Appends one piece of text, cut at single spaces: URL and e-mail words in urlStyle, ICQ words in
// icqStyle, the prefix (when given and found where a word starts) in prefixStyle, everything else in
// normalStyle. The first item starts a new paragraph when newParagraph is set, the rest continue it; an
// empty text appends one empty item.
void AppendLinked(std::string_view text, TVLItems& view, bool newParagraph, int normalStyle, int urlStyle,
                  int icqStyle, int prefixStyle, std::string_view prefix);
void AppendLinked(std::string_view text, TVellum& view, bool newParagraph, int normalStyle, int urlStyle,
                  int icqStyle, int prefixStyle, std::string_view prefix);

// Splits the text at single "|" into at most maxBreaks + 1 pieces, each after the first a new paragraph,
// and appends each with AppendLinked. While breaks are left a doubled "||" stands for one literal bar;
// once they are used up the rest goes in as it stands.
void AppendLinkedPieces(std::string_view text, TVLItems& view, bool newParagraph, std::string_view prefix,
                        int normalStyle, int urlStyle, int icqStyle, int prefixStyle, int maxBreaks);
void AppendLinkedPieces(std::string_view text, TVellum& view, bool newParagraph, std::string_view prefix,
                        int normalStyle, int urlStyle, int icqStyle, int prefixStyle, int maxBreaks);

// folder + number + ".uin" (a backslash added after the folder when it has none). Throws EVellumError for
// a number that IsICQNumber refuses, so no other name can ever be built.
std::string ICQContactFileName(std::string_view folder, std::string_view number);


// The question asked before a link that is no web page is opened: the warning above the target and the
// question below it. An empty text stands for the built-in one.
struct TLinkQuestion {
  std::string Warning;
  std::string Prompt;
};

// Opens link targets through the shell's "open" action. Every shell call of this unit goes through
// ShellOpenHook, so a test can see exactly what would be started.
class TLinkOpener {
public:
  using TShellOpen = std::function<void(const std::string& target)>;

  // The shell hook is ShellOpen below; contact files go to the executable's folder.
  TLinkOpener();

  TShellOpen ShellOpenHook;

  // Where OpenICQUser writes its contact files; empty means the executable's folder.
  const std::string& ProgramDir() const { return FProgramDir; }
  void SetProgramDir(std::string dir) { FProgramDir = std::move(dir); }

  // The texts of the question OpenURL asks; by default built-in ones.
  const TLinkQuestion& Question() const { return FQuestion; }
  void SetQuestion(TLinkQuestion question);

  // Hands the target to the shell as CheckLinkTarget allows, asking the user first where it says so
  // (through Application->MessageBox). True when the shell got it; the shell's own result is ignored.
  bool OpenURL(const std::string& target) const;
  // Writes the contact file (INI section "ICQ User", key "UIN") and opens it. False, with nothing
  // written, for a number IsICQNumber refuses. A file that cannot be written raises EIniFileException.
  bool OpenICQUser(const std::string& number) const;

  // ShellExecuteW "open", shown normally, owned by the application's main window; result ignored.
  static void ShellOpen(const std::string& target);

private:
  std::string QuestionText(const std::string& target) const;

  std::string FProgramDir;
  TLinkQuestion FQuestion;
};

// A default TLinkOpener's OpenURL and OpenICQUser.
bool OpenURL(const std::string& target);
bool OpenICQUser(const std::string& number);
