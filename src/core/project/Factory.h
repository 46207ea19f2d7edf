#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../model/BaseDevice.h"
#include "../platform/ProgramFolder.h"

namespace mv {

class TProject;

// The 114 type names in factory order.
const std::vector<std::string>& TypeNames();
// A block object of the type, not yet constructed by CreateNew or
// CreateFromText; null for a name the factory does not know.
std::unique_ptr<TBaseDevice> MakeBlockObject(std::string_view type);
// The class name bound to a type name ("TDevTrig"), empty when unknown.
std::string ClassOfType(std::string_view type);

// Creates a block with its type's defaults and stores it at the address.
// A name the factory does not know creates nothing.
TBaseDevice* NewBlock(TProject& p, std::string_view type, unsigned addr);
// Creates a block from the project text and stores it at the address.
TBaseDevice* ReadBlock(TProject& p, TokenReader& body, unsigned addr, uint16_t order, std::string_view nameLine,
                       std::string_view type);

struct BlockSlot {
  bool ok = false;  // false when every address up to 0x6FFF is taken
  uint16_t addr = 0;
  uint16_t order = 0;
};
BlockSlot AllocBlockSlot(const TProject& p);

// Makes a tag name unique among the blocks of one type; true when it changed.
bool UniqueTagName(const TProject& p, std::string_view type, std::string& name, int ownAddr);

// Empties every input that refers to the block, frees it and clears its slot.
void RemoveBlock(TProject& p, unsigned addr);

// What "Создать" of the add-block dialog does, for callers without the dialog.
struct AddBlockResult {
  bool created = false;
  uint16_t addr = 0;
  std::string name;         // the block name as finally set
  std::string tagTemplate;  // the tag template as finally set (before transliteration)
};
AddBlockResult CreateBlockAsDialog(TProject& p, std::string_view type, std::string name, std::string tagTemplate,
                                   int32_t selectedGroupId);

// Catalogue tree of the add-block dialog: categories and their type nodes.
struct CatalogueCategory {
  std::string caption;
  std::vector<std::string> nodes;  // "TYPE - description"
};
const std::vector<CatalogueCategory>& Catalogue();
// The type of a catalogue node: the text before its first space.
std::string NodeType(std::string_view node);

// Types a platform supports ("cfg/bl_plc_N.dat" below the program folder);
// an empty list allows every type.
std::vector<std::string> AllowedTypes(const ProgramFolder& home, int platformId);
bool TypeAllowed(const std::vector<std::string>& allowed, std::string_view type);

}  // namespace mv
