#pragma once
#include <string>
#include <string_view>

#include "../schema/SchemaBuild.h"

namespace mv {

class TProject;

struct FileResult {
  bool ok = true;
  std::string message;  // the error box text (Windows-1251) when not ok
  void Fail(std::string m) {
    if (ok) message = std::move(m);
    ok = false;
  }
};

// Reads the ".ziv" text into the project (the block table, the settings and
// the tables), then the extra data block. What was read stays loaded when an
// error is reported. fileName is used in the error text.
FileResult ReadZivText(TProject& p, std::string_view text, const std::string& fileName);
// The ".ziv" text including the extra data block.
std::string WriteZivText(TProject& p);
// The ".mvp" XML copy of the blocks.
std::string WriteMvpText(const TProject& p);

// Opens a project with all its companion files (".atg", ".ams", ".flt", ".sch").
// The schemas' bricks get their pins through the pin filters of env, and a
// line of the schema file whose ends are not among them is dropped.
FileResult OpenProject(TProject& p, const std::string& path, const SchemaEnv& env = {});
// The save sequence: ProgId, processing order, then ".mvp", ".ziv" with its
// extra data, ".atg", ".ams", ".flt", ".sch"; every file is replaced
// atomically. On success FileName := path and Modified := off.
FileResult SaveProject(TProject& p, const std::string& path);

// "192.168.000.003" -> "192.168.0.3"; missing parts give 0.
std::string NormalizeIp(std::string_view text);
// The local time as "ddmmyyyyhhnnsszzz".
std::string MakeProgId();

}  // namespace mv
