/*
 * Checks TIniFile on real files, each fixture test working in a temporary folder of its own.
 * Helpers of the fixture read and write the raw bytes past the class, so what it stores can be
 * judged apart from what it says it stored. The middle part runs the same inputs through TIniFile
 * and through TProfileApi, a wrapper over the Windows profile functions with the same method
 * names: Apply performs the changes on either, and Observe turns what either one reads into text
 * that is compared. The closing tests need a different folder helper and make the system's refusal
 * of a write happen on purpose.
 */
#include "platform/IniFiles.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Each test gets its own folder under the system's temp folder, removed afterwards.
class IniFileTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so a test may rely on dir_ existing
    // and being empty. The file at path_ is not created: a test starts with no INI file until it
    // writes one.
    void SetUp() override
    {
        wchar_t tmp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
        // On success GetTempPathW returns the length without the terminator, and with too small a
        // buffer it returns the size it needs. The two checks therefore bound n to 1..MAX_PATH
        // before it serves as the length of tmp.
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, static_cast<DWORD>(MAX_PATH));
        // The counter goes on rising from test to test within the process, while the process id
        // and tick count keep apart programs running side by side. A name left over from an
        // earlier run merely costs another turn: a failure other than "already exists" ends the
        // loop at once, and so does the 101st taken name.
        static unsigned counter = 0;
        for (int attempt = 0;; ++attempt) {
            dir_ = std::wstring(tmp, n) + L"quillo-ini-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter);
            if (CreateDirectoryW(dir_.c_str(), nullptr))
                break;
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
            ASSERT_LT(attempt, 100);
        }
        // TIniFile takes its path as 1251 text, while the Win32 calls of the fixture use the wide
        // dir_. Both name the same folder, and neither ends with a backslash of its own.
        path_ = WideToCp1251(dir_) + "\\test.ini";
    }

    void TearDown() override
    {
        // The reference runs through the profile API, which may hold files in its cache.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        // RemoveDirectoryW works only on an empty folder, so the files go first. The two EXPECTs
        // also notice a file that something still holds open without delete sharing.
        for (const std::string& name : FileNames()) {
            const std::wstring path = dir_ + L"\\" + Cp1251ToWide(name);
            // A read-only file cannot be deleted. ReadOnlyFileIsNotWritten sets that attribute and
            // would leave its folder behind if it stopped halfway, so the attribute is cleared
            // here first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_TRUE(DeleteFileW(path.c_str())) << name;
        }
        EXPECT_TRUE(RemoveDirectoryW(dir_.c_str()));
    }

    // What the test folder holds: temporary files left behind would show here.
    std::vector<std::string> FileNames() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &fd);
        // A folder that cannot be listed looks like an empty one to the caller.
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = fd.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(WideToCp1251(name));
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        // The order in which the system lists files depends on the file system; sorted names can
        // be compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string PathOf(const std::string& name) const { return WideToCp1251(dir_) + "\\" + name; }

    // Bytes on disk, as another program would see them.
    std::string FileBytes(const std::string& path) const
    {
        // The handle shares reading and writing, so it can be opened beside others that allow the
        // same. Failure to open gives "<missing>" whatever the reason: a file locked by another
        // handle looks the same as an absent one.
        HANDLE h = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string data;
        char buf[4096];
        DWORD got = 0;
        // A successful read of 0 bytes marks the end of the file. A read error ends the loop as
        // well, and the bytes that came before it are returned.
        while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
            data.append(buf, got);
        CloseHandle(h);
        return data;
    }

    // A file as another 1251 program left it.
    void WriteFileBytes(const std::string& path, const std::string& data) const
    {
        // CREATE_ALWAYS empties an existing file, so the data replaces the old text and is not
        // laid over its start. The share mode of 0 makes the call fail while another handle is
        // open for reading or writing; a TIniFile that held on to its file between calls would be
        // caught here.
        HANDLE h = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr));
        ASSERT_EQ(put, data.size());
        CloseHandle(h);
    }

    // The folder as UTF-16 for the Win32 calls, and the default INI file in it as the 1251 path
    // that TIniFile takes.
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
    // A key that is present with an empty value answers with the empty text. The default stands in
    // for an absent key, not for an empty one.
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
    // WritesChangeOnlyTheirLines compares raw bytes without calling UpdateFile, so a write has to
    // reach the disk by itself; the call here must at least leave the text as it is.
    ini.UpdateFile();
    const std::string disk = FileBytes(path_);
    EXPECT_NE(disk.find("[\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8]"), std::string::npos) << disk;
    EXPECT_NE(disk.find("\xcd\xe8\xea=\xc2\xe0\xf1\xff"), std::string::npos) << disk;
}

TEST_F(IniFileTest, ReadsAFileWrittenByAnother1251Program)
{
    // Each line brings in one rule of reading: blanks around names and values are dropped, a pair
    // of quotes is removed but the blanks inside it stay, a line starting with ';' is no key even
    // with a '=' in it, and a bare LF or the end of the file ends a line as CR LF does.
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
    // The '$' prefix marks a hexadecimal number: $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8", "Size", 0), 31);
    EXPECT_EQ(ini.ReadString("Last", "Unix", ""), "lf only");
    EXPECT_EQ(ini.ReadSection("Last"), std::vector<std::string>{"Unix"});
    EXPECT_EQ(ini.ReadSectionValues("Last"), std::vector<std::string>{"Unix=lf only"});
    // A header without keys still counts as a section, although its key list is as empty as that
    // of a section that does not exist.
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
    // One above INT32_MAX, which is 2147483647. Such a number is treated like text that is no
    // number at all: the read gives the default and does not wrap around to INT32_MIN.
    ini.WriteString("N", "Over", "2147483648");
    ini.WriteString("N", "Padded", "  12  ");
    // The default of 1 differs from the stored numbers below, so an answer that quietly fell back
    // to the default could not pass. The texts that are not valid numbers use -5 in the same way.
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
    // Run with both defaults to tell a parsed value from a fallback. "1", "0" and "5" give the
    // same answer both times, a number other than zero counting as true; "yes" is not a number and
    // follows the default, as the missing key does.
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
    // This changes the key that is already there and adds no second one. The lists below still
    // show "Options" and "FontSize", so the first spelling stays in the file while the value
    // becomes 12.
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
    // Names come back in the order of the file, "b" before "a", and not sorted.
    EXPECT_EQ(ini.ReadSection("First"), (std::vector<std::string>{"b", "a", "\xea\xeb\xfe\xf7"}));
    EXPECT_EQ(ini.ReadSectionValues("First"),
              (std::vector<std::string>{"b=2", "a= one ", "\xea\xeb\xfe\xf7=\xe7\xed\xe0\xf7\xe5\xed\xe8\xe5"}));
    EXPECT_EQ(ini.ReadSectionValues("Second"), std::vector<std::string>{"x="});
    EXPECT_TRUE(ini.ReadSection("Third").empty());
    EXPECT_TRUE(ini.ReadSectionValues("Third").empty());

    EXPECT_TRUE(ini.SectionExists("Second"));
    EXPECT_FALSE(ini.SectionExists("Third"));
    // A name that is merely the beginning of an existing one must not match.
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
    // Deleting a key a second time is no error, like the removals above from a file that did not
    // exist.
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
    // The lengths lie just below, at and just above 2048 and 4096, and 70000 also exceeds what 16
    // bits can count.
    for (size_t len : {2046u, 2047u, 2048u, 2049u, 4095u, 4096u, 5000u, 70000u}) {
        SCOPED_TRACE(len);
        std::string value(len, 'x');
        // A varied pattern shows a lost, repeated or shifted part that a run of one letter would
        // hide. Where i is a multiple of 7 the byte lies in 0xC0..0xDF, otherwise in 'a'..'z': i =
        // 7 gives 0xC7 and i = 8 gives 'i'. The bytes above 0x7F matter because a conversion may
        // need a different number of units for them.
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
    // 300 names of 20 bytes, each with a separator, take 6300 characters. Comparing the whole
    // vectors checks the order as well as the count.
    EXPECT_EQ(ini.ReadSection("Keys"), names);
    const std::vector<std::string> sections = ini.ReadSections();
    // "Keys" itself and the 150 sections written after it.
    ASSERT_EQ(sections.size(), 151u);
    EXPECT_EQ(sections.front(), "Keys");
    EXPECT_EQ(sections.back(), names[149]);
    EXPECT_EQ(ini.ReadSectionValues("Keys").size(), 300u);
}

// Values the profile API would otherwise trim or unquote come back exactly.
TEST_F(IniFileTest, ValuesKeepBlanksAndQuotes)
{
    TIniFile ini(path_);
    // Blanks at the ends and a matching pair of quotes, single or double, are what reading strips,
    // so such values have to be protected on disk. Mixed, unclosed and inner quotes, the 0xA0 byte
    // and control characters stand beside them as near misses.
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
    // The counter is an int because a char could not pass 0xFF to end the loop. It starts at the
    // blank, so the control characters below 0x20 are not covered here.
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

    // A new object has to parse the file, so what it answers cannot come from the memory of the
    // one that wrote it.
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
    // Each entry would be read back as something else. A line break would start a new line, "K=V"
    // with the value "x" would make the line "K=V=x" and so a key K with the value "V=x", and ']'
    // would end the header early. The NUL text gives its length of 10 because a plain literal
    // would end at the NUL.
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
    // A refused write leaves nothing behind, not even the header of its section.
    EXPECT_TRUE(ini.ReadSections().empty());
    // Reads of names that cannot exist are simply missing.
    EXPECT_EQ(ini.ReadString("S", std::string("K\0X", 3), "def"), "def");
    EXPECT_EQ(ini.ReadString("S\r\n", "K", "def"), "def");
    EXPECT_FALSE(ini.ValueExists("", "K"));
}

TEST_F(IniFileTest, UnwritableFileThrows)
{
    // A path in a folder that does not exist is accepted by the constructor. The failure comes
    // with the first write, and its message has to name the path; the empty name at the end is
    // refused on construction.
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
    // The name is spelt in UTF-16 by code point and does not pass through Cp1251ToWide. A wrong
    // conversion in the class could otherwise be hidden by the same mistake in the check.
    const std::wstring wide = dir_ + L"\\\u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438.ini";
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "V");
}

// ---- The profile API as the reference for the rules ----------------------------------------

// ASCII only: the reference can be trusted only where no code page changes a byte.
std::wstring Widen(std::string_view s)
{
    // Going through unsigned char stops a byte from 0x80 up from being extended with its sign:
    // 0xE0 becomes 0x00E0 and not 0xFFE0.
    std::wstring w;
    for (char c : s)
        w += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return w;
}

std::string Narrow(std::wstring_view w)
{
    // A character outside ASCII turns into '?', so it is visible in a comparison and not cut down
    // to some other letter.
    std::string s;
    for (wchar_t c : w)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

std::vector<std::string> SplitList(std::wstring_view all)
{
    // The profile API returns a list as names separated by NULs. From "A", NUL, "BC", NUL the
    // first turn takes "A" and drops 2 characters, the second takes "BC" and drops the other 3.
    // When no NUL is left, find gives npos, which min turns into the remaining length before 1 is
    // added, so the addition cannot overflow. Empty names are skipped.
    std::vector<std::string> names;
    while (!all.empty()) {
        const size_t end = std::min(all.find(L'\0'), all.size());
        if (end > 0)
            names.push_back(Narrow(all.substr(0, end)));
        all.remove_prefix(std::min(end + 1, all.size()));
    }
    return names;
}

// The same operations through GetPrivateProfileString and WritePrivateProfileString, as the
// class did before it read files itself.
class TProfileApi {
public:
    // The path has to be a full one: the profile functions look for a bare file name in the
    // Windows folder.
    explicit TProfileApi(const std::string& path) : file_(Cp1251ToWide(path)) {}

    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const
    {
        std::wstring buf(kBuffer, L'\0');
        // The returned count leaves out the terminator, so it is the length of the text itself.
        // Longer text would be cut at the buffer's size without an error, which the short inputs
        // of the tables stay far below.
        const DWORD got = GetPrivateProfileStringW(Widen(section).c_str(), Widen(ident).c_str(), Widen(def).c_str(),
                                                   buf.data(), kBuffer, file_.c_str());
        return Narrow(std::wstring_view(buf.data(), got));
    }
    std::vector<std::string> ReadSection(std::string_view section) const
    {
        std::wstring buf(kBuffer, L'\0');
        // With a null key name the function returns the names of the section's keys,
        // NUL-separated, in place of a value.
        const DWORD got =
            GetPrivateProfileStringW(Widen(section).c_str(), nullptr, L"", buf.data(), kBuffer, file_.c_str());
        return SplitList(std::wstring_view(buf.data(), got));
    }
    std::vector<std::string> ReadSections() const
    {
        std::wstring buf(kBuffer, L'\0');
        const DWORD got = GetPrivateProfileSectionNamesW(buf.data(), kBuffer, file_.c_str());
        return SplitList(std::wstring_view(buf.data(), got));
    }
    std::vector<std::string> ReadSectionValues(std::string_view section) const
    {
        std::vector<std::string> lines;
        // Built from one lookup per listed name, since the lines must agree with what ReadString
        // gives. If a name is listed twice, both lines carry the same value, the one the lookup
        // finds.
        for (const std::string& key : ReadSection(section))
            lines.push_back(key + "=" + ReadString(section, key, ""));
        return lines;
    }
    bool SectionExists(std::string_view section) const
    {
        // The API has no question for this. A section that lists a key exists; one without keys is
        // looked for among the section names, with case and surrounding blanks ignored.
        if (!ReadSection(section).empty())
            return true;
        const std::string wanted = AnsiUpperCase(Trim(section));
        for (const std::string& name : ReadSections())
            if (AnsiUpperCase(Trim(name)) == wanted)
                return true;
        return false;
    }
    // A value read from a file never holds a line break.
    bool ValueExists(std::string_view section, std::string_view ident) const
    {
        return ReadString(section, ident, "\n") != "\n";
    }
    void WriteString(std::string_view section, std::string_view ident, std::string_view value)
    {
        // A failed write of the reference would leave nothing worth comparing with. The assertion
        // leaves just this method and marks the test as failed; the calling test goes on.
        ASSERT_TRUE(WritePrivateProfileStringW(Widen(section).c_str(), Widen(ident).c_str(), Widen(value).c_str(),
                                               file_.c_str()));
    }
    void EraseSection(std::string_view section)
    {
        // A null key name tells the API to remove the whole section.
        WritePrivateProfileStringW(Widen(section).c_str(), nullptr, nullptr, file_.c_str());
    }
    void DeleteKey(std::string_view section, std::string_view ident)
    {
        // A null value removes the key, whereas an empty one would store "k=".
        WritePrivateProfileStringW(Widen(section).c_str(), Widen(ident).c_str(), nullptr, file_.c_str());
    }

private:
    // Counted in characters, as the profile functions expect, not in bytes: 65536 of them.
    static constexpr DWORD kBuffer = 1 << 16;
    std::wstring file_;
};

std::string Escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        // Without the cast a byte from 0x80 up would reach the format as a negative int, and 0xE0
        // would print as FFFFFFE0. A printable character is copied as it is and others take four,
        // so CR LF shows as \x0D\x0A in a failure message.
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

std::string Join(const std::vector<std::string>& items)
{
    // The braces make empty names and blanks at the ends visible: "a" and "" become " {a} {}".
    std::string out;
    for (const std::string& item : items)
        out += " {" + Escape(item) + "}";
    return out;
}

void AddOnce(std::vector<std::string>& names, const std::string& name)
{
    // Keeps the first place of a name and drops repeats. This matters because Observe asks for the
    // listed keys in each listed section, so a repeat would multiply its output.
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// Names to ask for: the listed ones, each also in capitals and with blanks around it, and extras.
struct TProbes {
    std::vector<std::string> sections;
    std::vector<std::string> keys;
};

TProbes ProbesOf(const TProfileApi& ref, std::vector<std::string> sections, std::vector<std::string> keys)
{
    // The names come from the reference and not from TIniFile, so a name that TIniFile fails to
    // list is still asked for. Keys from all sections go into one list, which makes a key that
    // leaks into the wrong section show up. A listed "k" yields "k", "K" and "k" with a tab before
    // and a blank after it.
    TProbes p;
    sections.push_back("missing");
    keys.push_back("missing");
    for (const std::string& s : ref.ReadSections()) {
        sections.push_back(s);
        for (const std::string& k : ref.ReadSection(s))
            keys.push_back(k);
    }
    for (const std::string& s : sections)
        for (const std::string& name : {s, AnsiUpperCase(s), " " + s + "\t"})
            AddOnce(p.sections, name);
    for (const std::string& k : keys)
        for (const std::string& name : {k, AnsiUpperCase(k), "\t" + k + " "})
            AddOnce(p.keys, name);
    return p;
}

// Everything a caller can see through the class's reading side, as text that diffs well. Lists
// are not asked for with blanks around the section name: the profile API lists nothing then,
// though it finds the keys one by one (we list them; see WhereTheProfileApiContradictsItself).
template <class Ini>
std::string Observe(const Ini& ini, const TProbes& probes)
{
    // Works on both classes because they share the names of the reading methods, which must be
    // const. For a file holding "[A]" and "k=v" the section gives "[A] exists=yes keys: {k}
    // values: {k=v}", followed by lines such as "  {k} present {v}" for the keys asked for.
    std::string out = "sections:" + Join(ini.ReadSections()) + "\n";
    for (const std::string& s : probes.sections) {
        out += "[" + Escape(s) + "] exists=" + (ini.SectionExists(s) ? "yes" : "no");
        if (s == Trim(s))
            out += " keys:" + Join(ini.ReadSection(s)) + " values:" + Join(ini.ReadSectionValues(s));
        out += "\n";
        for (const std::string& k : probes.keys)
            out += "  {" + Escape(k) + "} " + (ini.ValueExists(s, k) ? "present" : "absent") + " {" +
                   Escape(ini.ReadString(s, k, "<default>")) + "}\n";
    }
    return out;
}

std::string Utf16Le(std::string_view ascii)
{
    // Starts with the little-endian byte-order mark, then writes the low byte and a zero high byte
    // per character: 'A' becomes 41 00. The zero is right only for characters that fit one byte.
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

using namespace std::string_literals;  // inputs with NUL bytes

struct TReadCase {
    const char* name;
    std::string file;
    std::vector<std::string> sections, keys;  // asked for besides the listed names
};

// No expected results stand here: the profile API of the running system supplies them. The last
// two columns add names that it may not list but that must be asked for, such as both the section
// "B" and the key "[B" for a header that is not closed. "\x1a" "1" is split because \x1a1 would be
// read as one escape, and the NUL case needs the s suffix or its text would end at the first NUL.
const TReadCase kReadCases[] = {
    {"comments, lines without '=', blank lines",
     "; c1\r\n[A]\r\n;comment=1\r\nnoeq\r\n\r\nk=v\r\n  \r\n#hash=2\r\n  ;indented=3\r\n",
     {},
     {";comment", "noeq", ";indented", "; c1"}},
    {"keys before the first section", "pre=1\r\n=empty\r\n[A]\r\nk=v\r\n", {}, {"pre"}},
    {"duplicate sections", "[A]\r\nk=1\r\n[B]\r\nx=1\r\n[a]\r\nk=2\r\nj=3\r\n[A]\r\n[C]\r\n[B]\r\ny=2\r\n", {}, {"j", "y"}},
    {"duplicate keys, a key without value first", "[A]\r\nk=1\r\nK=2\r\nnv\r\nnv=3\r\n", {}, {"nv"}},
    {"values with '=' and blanks", "[A]\r\nk=a=b = c\r\n e \t=\t x  y \t\r\nempty=\r\nblank=  \t \r\n", {}, {}},
    {"quotes",
     "[A]\r\nq1=\"x\"\r\nq2=\"x\r\nq3=x\"\r\nq4='x'\r\nq5=\"x'\r\nq6=\"\"\r\nq7=\"\r\nq8=  \" a \"  \r\n"
     "q9=\"a\"b\"\r\nq10='\r\nq11=\"\"\"\"\r\nq12='\"'\r\n",
     {},
     {}},
    {"blanks in and around names", "[ A  B ]\r\n k  x = v  y \r\n\tt\t=\tw\t\r\n\x0bv\x0c=\x1a" "1\x1a\r\n", {}, {"k x", "kx"}},
    {"section header forms",
     "[A] trailing\r\nk=1\r\n[B\r\nk2=2\r\n[C]]\r\nk3=3\r\n  [D]\r\nk4=4\r\n[]\r\nk5=5\r\n[ ]\r\nk6=6\r\n"
     "[E]=x\r\nk7=7\r\n[F\r\n",
     {"B", "C", "F"},
     {"[B", "k5", "k6", "[F"}},
    {"last line without a line end", "[A]\r\nk=1\r\nlast=end", {}, {}},
    {"lone CR and LF", "[A]\rk1=1\rk2=2\n[B]\nk=3\n\r\n\n\r[C]\r\n\r\nk=4", {}, {}},
    {"NUL bytes", "[A]\r\nk=a\0b\r\nj\0x=2\r\n\0\r\n[B\0C]\r\nm=3\r\n"s, {"B"}, {"j", "jx"}},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF[A]\r\nk=v\r\n", {}, {}},
    {"UTF-16 byte-order mark", Utf16Le("[A]\r\nk=v\r\n[B]\r\nx=1"), {}, {}},
    {"control characters are not blanks", "[A]\r\n\x01k\x01=\x01v\x01\r\nz=\x1f\x7f\r\n", {}, {}},
    {"empty names", "[A]\r\nk=1\r\n=v\r\n =w\r\n", {}, {}},
    {"no section at all", "k=1\r\nj=2\r\n", {"A"}, {"k"}},
    {"empty file", "", {"A"}, {"k"}},
    {"blank lines only", "\r\n\r\n  \r\n\t\r\n", {"A"}, {"k"}},
    {"empty sections", "[A]\r\n[B]\r\n[A]\r\nk=1\r\n", {}, {"k"}},
    {"CR CR LF", "[A]\r\r\nk=1\r\r\n", {}, {}},
    {"comment-like section names", "[;x]\r\nk=1\r\n[#y]\r\nj=2\r\n", {}, {}},
    {"brackets in keys", "[A]\r\nk]=1\r\nk[=2\r\n", {}, {}},
};

TEST_F(IniFileTest, ReadsAsTheProfileApiReads)
{
    int n = 0;
    for (const TReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // A file of its own per case, so the profile API's cache never answers for another.
        const std::string refPath = PathOf("ref" + std::to_string(n) + ".ini");
        const std::string ourPath = PathOf("our" + std::to_string(n++) + ".ini");
        WriteFileBytes(refPath, c.file);
        WriteFileBytes(ourPath, c.file);
        const TProfileApi ref(refPath);
        // One set of names is used for both sides, so the two texts differ only where the answers
        // do.
        const TProbes probes = ProbesOf(ref, c.sections, c.keys);
        EXPECT_EQ(Observe(TIniFile(ourPath), probes), Observe(ref, probes));
        // Reading leaves the file alone.
        EXPECT_EQ(FileBytes(ourPath), c.file);
    }
}

struct TOp {
    // An Erase uses just the section and a Delete the section and the key; the tables leave the
    // other fields empty.
    enum TKind { Write, Erase, Delete } kind;
    std::string section, ident, value;
};

template <class Ini>
void Apply(Ini& ini, const std::vector<TOp>& ops)
{
    // The operations run in order on one object, so a later one works on the result of the earlier
    // ones. With "erase twice" the first removes the section [A] and the second then meets [a].
    for (const TOp& op : ops) {
        switch (op.kind) {
        case TOp::Write:
            ini.WriteString(op.section, op.ident, op.value);
            break;
        case TOp::Erase:
            ini.EraseSection(op.section);
            break;
        case TOp::Delete:
            ini.DeleteKey(op.section, op.ident);
            break;
        }
    }
}

struct TWriteCase {
    const char* name;
    const char* file;  // nullptr: no file yet
    std::vector<TOp> ops;
};

// Many cases ask which of several matches a change goes to. Names that occur twice, keys without
// '=' and comment-like keys have no obvious answer, so the profile API's choice is the measure.
const TWriteCase kWriteCases[] = {
    {"new key in a section followed by blank lines", "[A]\r\nk=1\r\n\r\n\r\n[B]\r\nx=1\r\n",
     {{TOp::Write, "A", "new", "v"}, {TOp::Write, "B", "y", "2"}}},
    {"changed key among blanks and comments", "; top\r\n[A]\r\n  k  =  1  \r\n;c\r\nj = 2\r\n\r\n[B]\r\n",
     {{TOp::Write, "a", "J", "3"}, {TOp::Write, "A", "k", "4"}}},
    {"new section after a last line without line end", "[A]\r\nk=1", {{TOp::Write, "B", "n", "v"}}},
    {"erase a section with comments and blank lines", "[A]\r\nk=1\r\n;c\r\n\r\n[B]\r\nx=1\r\n\r\n[C]\r\nz=3\r\n",
     {{TOp::Erase, "b", "", ""}}},
    {"erase the first of two sections of a name", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=2\r\n",
     {{TOp::Erase, "A", "", ""}}},
    {"erase twice", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=2\r\n", {{TOp::Erase, "A", "", ""}, {TOp::Erase, "A", "", ""}}},
    {"delete the first of two keys of a name", "[A]\r\nk=1\r\n;c\r\nk=2\r\nj=2\r\n", {{TOp::Delete, "A", "K", ""}}},
    {"write into the first of two sections of a name", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=2\r\n",
     {{TOp::Write, "A", "j", "3"}}},
    {"a key without value is the one written", "[A]\r\nk\r\nk=1\r\n", {{TOp::Write, "A", "k", "2"}}},
    {"a key without value is the one deleted", "[A]\r\nk\r\nk=1\r\n", {{TOp::Delete, "A", "k", ""}}},
    {"names with blanks around them", "[ A ]\r\nk=1\r\n",
     {{TOp::Write, " A ", " key ", "v"}, {TOp::Write, "A", "j", "2"}, {TOp::Write, "\tB ", "x", "1"}}},
    {"LF line ends", "[A]\nk=1\n[B]\nx=1", {{TOp::Write, "A", "j", "2"}, {TOp::Write, "B", "y", "3"}}},
    {"no file yet", nullptr,
     {{TOp::Write, "A", "k", "v"}, {TOp::Write, "B", "k", "w"}, {TOp::Delete, "A", "k", ""}, {TOp::Write, "A", "e", ""}}},
    {"a comment key written by its name", "[A]\r\n;k=1\r\n", {{TOp::Write, "A", ";k", "2"}}},
    {"header with text after it", "[A] x\r\nk=1\r\n", {{TOp::Write, "A", "k", "2"}, {TOp::Write, "A", "m", "3"}}},
    {"key before any section", "pre=1\r\n[A]\r\n", {{TOp::Write, "A", "pre", "2"}}},
    {"nothing to erase or delete", "[A]\r\nk=1\r\n",
     {{TOp::Erase, "B", "", ""}, {TOp::Delete, "A", "j", ""}, {TOp::Delete, "B", "k", ""}}},
    {"values with '=' and quotes inside", "[A]\r\n", {{TOp::Write, "A", "f", "a=b; c"}, {TOp::Write, "A", "q", "say \"hi\" now"}}},
};

TEST_F(IniFileTest, WritesAsTheProfileApiWrites)
{
    int n = 0;
    for (const TWriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        const std::string refPath = PathOf("wref" + std::to_string(n) + ".ini");
        const std::string ourPath = PathOf("wour" + std::to_string(n++) + ".ini");
        // With a null text neither file is made, and the operations themselves have to create it.
        if (c.file) {
            WriteFileBytes(refPath, c.file);
            WriteFileBytes(ourPath, c.file);
        }
        TProfileApi ref(refPath);
        TIniFile ours(ourPath);
        Apply(ref, c.ops);
        Apply(ours, c.ops);
        // Collected after the operations, so names that a write has just added are included. A, B,
        // k and j are asked for in any case, since a deleted name is no longer listed by the
        // reference.
        const TProbes probes = ProbesOf(ref, {"A", "B"}, {"k", "j"});
        const std::string expected = Observe(ref, probes);
        // Asked of the object that did the writing, so its own picture of the file after a change
        // is checked here, separately from the bytes on disk.
        EXPECT_EQ(Observe(ours, probes), expected);
        // What reached the disk reads the same.
        EXPECT_EQ(Observe(TIniFile(ourPath), probes), expected);
    }
}

// The lines a write does not concern keep their bytes; what we add ends with CR LF.
TEST_F(IniFileTest, WritesChangeOnlyTheirLines)
{
    // The expected bytes are spelt out because reading cannot show them: spacing, comments and
    // line ends are lost on the way through Observe. In the first case only the line "J = 2"
    // changes, to "J=3": the name keeps the file's capital J although "j" was written, while the
    // blanks around '=' go.
    const struct {
        const char* name;
        const char* before;  // nullptr: no file
        TOp op;
        const char* after;  // nullptr: no file
    } cases[] = {
        {"in place, the file's spelling of the name kept", "; top\r\n[A]\r\n  k  =  1  \r\n;c\r\nJ = 2\r\n\r\n[B]\n",
         {TOp::Write, "a", "j", "3"}, "; top\r\n[A]\r\n  k  =  1  \r\n;c\r\nJ=3\r\n\r\n[B]\n"},
        {"same value: nothing written", "[A]\r\nk =  1 \n", {TOp::Write, "A", "K", "1"}, "[A]\r\nk =  1 \n"},
        {"same quoted value: nothing written", "[A]\r\nk=\" 1\"\n", {TOp::Write, "A", "k", " 1"}, "[A]\r\nk=\" 1\"\n"},
        {"new key before the blank lines ending its section", "[A]\r\nk=1\r\n\r\n\r\n[B]\r\nx=1\r\n",
         {TOp::Write, "A", "new", "v"}, "[A]\r\nk=1\r\nnew=v\r\n\r\n\r\n[B]\r\nx=1\r\n"},
        {"new key after a trailing comment", "[A]\r\nk=1\r\n; more\r\n\r\n[B]\r\n", {TOp::Write, "A", "j", "2"},
         "[A]\r\nk=1\r\n; more\r\nj=2\r\n\r\n[B]\r\n"},
        {"new key in an empty section", "[A]\r\n[B]\r\nx=1\r\n", {TOp::Write, "A", "k", "v"},
         "[A]\r\nk=v\r\n[B]\r\nx=1\r\n"},
        {"new key after a header with text after it", "  [ A ] ;note\r\n", {TOp::Write, "a", "k", "v"},
         "  [ A ] ;note\r\nk=v\r\n"},
        {"new key after a last line without line end", "[A]\nk=1", {TOp::Write, "A", "j", "2"}, "[A]\nk=1\r\nj=2\r\n"},
        {"new section at the end", "[A]\nk=1\n\n", {TOp::Write, "B", "n", "v"}, "[A]\nk=1\n\n[B]\r\nn=v\r\n"},
        {"new section after a last line without line end", "[A]\r\nk=1", {TOp::Write, "B", "n", "v"},
         "[A]\r\nk=1\r\n[B]\r\nn=v\r\n"},
        {"new file", nullptr, {TOp::Write, " S ", " K ", "v"}, "[S]\r\nK=v\r\n"},
        {"lone CR line ends", "[A]\rk=1\r[B]\r", {TOp::Write, "A", "j", "2"}, "[A]\rk=1\rj=2\r\n[B]\r"},
        {"a key without value gets one", "[A]\r\n  k  \r\nx=1\r\n", {TOp::Write, "A", "K", "1"},
         "[A]\r\nk=1\r\nx=1\r\n"},
        {"values that reading would change are quoted", "[A]\r\n", {TOp::Write, "A", "v", " padded "},
         "[A]\r\nv=\" padded \"\r\n"},
        {"erase: up to the next section", "[A]\r\nk=1\r\n;c\r\n\r\n[B]\r\nx=1\r\n\r\n [C]\r\n", {TOp::Erase, "B", "", ""},
         "[A]\r\nk=1\r\n;c\r\n\r\n [C]\r\n"},
        {"erase the last section", "[A]\r\nk=1\r\n[B]\r\nx=1", {TOp::Erase, "b", "", ""}, "[A]\r\nk=1\r\n"},
        {"erase the first of two", "[A]\r\nk=1\r\n[a]\r\nj=2\r\n", {TOp::Erase, "A", "", ""}, "[a]\r\nj=2\r\n"},
        {"delete: the key's line", "[A]\r\nk=1\r\n;c\r\nk=2\r\n", {TOp::Delete, "A", "k", ""}, "[A]\r\n;c\r\nk=2\r\n"},
        {"delete the last line", "[A]\r\nk=1\r\nj=2", {TOp::Delete, "A", "J", ""}, "[A]\r\nk=1\r\n"},
        {"delete a key without value", "[A]\r\n\tk\r\nk=1\r\n", {TOp::Delete, "A", "k", ""}, "[A]\r\nk=1\r\n"},
        {"nothing to delete", "[A]\r\nk=1", {TOp::Delete, "A", "j", ""}, "[A]\r\nk=1"},
        {"nothing to erase, no file made", nullptr, {TOp::Erase, "A", "", ""}, nullptr},
        {"nothing to delete, no file made", nullptr, {TOp::Delete, "A", "k", ""}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            WriteFileBytes(path_, c.before);
        TIniFile ini(path_);
        Apply(ini, {c.op});
        // For a file that should not exist the expectation is the marker FileBytes returns when it
        // cannot open one. Escape leaves that marker unchanged, as it is plain ASCII.
        EXPECT_EQ(Escape(FileBytes(path_)), c.after ? Escape(c.after) : "<missing>");
        // The temporary file went into place or away.
        EXPECT_EQ(FileNames(), c.after ? std::vector<std::string>{"test.ini"} : std::vector<std::string>{});
        // The cases share path_, and those with a null text need it absent at their start. The
        // result is not checked because a case may have made no file.
        DeleteFileW(Cp1251ToWide(path_).c_str());
    }
}

void SetLastWriteTime(const std::string& path, uint64_t time)
{
    // FILE_WRITE_ATTRIBUTES is enough for setting times and leaves the content alone.
    HANDLE h = CreateFileW(Cp1251ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The 64-bit time is split into its low and high 32 bits. The null pointers in the next call
    // keep the creation and access times as they are.
    FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

TEST_F(IniFileTest, EditsOfAnotherProgramAreSeen)
{
    TIniFile ini(path_);
    ini.WriteString("A", "k", "1");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");

    // Longer: the size tells.
    WriteFileBytes(path_, "[A]\r\nk=22\r\n");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "22");

    // Same size, told apart by the last-write time alone.
    constexpr uint64_t k2001 = 126227808000000000ull;  // 2001-01-01 in FILETIME units
    // With the time set by hand the test does not depend on how finely the file system's clock
    // ticks. The read that follows makes the object take note of this time; without it, the change
    // below would not be judged by time alone.
    SetLastWriteTime(path_, k2001);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "22");
    WriteFileBytes(path_, "[A]\r\nk=33\r\n");
    // FILETIME counts units of 100 ns, so 10000000 of them are one second. Both texts are 11 bytes
    // long, and the second in the time stamp is the one difference besides the digits.
    SetLastWriteTime(path_, k2001 + 10000000);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "33");

    // Our own write starts from the other program's text, not from what we read before.
    WriteFileBytes(path_, "[A]\r\nk=33\r\n[Other]\r\nx=1\r\n");
    ini.WriteString("A", "j", "2");
    EXPECT_EQ(FileBytes(path_), "[A]\r\nk=33\r\nj=2\r\n[Other]\r\nx=1\r\n");

    // Once the file is gone, the text parsed earlier must not go on answering, and a file that
    // appears again must be picked up by the same object.
    ASSERT_TRUE(DeleteFileW(Cp1251ToWide(path_).c_str()));
    EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");
    EXPECT_TRUE(ini.ReadSections().empty());
    WriteFileBytes(path_, "[B]\r\nk=back\r\n");
    EXPECT_EQ(ini.ReadString("B", "k", ""), "back");
}

// Reading hundreds of keys one by one must not read the file again each time: once parsed, the
// file is looked at, not opened, so a file nobody may open still answers from what was read.
TEST_F(IniFileTest, ReadsComeFromTheParsedFile)
{
    std::string text = "[Pictures]\r\n";
    for (int i = 0; i < 500; ++i)
        text += "p" + std::to_string(i) + "=file" + std::to_string(i) + ".jpg\r\n";
    WriteFileBytes(path_, text);
    TIniFile ini(path_);
    // This first read parses the file. It has to come before the lock below, since the loop over
    // the keys relies on what it left in memory.
    EXPECT_EQ(ini.ReadString("Pictures", "p0", ""), "file0.jpg");

    // A share mode of 0 makes other attempts to open the file fail for as long as this handle
    // lives, while its size and times can still be asked for by path.
    HANDLE lock = CreateFileW(Cp1251ToWide(path_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // The lock holds: a new reader gets nothing...
    EXPECT_EQ(TIniFile(path_).ReadString("Pictures", "p1", "locked"), "locked");
    // ...and may not write over what it could not read.
    EXPECT_THROW(TIniFile(path_).WriteString("Pictures", "p1", "x"), EIniFileException);
    // The reader that parsed the file before answers every key.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(ini.ReadString("Pictures", "p" + std::to_string(i), ""), "file" + std::to_string(i) + ".jpg");
    EXPECT_EQ(ini.ReadSection("Pictures").size(), 500u);
    // Closed before the last check because FileBytes opens the file itself and would report
    // "<missing>" under the lock.
    CloseHandle(lock);
    EXPECT_EQ(FileBytes(path_), text);
}

TEST_F(IniFileTest, ReadOnlyFileIsNotWritten)
{
    WriteFileBytes(path_, "[A]\r\nk=1\r\n");
    ASSERT_TRUE(SetFileAttributesW(Cp1251ToWide(path_).c_str(), FILE_ATTRIBUTE_READONLY));
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
    EXPECT_THROW(ini.WriteString("A", "k", "2"), EIniFileException);
    EXPECT_THROW(ini.EraseSection("A"), EIniFileException);
    EXPECT_THROW(ini.DeleteKey("A", "k"), EIniFileException);
    EXPECT_NO_THROW(ini.DeleteKey("A", "absent"));  // nothing to change
    EXPECT_EQ(FileBytes(path_), "[A]\r\nk=1\r\n");
    EXPECT_EQ(FileNames(), std::vector<std::string>{"test.ini"});

    // The refusals leave no mark on the object: with the attribute cleared, the same one writes,
    // and the section that EraseSection failed to remove is still there to take the key.
    ASSERT_TRUE(SetFileAttributesW(Cp1251ToWide(path_).c_str(), FILE_ATTRIBUTE_NORMAL));
    ini.WriteString("A", "k", "2");
    EXPECT_EQ(FileBytes(path_), "[A]\r\nk=2\r\n");
}

// A file of `size` bytes starting with `head`, the rest zeros, without writing them one by one.
void MakeFile(const std::string& path, const std::string& head, int64_t size)
{
    HANDLE h = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(h, head.data(), static_cast<DWORD>(head.size()), &put, nullptr));
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the position past the end and setting the end of the file there extends it in one
    // step. A size smaller than the head would cut the head instead.
    EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
}

uint64_t FileSize(const std::string& path)
{
    // Asks for the size by path, without reading the content. An absent file gives 0, as an empty
    // one does, so a comparison with a size above 0 also proves that the file is there.
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(Cp1251ToWide(path).c_str(), GetFileExInfoStandard, &d))
        return 0;
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

TEST_F(IniFileTest, HugeFileReadsAsEmptyAndIsNeverWritten)
{
    // Has to match the limit inside TIniFile: 16777216 bytes are still read, and one more makes
    // the file count as empty.
    constexpr int64_t kCap = 16 * 1024 * 1024;
    const std::string head = "[A]\r\nk=v\r\n";

    MakeFile(path_, head, kCap);  // at the limit: read
    EXPECT_EQ(TIniFile(path_).ReadString("A", "k", "none"), "v");

    MakeFile(path_, head, kCap + 1);
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("A", "k", "none"), "none");
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(ini.SectionExists("A"));
    // A write builds on the text that was read. Built on the empty view of this file it would
    // replace 16 MB with a section and one key, so it has to be refused, while erasing finds
    // nothing to change and succeeds.
    EXPECT_THROW(ini.WriteString("A", "k", "w"), EIniFileException);
    EXPECT_NO_THROW(ini.EraseSection("A"));  // reads as empty: nothing to erase
    EXPECT_EQ(FileSize(path_), static_cast<uint64_t>(kCap + 1));
    EXPECT_EQ(FileNames(), std::vector<std::string>{"test.ini"});
}

TEST_F(IniFileTest, BinaryFileKeepsItsBytes)
{
    // Every byte value, NULs and lone CRs and LFs among them, from a fixed generator.
    std::string garbage(256 * 1024, '\0');
    // The multiplication wraps at 32 bits, and the fixed start gives the same bytes in each run.
    // The byte is taken from bit 23 up because the lowest bits of such a generator repeat after a
    // few steps.
    uint32_t x = 12345;
    for (char& c : garbage) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    // The line end in front of [Tail] closes whatever line the garbage stops in, so the header
    // starts a line of its own. As the last section of the file, Tail takes its new keys at the
    // very end, which makes the expected bytes a plain addition to the text.
    const std::string text = garbage + "\r\n[Tail]\r\nk=v\r\n";
    WriteFileBytes(path_, text);

    TIniFile ini(path_);
    ASSERT_EQ(ini.ReadString("Tail", "k", ""), "v");
    EXPECT_FALSE(ini.ReadSections().empty());
    ini.WriteString("Tail", "j", "w");
    EXPECT_TRUE(FileBytes(path_) == text + "j=w\r\n");
    ini.WriteString("New", "n", "1");
    EXPECT_TRUE(FileBytes(path_) == text + "j=w\r\n[New]\r\nn=1\r\n");
    // Undoing both changes has to give back the starting bytes exactly: the added lines and header
    // go, and nothing in the garbage is normalised on the way.
    ini.DeleteKey("Tail", "j");
    ini.EraseSection("New");
    EXPECT_TRUE(FileBytes(path_) == text);
}

TEST_F(IniFileTest, ByteOrderMarksAreHonoured)
{
    // [Настройки] Ник=Вася in UTF-8, with a Latin key around.
    const std::string utf8 = "\xEF\xBB\xBF[\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8]\r\n"
                             "\xD0\x9D\xD0\xB8\xD0\xBA=\xD0\x92\xD0\xB0\xD1\x81\xD1\x8F\r\n"
                             "x=1\r\n";
    WriteFileBytes(path_, utf8);
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Настройки"});
    EXPECT_EQ(ini.ReadString("настройки", "НИК", ""), "Вася");
    // Callers go on passing 1251 text while the file stays in its own encoding, mark included: the
    // four letters of the new value are stored as eight bytes of UTF-8.
    ini.WriteString("Настройки", "x", "Петя");
    EXPECT_EQ(Escape(FileBytes(path_)),
              Escape("\xEF\xBB\xBF[\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8]\r\n"
                     "\xD0\x9D\xD0\xB8\xD0\xBA=\xD0\x92\xD0\xB0\xD1\x81\xD1\x8F\r\n"
                     "x=\xD0\x9F\xD0\xB5\xD1\x82\xD1\x8F\r\n"));

    // A character 1251 lacks (U+65E5) or a broken sequence: read, never written.
    for (const std::string& text : {"\xEF\xBB\xBF[A]\r\nk=\xE6\x97\xA5\r\nj=2\r\n"s, "\xEF\xBB\xBF[A]\r\nk=\xD0\r\nj=2\r\n"s}) {
        SCOPED_TRACE(Escape(text));
        WriteFileBytes(path_, text);
        TIniFile lossy(path_);
        EXPECT_EQ(lossy.ReadString("A", "j", ""), "2");
        EXPECT_EQ(lossy.ReadString("A", "k", ""), "?");
        // The key written here is not the damaged one. Saving would store the whole text again
        // with '?' in place of what could not be converted, so one lost character makes the whole
        // file unwritable.
        EXPECT_THROW(lossy.WriteString("A", "j", "3"), EIniFileException);
        EXPECT_EQ(FileBytes(path_), text);
    }

    // UTF-16, both byte orders: [Кафе] Ник=Вася.
    const std::wstring wide = L"[\u041a\u0430\u0444\u0435]\r\n\u041d\u0438\u043a=\u0412\u0430\u0441\u044f\r\n";
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "UTF-16 BE" : "UTF-16 LE");
        // Writes the 16-bit units in the wanted byte order: U+041A becomes 1A 04 in little-endian
        // and 04 1A in big-endian. The mark U+FEFF goes through the same function and so becomes
        // FF FE or FE FF.
        const auto encode = [bigEndian](std::wstring_view w) {
            std::string bytes;
            for (wchar_t c : w) {
                const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
                bytes += bigEndian ? hi : lo;
                bytes += bigEndian ? lo : hi;
            }
            return bytes;
        };
        const std::string text = encode(L"\uFEFF" + wide);
        WriteFileBytes(path_, text);
        TIniFile utf16(path_);
        EXPECT_EQ(utf16.ReadString("кафе", "ник", ""), "Вася");
        // The file has a single section, so the new key lands at its end, and the old bytes plus
        // one encoded line are the whole expectation.
        utf16.WriteString("Кафе", "Тема", "Чай");
        EXPECT_EQ(FileBytes(path_), text + encode(L"\u0422\u0435\u043c\u0430=\u0427\u0430\u0439\r\n"));

        // A byte short of the last character: read, never written.
        WriteFileBytes(path_, text + "x");
        TIniFile odd(path_);
        EXPECT_EQ(odd.ReadString("Кафе", "Ник", ""), "Вася");
        EXPECT_THROW(odd.WriteString("Кафе", "Ник", "Петя"), EIniFileException);
        EXPECT_EQ(FileBytes(path_), text + "x");
    }
}

// Where the profile API's listing disagrees with its own lookups, the lookups' rule holds.
TEST_F(IniFileTest, WhereTheProfileApiContradictsItself)
{
    // The lines "=v" and " =w" both have an empty name, the second once its blank is dropped. They
    // stand before and between the proper keys to show that listing goes on past them.
    WriteFileBytes(path_, "[A]\r\n=v\r\nk=1\r\n =w\r\nj=2\r\n");
    TIniFile ini(path_);
    // The API finds " k " in "[ A ]" but lists no keys of " A ": blanks around names never count.
    for (const char* name : {"A", " A\t", "\x1a" "a "}) {
        // The third spelling begins with the byte 0x1A, which counts as a blank around names too.
        // Its literal is split because \x1aa would be taken as one escape.
        SCOPED_TRACE(Escape(name));
        // A key without a name ends the API's list early; it is simply not listed.
        EXPECT_EQ(ini.ReadSection(name), (std::vector<std::string>{"k", "j"}));
        EXPECT_EQ(ini.ReadSectionValues(name), (std::vector<std::string>{"k=1", "j=2"}));
        EXPECT_EQ(ini.ReadString(name, " J ", ""), "2");
    }
}

// ---- Under a system code page other than 1251 ------------------------------------------------

// The registration that runs these tests under another system code page names it here, so the
// run cannot quietly fall back to a code page where the bytes would survive anyway.
using IniFileCodePage = IniFileTest;

// The alias gives the same fixture a second suite name, by which a run can select just the tests
// that depend on the code page.
TEST_F(IniFileCodePage, RunsUnderTheCodePageItWasStartedFor)
{
    const char* expected = std::getenv("QUILLO_EXPECT_ACP");
    if (!expected)
        GTEST_SKIP() << "started without QUILLO_EXPECT_ACP; the system code page is " << GetACP();
    // A text that is no number parses as 0, which is no code page GetACP returns, so a mistyped
    // variable fails the test and does not skip it.
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::strtoul(expected, nullptr, 10)));
    EXPECT_NE(GetACP(), 1251u);
    // 1251 bytes do not survive the trip through this code page: the old way would lose them.
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b)
        all += static_cast<char>(b);
    EXPECT_NE(WideToAcp(AcpToWide(all)), all);
}

TEST_F(IniFileCodePage, Every1251ByteRoundTripsInNamesAndValues)
{
    // Every byte in one section name, one key and one value; then each byte in a section name
    // and a key of its own, alone as the value. Only what the format cannot hold is left out:
    // ']' in section names, '=' in keys. The byte's number keeps names that differ only in case
    // apart.
    std::string all;
    for (int b = 0x20; b <= 0xFF; ++b)
        all += static_cast<char>(b);
    // Each byte occurs once in the list, so a single erase is enough. The letter put on both sides
    // keeps the blank at the start away from the name's edge, where it would be trimmed.
    std::string sectionBytes = all, keyBytes = all;
    sectionBytes.erase(sectionBytes.find(']'), 1);
    keyBytes.erase(keyBytes.find('='), 1);
    const std::string section = "S" + sectionBytes + "S";
    const std::string key = "K" + keyBytes + "K";
    // The byte 0x41 gives "S65A." and the blank gives "K32 .", where the dot keeps the blank from
    // being the last character and trimmed. ']' and '=' are replaced by '_' in both kinds of
    // names; their numbers still tell them apart.
    const auto named = [](const char* prefix, int b, char c) {
        return prefix + std::to_string(b) + (c == ']' || c == '=' ? '_' : c) + ".";
    };
    {
        // The writer ends with this block, so the raw read and the new object below work from the
        // disk alone.
        TIniFile ini(path_);
        ini.WriteString(section, key, all);
        for (int b = 0x20; b <= 0xFF; ++b) {
            const char c = static_cast<char>(b);
            ini.WriteString(named("S", b, c), named("K", b, c), std::string(1, c));
        }
    }
    // The file holds the bytes themselves (the value quoted, as it starts with a blank).
    EXPECT_NE(FileBytes(path_).find("[" + section + "]\r\n" + key + "=\"" + all + "\"\r\n"), std::string::npos);

    const TIniFile ini(path_);
    // Lower-case section and upper-case key against names holding the 1251 letters: the match has
    // to fold case by the 1251 table, since under another system code page the same bytes may be
    // different letters.
    EXPECT_EQ(ini.ReadString(AnsiLowerCase(section), AnsiUpperCase(key), ""), all);
    EXPECT_EQ(ini.ReadSection(AnsiUpperCase(section)), std::vector<std::string>{key});
    std::vector<std::string> sections{section};
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char c = static_cast<char>(b);
        sections.push_back(named("S", b, c));
        EXPECT_EQ(ini.ReadSection(named("s", b, AnsiLowerChar(c))), std::vector<std::string>{named("K", b, c)})
            << "byte 0x" << std::hex << b;
        EXPECT_EQ(ini.ReadString(AnsiLowerCase(named("S", b, c)), AnsiUpperCase(named("k", b, c)), ""),
                  std::string(1, c))
            << "byte 0x" << std::hex << b;
    }
    // The sections are expected in the order they were written, the long one first.
    EXPECT_EQ(ini.ReadSections(), sections);
}

TEST_F(IniFileCodePage, CyrillicNamesIgnoreCase)
{
    WriteFileBytes(path_, "[Кафе]\r\nНик=Вася\r\nЁлка=да\r\n[Чай]\r\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("кафе", "ник", ""), "Вася");
    // In 1251 the letter Ё lies outside the block А..Я: its capital and small forms are 0xA8 and
    // 0xB8, 0x10 apart, while the others differ by 0x20. Folding by one fixed distance would miss
    // it.
    EXPECT_EQ(ini.ReadString("КАФЕ", "ёЛКА", ""), "да");
    EXPECT_TRUE(ini.SectionExists("ЧАЙ"));
    EXPECT_TRUE(ini.ValueExists("кАфЕ", "НИК"));
    EXPECT_FALSE(ini.ValueExists("кафе", "ника"));
    EXPECT_EQ(ini.ReadSection("кафе"), (std::vector<std::string>{"Ник", "Ёлка"}));

    ini.WriteString("КАФЕ", "ник", "Петя");
    ini.WriteString("чай", "Сорт", "Иван-чай");
    ini.DeleteKey("кафе", "ЁЛКА");
    // The file's own spelling of the names is kept although the writes used other capitals, and
    // the new key stands directly after its header.
    EXPECT_EQ(FileBytes(path_), "[Кафе]\r\nНик=Петя\r\n[Чай]\r\nСорт=Иван-чай\r\n");
    ini.EraseSection("чАй");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Кафе"});
}


} // namespace

// ---------------------------------------------------------------------------------------------------------
// Writes the system refuses

#include "platform/FileReplace.h"
#include "TempFolder.h"

namespace {

std::vector<std::wstring> SortedFiles(const quillotest::TTempFolder& dir)
{
    // Sorted so that listings taken before and after a write can be compared whatever order the
    // folder returns them in.
    std::vector<std::wstring> names = dir.Files();
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(IniFileRefusedWrite, LeavesTheOldFileByteForByteAndNoTemporaryFileAndSaysWhichFileAndWhy)
{
    quillotest::TTempFolder dir;
    const std::string old = "[chat]\r\ndefname=\xCF\xE5\xF2\xFF\r\n";  // "Петя"
    const std::string reason = SystemErrorText(ERROR_ACCESS_DENIED);
    // An empty text is found in any string, so without this the search for the reason in the
    // message would prove nothing.
    ASSERT_FALSE(reason.empty());
    // The plain replacement of a file and three ways of changing it through TIniFile face the same
    // expectations: an exception that names the file and the reason, the old bytes, and no extra
    // file.
    const struct {
        const char* Name;
        std::function<void(const std::string& path)> Write;
    } writes[] = {
        {"bytes replaced", [](const std::string& path) { ReplaceFileBytes(path, "new"); }},
        {"INI key written", [](const std::string& path) { TIniFile(path).WriteString("chat", "defname", "x"); }},
        {"INI key deleted", [](const std::string& path) { TIniFile(path).DeleteKey("chat", "defname"); }},
        {"INI section erased", [](const std::string& path) { TIniFile(path).EraseSection("chat"); }},
    };
    // The seam knows a file however its path is spelt.
    const std::vector<std::string> spellings = {dir.File("quillochat.ini"), dir.File("QUILLOCHAT.INI"),
                                                dir.Dir() + "sub\\..\\quillochat.ini"};
    for (const auto& w : writes) {
        // Four writes by three spellings make 12 rounds. The write goes to the plain path each
        // time; only the spelling under which it is refused changes.
        for (const std::string& refused : spellings) {
            SCOPED_TRACE(std::string(w.Name) + " refusing " + refused);
            // Puts the starting text back for each round, so a write that slipped through in one
            // round cannot spoil the next.
            dir.Write("quillochat.ini", old);
            const std::vector<std::wstring> before = SortedFiles(dir);
            {
                // The refusal lasts as long as this object, so it covers the write and is gone
                // before the next round restores the file.
                const TRefusedWrites refusal({refused});
                try {
                    w.Write(dir.File("quillochat.ini"));
                    // Reached only when nothing was thrown. ADD_FAILURE records that and goes on,
                    // so the checks of the file below still run and show what was written.
                    ADD_FAILURE() << "written";
                } catch (const std::exception& e) {
                    // The message must hold the path as the writer gave it, not the spelling under
                    // which it was refused.
                    EXPECT_NE(std::string(e.what()).find(dir.File("quillochat.ini")), std::string::npos)
                        << e.what();
                    EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
                }
            }
            EXPECT_EQ(dir.Read("quillochat.ini"), old);
            EXPECT_EQ(SortedFiles(dir), before);
        }
    }
    // Other files, and the same file once the refusal is gone, are written as ever.
    {
        const TRefusedWrites refusal({dir.File("other.ini")});
        TIniFile(dir.File("quillochat.ini")).WriteString("chat", "defname", "x");
    }
    // This file was refused within the block above; with the object gone the write must succeed.
    ReplaceFileBytes(dir.File("other.ini"), "new");
    EXPECT_EQ(dir.Read("quillochat.ini"), "[chat]\r\ndefname=x\r\n");
    EXPECT_EQ(dir.Read("other.ini"), "new");
}

TEST(IniFileRefusedWrite, AFolderThatCannotBeWrittenInFailsNamingTheFile)
{
    quillotest::TTempFolder dir;
    // The folder "missing" is not created, so there is no place for the new file. The failure is a
    // real one from the system, unlike the refusals of the test above.
    const std::string path = dir.File("missing\\quillochat.ini");
    try {
        ReplaceFileBytes(path, "new");
        ADD_FAILURE() << "written";
    } catch (const EFileWriteError& e) {
        // Only this exception type is caught, so another one would escape and fail the test. The
        // error code it carries must be the one whose system text appears in the message.
        EXPECT_EQ(e.FileName(), path);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(SystemErrorText(e.Code())), std::string::npos) << e.what();
    }
    // Neither the file nor a temporary one may have been put into the existing parent folder
    // instead.
    EXPECT_TRUE(dir.Files().empty());
}
