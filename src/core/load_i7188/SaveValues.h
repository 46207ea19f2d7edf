#pragma once
// Values that survive a load: the save table (".stb"), the serial exchanges
// that read it from a running controller, applying a table to the project,
// and the operational data (run-time state of every block) of a hot load.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "../platform/ProgramFolder.h"

namespace mv {

class TProject;
class OperationSink;
class LoaderConsole;

// One line of a save table: type;AAAA;NN;VVVV.
struct SaveTableLine {
  std::string type;
  uint16_t addr = 0;
  uint8_t num = 0;
  uint16_t value = 0;
};
std::string SaveTableLineText(const SaveTableLine& l);
SaveTableLine ParseSaveTableLine(std::string_view line);

// Temp/<project file name>_yyyy-mm-dd_hh-nn<ext> in the program folder (the
// folder Temp is made).
std::string TempFileForProject(const ProgramFolder& home, const TProject& p, const std::string& ext);

// An answer of the serial saved-value console: status character and body.
struct SaveAnswer {
  char status = 0;
  std::string body;
};
// Checks one answer line (CR removed): its CRC, and the key it names unless
// the status is "#"; a "!" answer's body is what follows the key and ";".
bool ParseSaveAnswer(std::string_view line, unsigned key, SaveAnswer& answer);
// Letter + key (4 hex digits) + CR; the answer "status body = CRC CR" is
// checked by its CRC and its key; 20 tries, each failure logged "rpt N: ...".
bool SaveValueCommand(LoaderConsole& c, char letter, unsigned key, SaveAnswer& answer);

// Reads every saved value of the running controller into a save table.
// 0 success, 1 port or file error, 2 wrong answers.
int GetSaveValuesSerial(LoaderConsole& c, const std::string& file);

// How a table is applied and reported: the COM window keeps a log file of
// the changes, the TCP window reports without one.
struct ApplyCounts {
  int total = 0, accepted = 0, changed = 0, zeroed = 0;
};
// Applies a table to the project's initial values, asks the confirmations,
// and restores every value when one is cancelled. logFile empty: the TCP
// window's report. 0 success, 1 the table cannot be read, 2 cancelled.
int ApplySaveTable(TProject& p, const ProgramFolder& home, const std::string& table, const std::string& logFile,
                   OperationSink& sink, ApplyCounts* counts = nullptr);
// The same with the table's text already read (the reading logged before).
int ApplySaveTableText(TProject& p, const ProgramFolder& home, std::string_view text, const std::string& logFile,
                       OperationSink& sink, ApplyCounts* counts = nullptr);
// The serial window's form: the log file is Temp/<project>_<time>.log.
int LoadSaveValuesSerial(TProject& p, const ProgramFolder& home, const std::string& table, OperationSink& sink);

// One operational-data answer: status, length L (low byte first), then L
// bytes: block address (low first), data, CRC-16/MODBUS of all before it
// (low first). False when the length or the CRC does not fit.
bool ParseOperAnswer(std::string_view frame, char& status, unsigned& addr, std::string& data);
// Operational data over the serial console (the port opened if needed).
bool ReadOperData(LoaderConsole& c);
bool WriteOperData(LoaderConsole& c);
// The write frame of one block before stuffing.
std::string OperDataFrame(unsigned addr, std::string_view data);

}  // namespace mv
