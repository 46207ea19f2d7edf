#pragma once
// Values that survive a load: the save table (".stb"), the serial exchanges
// that read it from a running controller, applying a table to the project,
// and the operational data (run-time state of every block) of a hot load.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
std::string TempFileForProject(const std::string& home, const TProject& p, const std::string& ext);

// An answer of the serial saved-value console: status character and body.
struct SaveAnswer {
  char status = 0;
  std::string body;
};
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
int ApplySaveTable(TProject& p, const std::string& home, const std::string& table, const std::string& logFile,
                   OperationSink& sink, ApplyCounts* counts = nullptr);
// The serial window's form: the log file is Temp/<project>_<time>.log.
int LoadSaveValuesSerial(TProject& p, const std::string& home, const std::string& table, OperationSink& sink);

// Operational data over the serial console (the port opened if needed).
bool ReadOperData(LoaderConsole& c);
bool WriteOperData(LoaderConsole& c);
// The write frame of one block before stuffing.
std::string OperDataFrame(unsigned addr, std::string_view data);

}  // namespace mv
