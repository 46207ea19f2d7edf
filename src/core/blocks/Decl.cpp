/*
 * Builds the block-type registry from the rows of TypeTable.inc. ParseDecl turns each row's
 * component string into CompDecls, which are checked against the row's count and catalogue node
 * and then turned once into TDevComp templates. AllDecls keeps the result in a function-local
 * static that is built on the first call. FindDecl indexes that vector by type name in a second
 * static map whose keys are views into the vector's strings, so the vector must not change once
 * built. ApplyDecl copies a type's name and its prepared components onto a block. A faulty table
 * row throws std::runtime_error while the registry is being built.
 */
#include "Decl.h"

#include <stdexcept>
#include <unordered_map>

#include "../text/Str.h"
#include "DevAddedInputs.h"
#include "DevAnd.h"
#include "DevByte.h"
#include "DevImported.h"
#include "DevMcha.h"
#include "DevMdta.h"
#include "DevPtbl.h"
#include "DevRefa.h"
#include "DevSeq.h"
#include "GenericTypes.h"
#include "LabelledTypes.h"

namespace mv {
namespace {

// The maker for types with a class of their own; the declaration is not used.
template <class T>
std::unique_ptr<TBaseDevice> Make(const TypeDecl&) {
  return std::make_unique<T>();
}

// Generic blocks get their type name from the declaration.
std::unique_ptr<TBaseDevice> MakeGeneric(const TypeDecl& d) { return std::make_unique<TGenericDevice>(d.type.c_str()); }

// One table row. The count field is the number of components the comps string must parse into,
// which AllDecls checks.
struct Row {
  const char* type;
  const char* cls;
  BlockMaker make;
  int count;
  const char* comps;
  CataloguePlace place = {};
  std::array<OutputDialog, 2> dialogs = {};
};

const Row kRows[] = {
#include "TypeTable.inc"
};

// The text before the first space, or the whole node when it has none.
std::string_view NodeTypeOf(std::string_view node) { return node.substr(0, node.find(' ')); }

[[noreturn]] void Bad(std::string_view entry) { throw std::runtime_error("bad declaration entry: " + std::string(entry)); }

// `Name` at the front of s; returns the name and advances s.
std::string TakeQuoted(std::string_view& s, std::string_view entry) {
  // The name is everything between two backticks, with no escapes. For example, "`X` R" gives "X"
  // and leaves " R" in s.
  s = TrimView(s);
  if (s.empty() || s[0] != '`') Bad(entry);
  auto e = s.find('`', 1);
  if (e == std::string_view::npos) Bad(entry);
  std::string name(s.substr(1, e - 1));
  s = s.substr(e + 1);
  return name;
}

struct Run {
  bool hex = false;
  std::string from, to;
};

// "+a..b" or "+hex a..b" right after a name.
bool TakeRun(std::string_view& s, Run& run, std::string_view entry) {
  // The "+" must follow the closing backtick directly, because s is not trimmed after TakeQuoted.
  if (s.empty() || s[0] != '+') return false;
  s = s.substr(1);
  if (StartsWith(s, "hex ")) {
    run.hex = true;
    s = s.substr(4);
  }
  auto dots = s.find("..");
  if (dots == std::string_view::npos) Bad(entry);
  run.from = std::string(s.substr(0, dots));
  s = s.substr(dots + 2);
  // The end of the run stops at the next space. For example, "+01..12 R" gives from "01", to "12",
  // and leaves " R".
  size_t e = 0;
  while (e < s.size() && s[e] != ' ') ++e;
  run.to = std::string(s.substr(0, e));
  s = s.substr(e);
  return true;
}

std::vector<std::string> RunNames(const std::string& prefix, const Run& r) {
  std::vector<std::string> out;
  if (r.hex) {
    // Hex numbers are zero-padded to the length of from, so from "0A" gives every name at least
    // two digits.
    unsigned a = HexToWord(r.from), b = HexToWord(r.to);
    for (unsigned k = a; k <= b; ++k) {
      std::string d = HexTrim(k);
      while (d.size() < r.from.size()) d = "0" + d;
      out.push_back(prefix + d);
    }
  } else {
    int a = IntOr(r.from), b = IntOr(r.to);
    // Padding applies only when from has a leading zero and more than one digit. "+01..12" gives
    // "01" to "12", while "+1..12" gives "1" to "12". When from is greater than to, the run is
    // empty.
    bool pad = r.from.size() > 1 && r.from[0] == '0';
    for (int k = a; k <= b; ++k) {
      std::string d = DecStr(k);
      while (pad && d.size() < r.from.size()) d = "0" + d;
      out.push_back(prefix + d);
    }
  }
  return out;
}

// "R" sets access 2 and "W" sets access 1, and a later flag overwrites an earlier one. "init"
// takes the next word as the value; as the last word, or for any unknown word, the entry is
// rejected.
void ApplyFlags(std::string_view s, CompDecl& c, std::string_view entry) {
  auto words = SplitWords(TrimView(s), ' ');
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "R")
      c.access = 2;
    else if (words[i] == "W")
      c.access = 1;
    else if (words[i] == "P")
      c.initiated = true;
    else if (words[i] == "init" && i + 1 < words.size())
      c.value = std::string(words[++i]);
    else
      Bad(entry);
  }
}

}  // namespace

std::vector<CompDecl> ParseDecl(std::string_view text) {
  std::vector<CompDecl> out;
  for (auto rawEntry : SplitWords(text, ';')) {
    std::string_view entry = TrimView(rawEntry);
    if (entry.empty()) continue;
    std::string_view s = entry;
    CompDecl base;
    // A numFrom of -1 marks an entry without a component number.
    int numFrom = -1, numTo = -1;
    if (StartsWith(s, "in ")) {
      base.isInp = true;
      s = s.substr(3);
    } else if (StartsWith(s, "cfg ")) {
      // Configuration components get number 255.
      base.num = 255;
      s = s.substr(4);
    } else {
      size_t e = 0;
      while (e < s.size() && s[e] != ' ') ++e;
      std::string_view nums = s.substr(0, e);
      auto dash = nums.find('-');
      // "3-5" gives numFrom 3 and numTo 5, while "3" gives 3 for both. Only the part before the
      // dash is checked by ParseInt.
      numFrom = IntOr(nums.substr(0, dash));
      numTo = dash == std::string_view::npos ? numFrom : IntOr(nums.substr(dash + 1));
      if (!ParseInt(nums.substr(0, dash))) Bad(entry);
      base.isVar = true;
      s = s.substr(e);
    }
    std::string name = TakeQuoted(s, entry);
    Run run;
    bool isRun = TakeRun(s, run, entry);
    ApplyFlags(s, base, entry);
    std::vector<std::string> names;
    // A run expands into numbered names. A numbered entry without a run repeats the name, so "3-5
    // `X`" makes three components named X with numbers 3, 4 and 5.
    if (isRun)
      names = RunNames(name, run);
    else if (numFrom >= 0)
      names.assign(static_cast<size_t>(numTo - numFrom + 1), name);
    else
      names.push_back(name);
    // With both a run and numbers, the two lengths must match. "1-3 `D`+1..3" gives D1 to D3 with
    // numbers 1 to 3, whereas "1-2 `D`+1..3" throws.
    if (numFrom >= 0 && static_cast<int>(names.size()) != numTo - numFrom + 1) Bad(entry);
    for (size_t k = 0; k < names.size(); ++k) {
      CompDecl c = base;
      c.name = names[k];
      // The cast to uint8_t keeps the low 8 bits of the number.
      if (numFrom >= 0) c.num = static_cast<uint8_t>(numFrom + static_cast<int>(k));
      out.push_back(std::move(c));
    }
  }
  return out;
}

// Captions of the catalogue categories; their numeric prefixes follow the enum's order.
const char* CategoryCaption(Category c) {
  switch (c) {
    case Category::None: return "";
    case Category::Logic: return "01. ЛОГИЧЕСКИЕ";
    case Category::Timing: return "02. ВРЕМЯ И ИМПУЛЬСЫ";
    case Category::Variables: return "03. ПЕРЕМЕННЫЕ";
    case Category::Routes: return "04. УПРАВЛЕНИЕ МАРШРУТАМИ";
    case Category::Process: return "05. ТЕХНОЛОГИЧЕСКИЕ ЭЛЕМЕНТЫ";
    case Category::Special: return "06. СПЕЦИАЛИЗИРОВАННЫЕ ЭЛЕМЕНТЫ";
    case Category::PlatformI7188: return "07. ПЛАТФОРМА - ICP I-7188";
    case Category::PlatformTalvestra: return "08. ПЛАТФОРМА - Талвестра ПЛК";
    case Category::IoTalvestra: return "09. ВВОД-ВЫВОД - Модули Талвестра";
    case Category::IoDrives: return "10. ВВОД-ВЫВОД - Частотники и прочее";
    case Category::IoI7000: return "11. ВВОД-ВЫВОД - Модули I7000";
    case Category::IoOwen: return "12. ВВОД-ВЫВОД - Модули ОВЕН";
    case Category::Obsolete: return "УСТАРЕВШЕЕ";
  }
  return "";
}

const std::vector<TypeDecl>& AllDecls() {
  // C++ builds the static once, even with several threads. If the build throws, the exception
  // reaches the caller and the next call tries again.
  static const std::vector<TypeDecl> decls = [] {
    std::vector<TypeDecl> v;
    for (const auto& r : kRows) {
      TypeDecl d{r.type, r.cls, r.make, ParseDecl(r.comps), {}, r.place, r.dialogs};
      if (static_cast<int>(d.comps.size()) != r.count)
        throw std::runtime_error(std::string("component count of ") + r.type);
      // A catalogue node names its type first.
      if (d.place.category != Category::None && NodeTypeOf(d.place.node) != d.type)
        throw std::runtime_error(std::string("catalogue node of ") + r.type);
      // Only these fields are taken from the declaration; every other TDevComp field keeps its
      // default.
      for (const CompDecl& cd : d.comps) {
        TDevComp& c = d.made.emplace_back();
        c.Name = cd.name;
        c.IsInp = cd.isInp;
        c.IsVar = cd.isVar;
        c.Num = cd.num;
        c.Access = cd.access;
        c.Initiated = cd.initiated;
        c.Value = cd.value;
      }
      v.push_back(std::move(d));
    }
    return v;
  }();
  return decls;
}

const TypeDecl* FindDecl(std::string_view type) {
  // When two rows share a type name, the later one wins. The keys view the strings inside the
  // never-modified decls vector.
  static const std::unordered_map<std::string_view, const TypeDecl*> index = [] {
    std::unordered_map<std::string_view, const TypeDecl*> m;
    for (const auto& d : AllDecls()) m[d.type] = &d;
    return m;
  }();
  auto it = index.find(type);
  return it == index.end() ? nullptr : it->second;
}

// Entries whose kind is None are skipped, so an unused entry with number 0 never matches output 0.
InitValueDialogKind OutputDialogOf(const TypeDecl& decl, unsigned num) {
  for (const auto& o : decl.dialogs)
    if (o.kind != InitValueDialogKind::None && o.num == num) return o.kind;
  return InitValueDialogKind::None;
}

// A linear search that returns the first component with that name.
int DeclIndex(const TypeDecl& decl, std::string_view name) {
  for (size_t i = 0; i < decl.comps.size(); ++i)
    if (decl.comps[i].name == name) return static_cast<int>(i);
  return -1;
}

// Replaces any components the block already has with a copy of the prepared ones.
void ApplyDecl(TBaseDevice& d, const TypeDecl& decl) {
  d.DevType = decl.type;
  d.Comps = decl.made;
}

void ApplyDecl(TBaseDevice& d, std::string_view type) {
  const TypeDecl* decl = FindDecl(type);
  // An unknown type leaves the block unchanged.
  if (decl) ApplyDecl(d, *decl);
}

}  // namespace mv
