// The INI text as the program's INI files parse and edit it. Every section and key it lists is found
// again by name; a value written reads back exactly, whatever blanks and quotes it holds; writing the
// same value again changes nothing; a name the format cannot hold is refused before anything changes;
// and after every edit the index matches a fresh parse of the new text.
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/IniFiles.h"

namespace {

// Values whose blanks, quotes or bytes the writer must protect, and one taken from the file itself.
const char* const kValues[] = {"", "plain", "  blanks around  ", "\"quoted\"", "'single'", "\"", "a=b;c",
                               "\xA0no-break\xA0", "\x1asub", "\xD2\xE5\xEA\xF1\xF2"};

// Names are trimmed before they are cut at a NUL, as the profile API does: a blank left before the NUL
// ends a name that no lookup (trimmed as well) can reach.
bool Reachable(const std::string& name) {
  const char c = name.back();
  return c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != '\x1a';
}

// Nothing but a fresh parse of the text could know these: the edits must leave the index as one.
void CheckIndex(const TIniDocument& doc) {
  const TIniDocument fresh(doc.Text());
  const std::vector<std::string> sections = doc.SectionNames();
  FUZZ_CHECK(fresh.SectionNames() == sections);
  for (size_t s = 0; s < sections.size() && s < 8; ++s) {
    if (!Reachable(sections[s])) continue;
    FUZZ_CHECK(doc.HasSection(sections[s]));
    const std::vector<std::string> keys = doc.KeyNames(sections[s]);
    FUZZ_CHECK(fresh.KeyNames(sections[s]) == keys);
    for (size_t k = 0; k < keys.size() && k < 8; ++k) {
      if (!Reachable(keys[k])) continue;
      FUZZ_CHECK(doc.HasKey(sections[s], keys[k]));
      std::string a, b;
      const bool found = doc.ReadValue(sections[s], keys[k], a);
      FUZZ_CHECK(fresh.ReadValue(sections[s], keys[k], b) == found && a == b);
    }
  }
}

void CheckWrite(TIniDocument& doc, std::string_view section, std::string_view ident, std::string_view value) {
  const std::string before = doc.Text();
  if (TIniDocument::Unstorable(section, ident, value)) {
    bool refused = false;
    try {
      doc.Write(section, ident, value);
    } catch (const EIniFileException&) {
      refused = true;
    }
    FUZZ_CHECK(refused && doc.Text() == before);
    return;
  }
  doc.Write(section, ident, value);
  std::string read;
  FUZZ_CHECK(doc.ReadValue(section, ident, read) && read == value);
  const std::string after = doc.Text();
  FUZZ_CHECK(!doc.Write(section, ident, value) && doc.Text() == after);
  CheckIndex(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIniDocument doc{std::string(fuzz::Bytes(data, size))};
  CheckIndex(doc);

  const std::vector<std::string> sections = doc.SectionNames();
  const std::string section = sections.empty() || !Reachable(sections.front()) ? std::string("Fuzz") : sections.front();
  const std::vector<std::string> keys = doc.KeyNames(section);
  const std::string ident = keys.empty() || !Reachable(keys.back()) ? std::string("Key") : keys.back();
  std::string fromFile;
  if (!keys.empty()) doc.ReadValue(section, keys.front(), fromFile);

  for (const char* value : kValues) CheckWrite(doc, section, ident, value);
  CheckWrite(doc, section, ident, fromFile);
  CheckWrite(doc, " " + section + " ", "New key", fromFile);
  CheckWrite(doc, "New section", ident, section);
  // Names the file could not hold: refused, nothing changed.
  CheckWrite(doc, section + "]", ident, "x");
  CheckWrite(doc, section, ident + "=", "x");
  CheckWrite(doc, section, "[" + ident, "x");

  doc.DeleteKey(section, ident);
  CheckIndex(doc);
  doc.EraseSection(section);
  CheckIndex(doc);
  return 0;
}
