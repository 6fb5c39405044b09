#include "platform/Dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "platform/Text.h"

std::wstring NativeFilter(const std::string& filter) {
  std::wstring result = Cp1251ToWide(filter);
  for (wchar_t& ch : result)
    if (ch == L'|') ch = L'\0';
  result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

bool TSaveDialog::Execute() {
  // Long enough for any path the shell hands back, with the initial name copied in.
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring initial = Cp1251ToWide(FFileName);
  initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
  const std::wstring filter = NativeFilter(FFilter), ext = Cp1251ToWide(FDefaultExt), title = Cp1251ToWide(FTitle),
                     dir = Cp1251ToWide(FInitialDir);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = FFilter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (FOverwritePrompt ? OFN_OVERWRITEPROMPT : 0);
  if (!GetSaveFileNameW(&ofn)) return false;
  FFileName = WideToCp1251(name.data());
  return true;
}
