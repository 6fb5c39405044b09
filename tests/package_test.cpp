// The shipped package: the portable zip's program folder, the programs' version information and manifest,
// and the installer run silently in a fresh prefix of its own: the installed chat starts from Program
// Files, and the uninstaller removes what it put there and keeps the user's files.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct ModuleFreer {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

std::wstring Env(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  return v ? v : L"";
}

std::string Narrow(const std::wstring& w) {
  return std::string(w.begin(), w.end());  // the paths and texts here are ASCII
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> FilesIn(const std::wstring& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(Narrow(fd.cFileName));
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return names;
}

std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// The program folder as the portable zip holds it, unpacked by the test's fixture.
std::wstring UnzippedFolder() { return Env(L"QUILLO_PACKAGE_UNZIPPED"); }
std::wstring InstallFolder() { return KnownFolder(CSIDL_PROGRAM_FILES) + L"\\QuilloChat"; }
std::wstring ShortcutFolder() { return KnownFolder(CSIDL_COMMON_PROGRAMS) + L"\\QuilloChat"; }
const wchar_t* const kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuilloChat";

const std::string kVersion = QUILLO_EXPECT_VERSION;
const std::string kFullVersion = kVersion + ".0." + std::to_string(QUILLO_EXPECT_BUILD);

// Runs a program with its arguments and waits until it has ended; returns its exit code.
DWORD RunAndWait(const std::wstring& exe, const std::wstring& args, DWORD* pid = nullptr) {
  std::wstring line = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << Narrow(exe) << ": error " << GetLastError();
    return ~0u;
  }
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  if (pid) *pid = pi.dwProcessId;
  return code;
}

// The uninstaller copies itself out of the folder it removes and goes on from there: waits for the
// children the given process left behind.
void WaitForChildrenOf(DWORD parent) {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  ASSERT_NE(snapshot.get(), INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot.get(), &entry); ok; ok = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID != parent) continue;
    UniqueHandle child(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (child) WaitForSingleObject(child.get(), INFINITE);
  }
}

struct VisibleWindowOf {
  DWORD pid;
  HWND found = nullptr;
  static BOOL CALLBACK Check(HWND wnd, LPARAM param) {
    auto* self = reinterpret_cast<VisibleWindowOf*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    if (owner == self->pid && IsWindowVisible(wnd)) {
      self->found = wnd;
      return FALSE;
    }
    return TRUE;
  }
};

std::string VersionString(const std::vector<char>& info, const char* name) {
  wchar_t* value = nullptr;
  UINT len = 0;
  std::wstring key = L"\\StringFileInfo\\040904B0\\" + Widen(name);
  if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) || !value) return "";
  return Narrow(std::wstring(value));
}

bool RunsInstaller() { return sizeof(void*) == 4; }

// What a fresh program folder holds: the programs, their skins, window masks and languages, the server
// list the notes explain, and the notes.
const std::set<std::string> kShippedFiles = {
    "QuilloChat.exe", "QuilloSkin.exe", "Default.skn", "DefaultBmp.skn", "Ocean.skn", "Mask.msk", "Mask2.msk",
    "english.lan",    "russian.lan",    "Servers.ini", "ReadMe.txt"};

TEST(Package, ZipHoldsTheProgramFolderAndItsNotes) {
  ASSERT_FALSE(UnzippedFolder().empty()) << "QUILLO_PACKAGE_UNZIPPED is not set";
  EXPECT_EQ(FilesIn(UnzippedFolder()), kShippedFiles);
  // The notes say which lists ship and how to point the program at a server, in both languages, with
  // the reference server's default address as the example the shipped list holds.
  const std::string notes = ReadAll(UnzippedFolder() + L"\\ReadMe.txt");
  EXPECT_NE(notes.find("QuilloChat " + kVersion), std::string::npos);
  EXPECT_NE(notes.find("How to point the program at a server"), std::string::npos);
  EXPECT_NE(notes.find("\xD0\x9A\xD0\xB0\xD0\xBA \xD1\x83\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD1\x82\xD1\x8C"),
            std::string::npos);  // "Как указать" in UTF-8
  const std::string servers = ReadAll(UnzippedFolder() + L"\\Servers.ini");
  EXPECT_NE(servers.find("Addr=127.0.0.1\r\nPort=7000\r\n"), std::string::npos) << servers;
}

TEST(Package, FileNamesCarryTheVersion) {
  const std::wstring dir = Env(L"QUILLO_PACKAGE_DIR");
  EXPECT_TRUE(Exists(dir + L"\\QuilloChat-" + Widen(kVersion) + L"-setup.exe"));
  EXPECT_TRUE(Exists(dir + L"\\QuilloChat-" + Widen(kVersion) + L".zip"));
}

TEST(Package, BothProgramsCarryVersionInformation) {
  const struct {
    const char* file;
    const char* description;
  } programs[] = {{"QuilloChat.exe", "QuilloChat chat client"}, {"QuilloSkin.exe", "QuilloSkin skin editor for QuilloChat"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.file);
    const std::wstring path = UnzippedFolder() + L"\\" + Widen(p.file);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, kFullVersion);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(VersionString(info, "ProductName"), "QuilloChat");
    EXPECT_EQ(VersionString(info, "FileDescription"), p.description);
    EXPECT_EQ(VersionString(info, "FileVersion"), kFullVersion);
    EXPECT_EQ(VersionString(info, "OriginalFilename"), p.file);
    EXPECT_EQ(VersionString(info, "LegalCopyright").rfind("Copyright (C) ", 0), 0u);
  }
}

// Without a requested execution level the system virtualises the programs' writes to their own folder
// and the Windows folder for a standard user; the rest of the manifest stays.
TEST(Package, ManifestsRequestNoExecutionLevel) {
  for (const char* file : {"QuilloChat.exe", "QuilloSkin.exe"}) {
    SCOPED_TRACE(file);
    UniqueModule module(LoadLibraryExW((UnzippedFolder() + L"\\" + Widen(file)).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    HRSRC res = FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(res) << "no manifest";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module.get(), res)));
    const std::string manifest(bytes, SizeofResource(module.get(), res));
    EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
    EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    size_t systems = 0;
    for (size_t at = manifest.find("<supportedOS "); at != std::string::npos; at = manifest.find("<supportedOS ", at + 1))
      ++systems;
    EXPECT_EQ(systems, 5u);
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">false</dpiAware>"),
              std::string::npos);
  }
}

// The installer, then the installed program, then the uninstaller, in this order, in the fresh prefix
// the fixture made for them.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunsInstaller())
      GTEST_SKIP() << "this machine runs no 32-bit programs, so the 32-bit installer is not run here; the "
                      "package's contents are checked by the other cases";
    ASSERT_EQ(Env(L"QUILLO_PACKAGE_FRESH_PREFIX"), L"1") << "the installer runs only in the package tests' own prefix";
  }
};

TEST_F(Installed, SilentSetupInstallsProgramsShortcutsAndTheUninstallEntry) {
  const std::wstring setup = Env(L"QUILLO_PACKAGE_DIR") + L"\\QuilloChat-" + Widen(kVersion) + L"-setup.exe";
  ASSERT_TRUE(Exists(setup)) << Narrow(setup);
  EXPECT_EQ(RunAndWait(setup, L"/S"), 0u);

  std::set<std::string> expected = kShippedFiles;
  expected.insert("Uninstall.exe");
  EXPECT_EQ(FilesIn(InstallFolder()), expected);
  for (const std::string& f : kShippedFiles)
    EXPECT_TRUE(ReadAll(InstallFolder() + L"\\" + Widen(f)) == ReadAll(UnzippedFolder() + L"\\" + Widen(f)))
        << f << " differs between the installation and the zip";
  EXPECT_EQ(FilesIn(ShortcutFolder()), (std::set<std::string>{"QuilloChat.lnk", "QuilloSkin.lnk"}));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  auto text = [key](const wchar_t* name) {
    wchar_t buf[512] = {};
    DWORD size = sizeof buf - sizeof(wchar_t);
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    return Narrow(buf);
  };
  EXPECT_EQ(text(L"DisplayName"), "QuilloChat " + kVersion);
  EXPECT_EQ(text(L"DisplayVersion"), kFullVersion);
  EXPECT_EQ(text(L"Publisher"), "QuilloChat developers");
  EXPECT_EQ(text(L"UninstallString"), "\"" + Narrow(InstallFolder()) + "\\Uninstall.exe\"");
  DWORD kb = 0, size = sizeof kb;
  EXPECT_EQ(RegQueryValueExW(key, L"EstimatedSize", nullptr, nullptr, reinterpret_cast<BYTE*>(&kb), &size), ERROR_SUCCESS);
  EXPECT_GT(kb, 1000u);  // both programs take more than a megabyte
  RegCloseKey(key);
}

TEST_F(Installed, ChatStartsFromProgramFilesAndShowsItsFirstWindow) {
  const std::wstring exe = InstallFolder() + L"\\QuilloChat.exe";
  ASSERT_TRUE(Exists(exe)) << "not installed";
  // Started from elsewhere, as a shortcut with another working folder would: the program finds its
  // files in its own folder. The first start asks for the language.
  std::wstring line = L"\"" + exe + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, L"C:\\", &si, &pi));
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  VisibleWindowOf window{pi.dwProcessId};
  // Waits for the window, not for a time: the bound only keeps a broken start from hanging the run.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!window.found && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < giveUp) {
    EnumWindows(VisibleWindowOf::Check, reinterpret_cast<LPARAM>(&window));
    if (!window.found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE)) << "the program ended";
  ASSERT_TRUE(window.found) << "no window of the installed program";
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, INFINITE);
}

TEST_F(Installed, SilentUninstallRemovesProgramsAndShortcutsAndKeepsTheUsersFiles) {
  const std::wstring uninstaller = InstallFolder() + L"\\Uninstall.exe";
  ASSERT_TRUE(Exists(uninstaller)) << "not installed";
  // Settings the program wrote after the installation.
  const std::string settings = "[chat]\r\ndefname=Test\r\nlangfile=english.lan\r\n";
  const std::wstring settingsFile = InstallFolder() + L"\\quillochat.ini";
  std::ofstream(settingsFile.c_str(), std::ios::binary) << settings;

  DWORD pid = 0;
  EXPECT_EQ(RunAndWait(uninstaller, L"/S", &pid), 0u);
  WaitForChildrenOf(pid);

  EXPECT_EQ(FilesIn(InstallFolder()), (std::set<std::string>{"quillochat.ini", "Servers.ini"}));
  EXPECT_EQ(ReadAll(InstallFolder() + L"\\quillochat.ini"), settings);
  EXPECT_FALSE(Exists(ShortcutFolder()));
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key), ERROR_SUCCESS);
}

}  // namespace
