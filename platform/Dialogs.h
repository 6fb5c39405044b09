// Common dialogs of the system, with 1251 texts.
#pragma once

#include <string>

#include "platform/Controls.h"

// The system's "save as" dialog. Filter is "Description|*.ext|Description|*.ext", as forms write it.
class TSaveDialog : public TObject {
public:
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& v) { FFileName = v; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& v) { FFilter = v; }
  // Added to a name typed without an extension ("txt", without the dot).
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& v) { FDefaultExt = v; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& v) { FInitialDir = v; }
  // Asks before an existing file is replaced.
  bool OverwritePrompt() const { return FOverwritePrompt; }
  void SetOverwritePrompt(bool v) { FOverwritePrompt = v; }

  // Shows the dialog owned by the active window; true with FileName set when the user chose a file.
  bool Execute();

private:
  std::string FFileName, FFilter, FDefaultExt, FTitle, FInitialDir;
  bool FOverwritePrompt = true;
};

// "A|b|C|d" as the system wants a filter: parts separated and ended by NULs, the list by one more.
std::wstring NativeFilter(const std::string& filter);
