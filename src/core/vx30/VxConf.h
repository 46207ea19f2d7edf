#pragma once
// The VX-30 project as assembler source: the include list and the seven
// table files that the runtime's main.asm pulls in.
#include <functional>
#include <string>

namespace mv {

class TProject;

// A progress line; replaceLast puts it in the place of the previous one.
using VxProgress = std::function<void(const std::string& text, bool replaceLast)>;

// The generated table texts (Windows-1251, CR LF).
struct VxTables {
  std::string object, cls, oram, cycles, channel, tags, storedTags;
};

// "prjset.asm": the module of the hardware variant, then the tables.
std::string PrjSetText(const std::string& module);
// Translates every block; throws VxError on the first block that cannot be
// translated. Reports every block through progress (replacing the last line).
VxTables TranslateProject(const TProject& p, const VxProgress& progress);

// The generator: writes W/prjset.asm and W/objects/tbl_*.asm.
class TVXConf {
 public:
  TVXConf(std::string module, VxProgress progress);
  // 0 on success, 1 on failure (the reason was reported).
  int Generate(const TProject& p, const std::string& workDir);

 private:
  void Report(const std::string& text, bool replaceLast = false) const;
  std::string module_;
  VxProgress progress_;
};

}  // namespace mv
