#pragma once
// The block editing commands of the main window, as operations on the
// project. Each returns whether it changed something; the callers refresh.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TProject;
class TBaseDevice;

// Inputs
bool ToggleInverter(TBaseDevice& d, size_t comp);  // only a reference to a block
bool SetInputEmpty(TBaseDevice& d, size_t comp);
bool SetInputConstant(TBaseDevice& d, size_t comp, uint8_t value);

// Tags on outputs
// A tag output loses its tag flag (its other fields stay); any other output
// becomes a tag as the tag dialog would make it with read (and write where
// allowed) switched on and a fresh unique external name.
bool ToggleTag(TBaseDevice& d, size_t comp);
// 1 bit, 2 byte, 3 word; a second use of the same kind clears it. Only for tags.
bool ToggleSaveKind(TBaseDevice& d, size_t comp, uint8_t kind);
// Every output variable that is not a tag becomes a request tag.
bool FullTagSetup(TBaseDevice& d);
bool RemoveAllTags(TBaseDevice& d);

// The type group: blocks of the same type among those given (the type node's blocks).
std::vector<uint16_t> TypeGroup(const TProject& p, const std::vector<uint16_t>& shown, const std::string& type);
// Outputs with the same number get the value read as a decimal integer.
size_t CopyValueToGroup(TProject& p, const std::vector<uint16_t>& group, const TBaseDevice& src, size_t comp);
// Components with the same name get the reference (the inverter stays).
size_t CopyRefToGroup(TProject& p, const std::vector<uint16_t>& group, const TBaseDevice& src, size_t comp);
// Outputs with the same number get the tag settings and a fresh external name.
size_t CopyTagSettingsToGroup(TProject& p, const std::vector<uint16_t>& group, const TBaseDevice& src, size_t comp);

// Correction of external tag names over the given blocks (tree order).
struct TagNameCorrection {
  size_t count = 0;
  std::string report;  // "Выполнено N коррекций:" ... or "Корректировать нечего."
};
TagNameCorrection CorrectTagNames(TProject& p, const std::vector<uint16_t>& blocks);

// Copies a block through the add-block procedure; the new address or -1.
int CopyBlock(TProject& p, const TBaseDevice& src, const std::string& name, const std::string& tagTemplate,
              const std::string& groupStr, int32_t selectedGroupId);

// Runs the command lists of all blocks in address order; true when something changed.
bool RunAllScripts(TProject& p);

// The inputs that refer to an output: (block address, component index), sorted
// as the references panel shows them.
struct ReferringInput {
  uint16_t addr;
  size_t comp;
  std::string inv, type, text;  // the panel's columns
};
std::vector<ReferringInput> ReferringInputs(const TProject& p, uint16_t addr, uint8_t num);

}  // namespace mv
