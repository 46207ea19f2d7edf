#pragma once
// The registry of block types: one row per type (TypeTable.inc) gives its
// name, its class, the maker of its objects, the components of a new block,
// its place in the add-block dialog's catalogue and the outputs whose initial
// value has a dialog of its own. The factory and the catalogue read it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../model/BaseDevice.h"

namespace mv {

// What CreateNew gives one component of a type.
struct CompDecl {
  std::string name;
  bool isInp = false;
  bool isVar = false;
  uint8_t num = 0;
  uint8_t access = 0;
  bool initiated = false;
  std::string value = "0";
};

// Categories of the add-block dialog's catalogue, in the order it shows them.
enum class Category : uint8_t {
  None,  // not offered: such blocks are only read from files
  Logic,
  Timing,
  Variables,
  Routes,
  Process,
  Special,
  PlatformI7188,
  PlatformTalvestra,
  IoTalvestra,
  IoDrives,
  IoI7000,
  IoOwen,
  Obsolete,
};
inline constexpr Category kLastCategory = Category::Obsolete;
const char* CategoryCaption(Category c);  // "" for None

// Where the catalogue offers a type.
struct CataloguePlace {
  Category category = Category::None;
  int position = 0;       // from 1 within the category
  const char* node = "";  // "TYPE - description"
};

// An output whose initial value is edited by a dialog of its own.
struct OutputDialog {
  uint8_t num = 0;
  InitValueDialogKind kind = InitValueDialogKind::None;  // None: an unused entry
};

struct TypeDecl;
using BlockMaker = std::unique_ptr<TBaseDevice> (*)(const TypeDecl&);

struct TypeDecl {
  std::string type;
  std::string cls;
  BlockMaker make = nullptr;
  std::vector<CompDecl> comps;
  std::vector<TDevComp> made;  // the components a new block gets, made once
  CataloguePlace place;
  std::array<OutputDialog, 2> dialogs{};
};

// The 114 types in factory order.
const std::vector<TypeDecl>& AllDecls();
const TypeDecl* FindDecl(std::string_view type);
// Sets DevType and the declared components of a new block.
void ApplyDecl(TBaseDevice& d, const TypeDecl& decl);
void ApplyDecl(TBaseDevice& d, std::string_view type);
// Index of the first declared component with that name.
int DeclIndex(const TypeDecl& decl, std::string_view name);
// The dialog an output number of the type has of its own; None when it has none.
InitValueDialogKind OutputDialogOf(const TypeDecl& decl, unsigned num);

// Parses one declaration in the table notation; throws std::runtime_error on a bad entry.
std::vector<CompDecl> ParseDecl(std::string_view text);

}  // namespace mv
