#include "platform/IniFiles.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>

namespace {

// Each test gets its own folder under the system's temp folder, removed afterwards.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t tmp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, static_cast<DWORD>(MAX_PATH));
        static unsigned counter = 0;
        for (int attempt = 0;; ++attempt) {
            dir_ = std::wstring(tmp, n) + L"quillo-ini-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter);
            if (CreateDirectoryW(dir_.c_str(), nullptr))
                break;
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
            ASSERT_LT(attempt, 100);
        }
        path_ = WideToCp1251(dir_) + "\\test.ini";
    }

    void TearDown() override
    {
        // The profile API may hold the files in its cache; flush before deleting them.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = fd.cFileName;
                if (name != L"." && name != L"..") {
                    EXPECT_TRUE(DeleteFileW((dir_ + L"\\" + name).c_str()));
                }
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        EXPECT_TRUE(RemoveDirectoryW(dir_.c_str()));
    }

    // Bytes on disk, as another program would see them.
    std::string FileBytes(const std::string& path) const
    {
        HANDLE h = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string data;
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
            data.append(buf, got);
        CloseHandle(h);
        return data;
    }

    // A file as another 1251 program left it.
    void WriteFileBytes(const std::string& path, const std::string& data) const
    {
        HANDLE h = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr));
        ASSERT_EQ(put, data.size());
        CloseHandle(h);
    }

    std::wstring dir_;
    std::string path_;
};

TEST_F(IniFileTest, StringsRoundTripAndDefaultsComeBackUnchanged)
{
    TIniFile ini(path_);
    EXPECT_EQ(ini.FileName(), path_);
    // Nothing written yet: the file does not exist.
    EXPECT_EQ(ini.ReadString("Main", "Nick", "\xc3\xee\xf1\xf2\xfc  "), "\xc3\xee\xf1\xf2\xfc  ");

    ini.WriteString("Main", "Nick", "\xc2\xe0\xf1\xff");  // Вася
    ini.WriteString("Main", "Formula", "a=b; c");
    ini.WriteString("Main", "Empty", "");
    ini.WriteString("Other", "Nick", "second");
    EXPECT_EQ(ini.ReadString("Main", "Nick", "x"), "\xc2\xe0\xf1\xff");
    EXPECT_EQ(ini.ReadString("Main", "Formula", "x"), "a=b; c");
    EXPECT_EQ(ini.ReadString("Main", "Empty", "x"), "");
    EXPECT_EQ(ini.ReadString("Other", "Nick", "x"), "second");

    ini.WriteString("Main", "Nick", "changed");
    EXPECT_EQ(ini.ReadString("Main", "Nick", "x"), "changed");

    // The default is returned as given: trailing blanks, quotes and Cyrillic included.
    EXPECT_EQ(ini.ReadString("Main", "Missing", " \"def\" "), " \"def\" ");
    EXPECT_EQ(ini.ReadString("Nowhere", "Nick", "\xc4\xe5\xf4"), "\xc4\xe5\xf4");
    EXPECT_EQ(ini.ReadString("Main", "Missing", ""), "");

    // A second object on the same file sees what the first wrote.
    EXPECT_EQ(TIniFile(path_).ReadString("main", "nick", ""), "changed");
}

TEST_F(IniFileTest, TextOnDiskIsPlain1251)
{
    TIniFile ini(path_);
    ini.WriteString("\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8", "\xcd\xe8\xea", "\xc2\xe0\xf1\xff");
    ini.UpdateFile();
    const std::string disk = FileBytes(path_);
    EXPECT_NE(disk.find("[\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8]"), std::string::npos) << disk;
    EXPECT_NE(disk.find("\xcd\xe8\xea=\xc2\xe0\xf1\xff"), std::string::npos) << disk;
}

TEST_F(IniFileTest, ReadsAFileWrittenByAnother1251Program)
{
    WriteFileBytes(path_,
                   "; settings\r\n"
                   "[\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8]\r\n"  // [Настройки]
                   "\xcd\xe8\xea=\xc2\xe0\xf1\xff\r\n"            // Ник=Вася
                   "  Spaced  =   padded value   \r\n"
                   "Quoted=\"  inside  \"\r\n"
                   "Size=$1F\r\n"
                   "\r\n"
                   "[Empty]\r\n"
                   "[Last]\n"
                   "; note=not a key\n"
                   "Unix=lf only");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8", "\xcd\xe8\xea", ""), "\xc2\xe0\xf1\xff");
    EXPECT_EQ(ini.ReadString("\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8", "Spaced", ""), "padded value");
    EXPECT_EQ(ini.ReadString("\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8", "Quoted", ""), "  inside  ");
    EXPECT_EQ(ini.ReadInteger("\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8", "Size", 0), 31);
    EXPECT_EQ(ini.ReadString("Last", "Unix", ""), "lf only");
    EXPECT_EQ(ini.ReadSection("Last"), std::vector<std::string>{"Unix"});
    EXPECT_EQ(ini.ReadSectionValues("Last"), std::vector<std::string>{"Unix=lf only"});
    EXPECT_TRUE(ini.SectionExists("Empty"));
    EXPECT_TRUE(ini.ReadSection("Empty").empty());
    EXPECT_EQ(ini.ReadSections(),
              (std::vector<std::string>{"\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8", "Empty", "Last"}));
}

TEST_F(IniFileTest, Integers)
{
    TIniFile ini(path_);
    ini.WriteInteger("N", "Min", INT32_MIN);
    ini.WriteInteger("N", "Max", INT32_MAX);
    ini.WriteInteger("N", "Zero", 0);
    ini.WriteString("N", "Hex", "0x1F");
    ini.WriteString("N", "Dollar", "$FF");
    ini.WriteString("N", "Text", "twelve");
    ini.WriteString("N", "Over", "2147483648");
    ini.WriteString("N", "Padded", "  12  ");
    EXPECT_EQ(ini.ReadInteger("N", "Min", 1), INT32_MIN);
    EXPECT_EQ(ini.ReadInteger("N", "Max", 1), INT32_MAX);
    EXPECT_EQ(ini.ReadInteger("N", "Zero", 1), 0);
    EXPECT_EQ(ini.ReadInteger("N", "Hex", 1), 31);
    EXPECT_EQ(ini.ReadInteger("N", "Dollar", 1), 255);
    EXPECT_EQ(ini.ReadInteger("N", "Text", -5), -5);
    EXPECT_EQ(ini.ReadInteger("N", "Over", -5), -5);
    EXPECT_EQ(ini.ReadInteger("N", "Padded", -5), -5);  // stored quoted, blanks kept: not a number
    EXPECT_EQ(ini.ReadInteger("N", "Missing", 77), 77);
    EXPECT_EQ(ini.ReadString("N", "Min", ""), "-2147483648");
}

TEST_F(IniFileTest, Booleans)
{
    TIniFile ini(path_);
    ini.WriteBool("B", "On", true);
    ini.WriteBool("B", "Off", false);
    ini.WriteString("B", "Five", "5");
    ini.WriteString("B", "Word", "yes");
    EXPECT_EQ(ini.ReadString("B", "On", ""), "1");
    EXPECT_EQ(ini.ReadString("B", "Off", ""), "0");
    for (bool def : {false, true}) {
        SCOPED_TRACE(def);
        EXPECT_TRUE(ini.ReadBool("B", "On", def));
        EXPECT_FALSE(ini.ReadBool("B", "Off", def));
        EXPECT_TRUE(ini.ReadBool("B", "Five", def));
        EXPECT_EQ(ini.ReadBool("B", "Word", def), def);
        EXPECT_EQ(ini.ReadBool("B", "Missing", def), def);
    }
}

TEST_F(IniFileTest, NamesIgnoreCase)
{
    TIniFile ini(path_);
    ini.WriteString("Options", "FontSize", "10");
    EXPECT_EQ(ini.ReadString("OPTIONS", "fontsize", ""), "10");
    ini.WriteString("options", "FONTSIZE", "12");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Options"});
    EXPECT_EQ(ini.ReadSection("oPtIoNs"), std::vector<std::string>{"FontSize"});
    EXPECT_EQ(ini.ReadString("Options", "FontSize", ""), "12");
    EXPECT_TRUE(ini.SectionExists("OPTIONS"));
    EXPECT_TRUE(ini.ValueExists("options", "fontSIZE"));
    ini.DeleteKey("OPTIONS", "fontsize");
    EXPECT_FALSE(ini.ValueExists("Options", "FontSize"));
}

TEST_F(IniFileTest, SectionsAndValues)
{
    TIniFile ini(path_);
    ini.WriteString("First", "b", "2");
    ini.WriteString("First", "a", " one ");
    ini.WriteString("First", "\xea\xeb\xfe\xf7", "\xe7\xed\xe0\xf7\xe5\xed\xe8\xe5");  // ключ=значение
    ini.WriteString("Second", "x", "");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(ini.ReadSection("First"), (std::vector<std::string>{"b", "a", "\xea\xeb\xfe\xf7"}));
    EXPECT_EQ(ini.ReadSectionValues("First"),
              (std::vector<std::string>{"b=2", "a= one ", "\xea\xeb\xfe\xf7=\xe7\xed\xe0\xf7\xe5\xed\xe8\xe5"}));
    EXPECT_EQ(ini.ReadSectionValues("Second"), std::vector<std::string>{"x="});
    EXPECT_TRUE(ini.ReadSection("Third").empty());
    EXPECT_TRUE(ini.ReadSectionValues("Third").empty());

    EXPECT_TRUE(ini.SectionExists("Second"));
    EXPECT_FALSE(ini.SectionExists("Third"));
    EXPECT_FALSE(ini.SectionExists("Secon"));
    EXPECT_TRUE(ini.ValueExists("Second", "x"));  // empty value, but present
    EXPECT_FALSE(ini.ValueExists("Second", "y"));
    EXPECT_FALSE(ini.ValueExists("Third", "x"));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    TIniFile ini(path_);
    // Nothing to remove yet, not even a file: no error.
    EXPECT_NO_THROW(ini.EraseSection("A"));
    EXPECT_NO_THROW(ini.DeleteKey("A", "k"));

    ini.WriteString("A", "k1", "1");
    ini.WriteString("A", "k2", "2");
    ini.WriteString("B", "k1", "3");
    ini.DeleteKey("A", "k1");
    EXPECT_EQ(ini.ReadSection("A"), std::vector<std::string>{"k2"});
    EXPECT_EQ(ini.ReadString("B", "k1", ""), "3");
    EXPECT_NO_THROW(ini.DeleteKey("A", "k1"));

    ini.EraseSection("a");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(ini.ReadString("A", "k2", "gone"), "gone");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"B"});
    EXPECT_NO_THROW(ini.EraseSection("A"));
}

// Around the sizes where a fixed or first buffer would cut the text short.
TEST_F(IniFileTest, LongValuesAreNotTruncated)
{
    TIniFile ini(path_);
    for (size_t len : {2046u, 2047u, 2048u, 2049u, 4095u, 4096u, 5000u, 70000u}) {
        SCOPED_TRACE(len);
        std::string value(len, 'x');
        for (size_t i = 0; i < len; ++i)
            value[i] = static_cast<char>(i % 7 == 0 ? '\xc0' + i % 32 : 'a' + i % 26);
        const std::string key = "K" + std::to_string(len);
        ini.WriteString("Long", key, value);
        const std::string back = ini.ReadString("Long", key, "");
        EXPECT_EQ(back.size(), len);
        EXPECT_TRUE(back == value);
    }
}

TEST_F(IniFileTest, LongListsAreNotTruncated)
{
    TIniFile ini(path_);
    // Names of 20 bytes: 300 of them overflow a first buffer of a few thousand characters.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Name%016d", i);
        names.push_back(name);
    }
    for (const std::string& n : names)
        ini.WriteString("Keys", n, "v");
    for (size_t i = 0; i < 150; ++i)
        ini.WriteString(names[i], "k", "v");
    EXPECT_EQ(ini.ReadSection("Keys"), names);
    const std::vector<std::string> sections = ini.ReadSections();
    ASSERT_EQ(sections.size(), 151u);
    EXPECT_EQ(sections.front(), "Keys");
    EXPECT_EQ(sections.back(), names[149]);
    EXPECT_EQ(ini.ReadSectionValues("Keys").size(), 300u);
}

// Values the profile API would otherwise trim or unquote come back exactly.
TEST_F(IniFileTest, ValuesKeepBlanksAndQuotes)
{
    TIniFile ini(path_);
    const std::string values[] = {
        " lead", "trail ", "  both  ", " ", "\t", "\ttab\t", "\"quoted\"", "'single'", "\"", "'",
        "\"\"", "\"mixed'", "'mixed\"", "\"open", "close\"", "a \"b\" c", "\xa0nbsp\xa0", "\x1a", "\x01x\x1f",
    };
    int i = 0;
    for (const std::string& v : values) {
        const std::string key = "V" + std::to_string(i++);
        ini.WriteString("Q", key, v);
        EXPECT_EQ(ini.ReadString("Q", key, "<default>"), v) << "key " << key;
    }
    // Plain values are stored as they are, for other programs reading the file by eye.
    ini.WriteString("Q", "Plain", "plain text");
    ini.UpdateFile();
    EXPECT_NE(FileBytes(path_).find("Plain=plain text\r\n"), std::string::npos);
}

TEST_F(IniFileTest, EveryByteRoundTripsThroughTheFile)
{
    TIniFile ini(path_);
    std::string all;
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char c = static_cast<char>(b);
        all += c;
        const std::string key = "B" + std::to_string(b);
        // Inside a value, and alone, which puts it at both ends at once.
        ini.WriteString("Bytes", key + "m", std::string("<") + c + ">");
        ini.WriteString("Bytes", key, std::string(1, c));
    }
    ini.WriteString("Bytes", "All", all);
    ini.UpdateFile();

    TIniFile fresh(path_);
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char c = static_cast<char>(b);
        const std::string key = "B" + std::to_string(b);
        EXPECT_EQ(fresh.ReadString("Bytes", key + "m", ""), std::string("<") + c + ">")
            << "byte 0x" << std::hex << b << " inside a value";
        EXPECT_EQ(fresh.ReadString("Bytes", key, ""), std::string(1, c)) << "byte 0x" << std::hex << b << " alone";
    }
    EXPECT_EQ(fresh.ReadString("Bytes", "All", ""), all);
    // And the file holds the bytes themselves, not a translation.
    EXPECT_NE(FileBytes(path_).find(all.substr(1)), std::string::npos);
}

TEST_F(IniFileTest, WhatTheFormatCannotHoldIsRefused)
{
    TIniFile ini(path_);
    const struct { std::string section, ident, value; } bad[] = {
        {"S", "K", "line\r\nbreak"},
        {"S", "K", "lf\nonly"},
        {"S", "K", std::string("nul\0inside", 10)},
        {"S", "K=V", "x"},
        {"S]", "K", "x"},
        {"S\n[T", "K", "x"},
        {"", "K", "x"},
        {"S", "", "x"},
        {"S", "  ", "x"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.section + "/" + b.ident);
        EXPECT_THROW(ini.WriteString(b.section, b.ident, b.value), EIniFileException);
    }
    EXPECT_TRUE(ini.ReadSections().empty());
    // Reads of names that cannot exist are simply missing.
    EXPECT_EQ(ini.ReadString("S", std::string("K\0X", 3), "def"), "def");
    EXPECT_EQ(ini.ReadString("S\r\n", "K", "def"), "def");
    EXPECT_FALSE(ini.ValueExists("", "K"));
}

TEST_F(IniFileTest, UnwritableFileThrows)
{
    TIniFile ini(WideToCp1251(dir_) + "\\no such folder\\x.ini");
    try {
        ini.WriteString("S", "K", "V");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_NE(std::string(e.what()).find("no such folder"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
    EXPECT_THROW(TIniFile(""), EIniFileException);
}

TEST_F(IniFileTest, CyrillicFileNameIsTheRealName)
{
    const std::string name = WideToCp1251(dir_) + "\\\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8.ini";  // Настройки.ini
    TIniFile ini(name);
    ini.WriteString("S", "K", "V");
    ini.UpdateFile();
    const std::wstring wide = dir_ + L"\\\u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438.ini";
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "V");
}

} // namespace
