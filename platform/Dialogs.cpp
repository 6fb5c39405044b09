#include "platform/Dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Printers.h"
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

// ---------------------------------------------------------------------------------------------------------
// Printer set-up

namespace {

// Pins a global block for reading or writing while in scope.
class TGlobalLock {
public:
  explicit TGlobalLock(HGLOBAL h) : FHandle(h), FData(h ? GlobalLock(h) : nullptr) {}
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  ~TGlobalLock() {
    if (FData) GlobalUnlock(FHandle);
  }
  void* Data() const { return FData; }

private:
  HGLOBAL FHandle;
  void* FData;
};

}  // namespace

void TGlobalMemory::Reset(HGLOBAL h) {
  if (FHandle) GlobalFree(FHandle);
  FHandle = h;
}

TGlobalMemory TGlobalMemory::FromBytes(const void* data, size_t size) {
  TGlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, size));
  TGlobalLock lock(block.Get());
  if (!lock.Data()) throw std::bad_alloc();
  std::memcpy(lock.Data(), data, size);
  return block;
}

std::vector<uint8_t> TGlobalMemory::Bytes() const {
  TGlobalLock lock(FHandle);
  if (!lock.Data()) return {};
  const auto* bytes = static_cast<const uint8_t*>(lock.Data());
  return std::vector<uint8_t>(bytes, bytes + GlobalSize(FHandle));
}

bool TPrinterSetupDialog::Execute() {
  if (ExecuteHook) return ExecuteHook(*this);
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = GetActiveWindow();
  pd.Flags = PD_PRINTSETUP;
  // The dialog may free the blocks it is given and hand back new ones, whatever the answer.
  pd.hDevMode = FDevMode.Release();
  pd.hDevNames = FDevNames.Release();
  const bool confirmed = PrintDlgW(&pd) != FALSE;
  FDevMode.Reset(pd.hDevMode);
  FDevNames.Reset(pd.hDevNames);
  return confirmed;
}

std::string TPrinterSetupDialog::PrinterName() const {
  TGlobalLock lock(FDevNames.Get());
  if (!lock.Data()) return std::string();
  const size_t size = GlobalSize(FDevNames.Get()) / sizeof(wchar_t);
  const auto* names = static_cast<const DEVNAMES*>(lock.Data());
  const auto* chars = static_cast<const wchar_t*>(lock.Data());
  if (size * sizeof(wchar_t) < sizeof(DEVNAMES) || names->wDeviceOffset >= size) return std::string();
  const wchar_t* device = chars + names->wDeviceOffset;
  return WideToCp1251(std::wstring(device, wcsnlen(device, size - names->wDeviceOffset)));
}

void TPrinterSetupDialog::SelectPrinter(const std::string& name) {
  const std::vector<uint8_t> devMode = DefaultDevMode(name);
  // DEVNAMES: four offsets in characters, then the driver, device and port names, each ended by a NUL.
  const std::wstring device = Cp1251ToWide(name);
  static_assert(sizeof(DEVNAMES) % sizeof(wchar_t) == 0, "offsets count characters");
  const size_t head = sizeof(DEVNAMES) / sizeof(wchar_t);
  std::vector<wchar_t> names(head);
  auto add = [&](const std::wstring& text) {
    const size_t offset = names.size();
    names.insert(names.end(), text.begin(), text.end());
    names.push_back(L'\0');
    return static_cast<WORD>(offset);
  };
  DEVNAMES fields{};
  fields.wDriverOffset = add(L"winspool");
  fields.wDeviceOffset = add(device);
  fields.wOutputOffset = add(std::wstring());
  std::memcpy(names.data(), &fields, sizeof(fields));
  FDevMode = TGlobalMemory::FromBytes(devMode.data(), devMode.size());
  FDevNames = TGlobalMemory::FromBytes(names.data(), names.size() * sizeof(wchar_t));
}
