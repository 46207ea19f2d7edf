// The ".ziv" project text: the block table with every block type's body, the
// settings, the tables and the extra data block. What was read stays loaded
// after an error, so it is saved as a save would write it; that text must
// read back without error, what it reads back as must save and read back as
// the same model, and the XML copy must be sound XML.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ModelUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

namespace {

// The model without its first two lines, the settings and the size of the
// block table: the reader takes some settings its own way (a mask 0.0.0.0
// reads as 255.255.255.0, a port 0 as 10100, parities are written in decimal
// and read in hex), and the table is saved as long as its last block needs;
// those are compared as the file keeps them.
std::string BlocksOf(const mv::TProject& p) {
  std::string d = mv::test::Dump(p);
  return d.substr(d.find('\n', d.find('\n') + 1) + 1);
}

// The saved text without the lines the format writes in decimal and reads in
// hex (parities, stop bits): beyond 9 such a value changes at every save,
// as the format has it, and a project holds 0 to 2 there.
std::string Comparable(const std::string& ziv) {
  std::string out;
  size_t pos = 0;
  while (pos < ziv.size()) {
    size_t end = ziv.find('\n', pos);
    end = end == std::string::npos ? ziv.size() : end + 1;
    std::string_view line(ziv.data() + pos, end - pos);
    const bool decimalHex = line.rfind("%COM", 0) == 0 && (line.find("PARITY=") == 5 || line.find("STOP=") == 5);
    if (!decimalHex) out.append(line);
    pos = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::TProject p;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::ReadZivText(p, text, "f.ziv");
  const std::string saved = mv::test::WithoutProgId(mv::WriteZivText(p));
  FUZZ_CHECK(XmlBytesSound(mv::WriteMvpText(p)), "the .mvp holds a byte XML does not allow");

  // The first save may leave out what the file cannot hold (a save-table
  // entry of a component that is no tag, free slots at the end); from then on
  // what is saved reads back as the same model and saves the same.
  mv::TProject again;
  const bool readBack = mv::ReadZivText(again, saved, "f.ziv").ok;
  if (!readBack) FuzzShow("saved", saved);
  FUZZ_CHECK(readBack, "the saved project does not read back");
  const std::string resaved = mv::test::WithoutProgId(mv::WriteZivText(again));
  if (resaved == saved) return 0;  // reading it again gives `again` once more
  mv::TProject third;
  FUZZ_CHECK(mv::ReadZivText(third, resaved, "f.ziv").ok, "the saved project does not read back");
  FuzzCheckEqual(BlocksOf(third), BlocksOf(again), "the saved project reads back as another model");
  FuzzCheckEqual(Comparable(mv::test::WithoutProgId(mv::WriteZivText(third))), Comparable(resaved),
                 "the project saves differently each time");
  return 0;
}
