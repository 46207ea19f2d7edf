#pragma once
// Pin filters: which inputs and outputs of a block its brick shows.
#include <map>
#include <string>
#include <string_view>

namespace mv {

class ProgramFolder;

// A filter is a pair of mask lists, one mask a line. A component name
// passes when no exclude mask matches it and either the include list is
// empty or an include mask matches it. Masks match as in the group filters;
// empty masks never match.
bool PinPasses(std::string_view name, std::string_view incl, std::string_view excl);

struct TslGlobalPinFilterRec {
  std::string PinIncl = "*";  // a fresh filter shows everything
  std::string PinExcl;
  bool operator==(const TslGlobalPinFilterRec&) const = default;
};

// The global pin filters, one per block type; type names compare without
// regard to letter case. Kept in cfg/mv_sl_gpf.dat of the program folder:
// read when the program starts, written when it ends.
class TslGlobalPinFilter {
 public:
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Table = std::map<std::string, TslGlobalPinFilterRec, NoCaseLess>;

  const TslGlobalPinFilterRec* Find(std::string_view type) const;
  // The type's entry for the filter dialog; a fresh one is added when the
  // type has none.
  TslGlobalPinFilterRec& Edit(std::string_view type);
  const Table& Entries() const { return table_; }
  void Clear() { table_.clear(); }

  // The file's text: root "root", one "gpf" a type (its text the type name,
  // children "pinincl" and "pinexcl"), in table order. Reading takes every
  // child of the root whatever its name; false when the text is not XML.
  std::string Write() const;
  bool Read(std::string_view text);
  // cfg/mv_sl_gpf.dat: a missing file leaves the table empty.
  bool Load(const ProgramFolder& home);
  bool Save(const ProgramFolder& home) const;

  bool operator==(const TslGlobalPinFilter& o) const { return table_ == o.table_; }

 private:
  Table table_;
};

}  // namespace mv
