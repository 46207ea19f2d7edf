#pragma once
// Group export and import: a group with its subgroups, the blocks it shows,
// their component records and its schema written to a set of exchange files
// and read into the same or another project, with text replacements on the
// way. The clipboard carries only the path of such a set.
//
// The set, for a base path B:
//   B.cpy  the group subtree, six lines per group
//   B.cp1  the 1260-byte component records, block after block
//   B.cp2  the blocks' text blocks, each followed by an empty line
//   B.cp0  names of the archives and messages the exported tags use
//   B.cp3 - B.cp6  empty; the import requires them
//   B.sch  the group's schema (absent when it has none)
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../model/Groups.h"
#include "../platform/ProgramFolder.h"

namespace mv {

class TProject;
class SchemaExchange;

// The clipboard text starts with this marker; the path of the ".cpy" follows.
inline constexpr std::string_view kClipboardMarker = "~~~Morvantis_copy_group_id~~~";

// The base path of a set: the ".cpy" path without its extension, or the path
// as given when it has none.
std::string ExchangeBase(std::string_view path);

// ---- Export

struct ExportResult {
  bool ok = false;
  std::string message;  // why not (Windows-1251)
  size_t groups = 0;
  size_t blocks = 0;
  bool schema = false;  // ".sch" written
};
// Writes the set for the group (below the root) to the base path. A base that
// names a project of the same folder is refused: the set's ".sch" would be
// that project's schema file. Without a schema access no ".sch" is written
// and an old one of the base is left alone.
ExportResult ExportGroup(const TProject& p, int32_t groupId, const std::string& base, const SchemaExchange* schemas);

// The set the clipboard commands use: "temp/temp" in the program folder,
// which is created when missing.
std::string ClipboardBase(const ProgramFolder& home);
// The clipboard text for a ".cpy" path.
std::string ClipboardText(const std::string& cpyPath);
// The ".cpy" path the clipboard names. The text must begin with the marker
// and go on with an absolute path to an existing regular ".cpy" file;
// otherwise false and a message. Paths are file-system bytes.
bool ClipboardPath(std::string_view text, std::string& cpyPath, std::string& message);

// "Path" / "ExportDir" of cfg/mv.ini: the folder of the last set used.
std::string ExportDir(const ProgramFolder& home);
void RememberExportDir(const ProgramFolder& home, const std::string& path);

// ---- Import

// A set read from its files and checked whole: nothing of it is read again.
struct ExchangeBlock {
  uint16_t oldAddr = 0;
  uint16_t oldOrder = 0;
  std::string type;
  std::string nameLine;
  std::string body;     // the lines after the header, up to the next "~" line
  std::string cmdList;  // the "//CMDLIST:" lines, CR LF after each
  size_t firstRecord = 0, records = 0;  // its component records in ".cp1"
};
struct ExchangeSet {
  std::string base;
  std::vector<TFilterRec> groups;      // ".cpy" in file order
  std::vector<ExchangeBlock> blocks;   // ".cp2" in file order
  std::string records;                 // ".cp1"
  std::map<int32_t, std::string> archiveNames, messageNames;  // ".cp0"
  bool hasSchema = false;
  std::string schema;                  // ".sch"
};

struct ExchangeReadResult {
  bool ok = false;
  // The ".cpy" does not begin with a group record: nothing is imported and no
  // dialog is shown (message empty).
  bool notAGroup = false;
  std::string message;
};
// Reads and checks every file of the set. A missing file, a damaged record or
// text, an unknown block type, or component records that do not match the
// blocks refuse the whole set.
ExchangeReadResult ReadExchangeSet(const std::string& base, ExchangeSet& set);
// The same for the files' contents (".cp3" to ".cp6" carry nothing).
struct ExchangeTexts {
  std::string cpy, cp0, cp1, cp2;
  bool hasSchema = false;
  std::string sch;
};
ExchangeReadResult ParseExchangeSet(const std::string& base, ExchangeTexts texts, ExchangeSet& set);

// What the import dialog ("Копирование группы устройств") collects.
struct ImportOptions {
  bool extended = false;            // "Расширенное копирование"
  std::string oldText, newText;     // "Старый номер", "Новый номер"
  std::string filter;               // "Фильтр"
  std::string find[3], replace[3];  // "Искать" / "Заменить"
  bool copyGroups = true;           // "Копировать группы"
  bool copyBlocks = true;           // "Копировать логические устройства"
};
// The dialog as it opens: the first group's name as the old number, fast mode.
ImportOptions InitialImportOptions(const ExchangeSet& set);
// Typing in the fast fields: the filter becomes "*" + old + "*" and the first
// pair old -> new; in fast mode the other pairs are cleared.
void SyncFastFields(ImportOptions& o);
// Switching the mode: fast mode also turns both options on.
void SetImportMode(ImportOptions& o, bool extended);
// "Ок": fast mode needs both numbers, extended mode one option at least (a
// blank filter becomes "*"). False keeps the dialog open.
bool AcceptImportOptions(ImportOptions& o);

// Fast mode replaces every occurrence of the old number by the new one;
// extended mode applies the three pairs in order. Letter case counts.
std::string ApplyReplacements(const ImportOptions& o, std::string_view text);

// A tag of an imported block whose archive or message id names no entry of
// the project it went into.
struct MissingTagEntry {
  uint16_t addr = 0;     // the new block
  std::string tag;       // its OpcTagName
  bool message = false;  // a message id, else an archive id
  int32_t id = 0;
  std::string name;      // the entry's name in the exporting project, when the set says it
};

struct ImportResult {
  bool ok = false;
  std::string message;
  int32_t rootGroupId = 0;      // the new group of the first record; 0 when no groups were copied
  size_t groups = 0;
  std::vector<uint16_t> blocks; // new addresses in file order
  bool schema = false;          // the schema was loaded
  // Blocks of the set the filter did not take: type, a blank and the block's name, in file order.
  std::vector<std::string> skipped;
  std::vector<MissingTagEntry> missingEntries;
};
// Imports the set below a group (0 = the root). Everything is checked before
// the project changes, so a refused import leaves it as it was. Blocks and
// their records are taken as the dialog says; references inside the set
// follow the blocks to their new addresses, references to blocks outside it
// are emptied, constants stay. The records are kept as they are but for the
// tag name and the online fields: archive and message ids and the update
// kind stay, and ids this project has no entry for are listed.
ImportResult ImportGroup(TProject& p, const ExchangeSet& set, int32_t underGroupId, const ImportOptions& o,
                         const SchemaExchange* schemas);

// What an import tells the person: the blocks taken, those the filter skipped
// (which, and in fast mode why), and the tags whose archive or message entry
// the project lacks. Windows-1251, CR LF lines.
std::string ImportReport(const ImportOptions& o, const ImportResult& r);

}  // namespace mv
