// The few Win32 names platform/Text.cpp uses, for the native fuzz build only. The fuzzed units take
// case folding and number reading from Text.cpp; its code-page conversions are Win32's and are never
// reached from them. Should one be reached after all, it stops the run loudly instead of converting
// differently from Windows.
#pragma once

#include <cstdio>
#include <cstdlib>

using UINT = unsigned int;
using DWORD = unsigned long;
using BOOL = int;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

[[noreturn]] inline void NativeBuildHasNoCodePages(const char* function) {
  std::fprintf(stderr, "%s: code-page conversions are Win32's; the native fuzz build has none\n", function);
  std::abort();
}

inline int MultiByteToWideChar(UINT, DWORD, const char*, int, wchar_t*, int) {
  NativeBuildHasNoCodePages("MultiByteToWideChar");
}

inline int WideCharToMultiByte(UINT, DWORD, const wchar_t*, int, char*, int, const char*, BOOL*) {
  NativeBuildHasNoCodePages("WideCharToMultiByte");
}

inline UINT GetACP() { NativeBuildHasNoCodePages("GetACP"); }

inline DWORD GetLastError() { return 0; }
