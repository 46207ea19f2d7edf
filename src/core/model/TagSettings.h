#pragma once
// The state of the tag dialog with its enabling rules, apart from the window.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TProject;
class TBaseDevice;
class TDevComp;

struct TagDialogState {
  bool read = false, write = false;
  bool readEnabled = true, writeEnabled = true;
  bool saveEnabled = true, saveVisible = true;
  bool updateEnabled = true;  // also its visibility
  bool lowerEnabled = true;   // name, archive, message: also their visibility
  int update = 0;             // TagExtType
  int save = 0;               // TagSaveable
  std::string name;
  int32_t arcId = 0, mesId = 0;
  bool useText = false;
  std::string mesText, place;

  // Opening values of an output.
  static TagDialogState Open(const TDevComp& c);
  // The enabling rules for an output's access code.
  void ApplyRules(uint8_t access);
  // A click on read or write: the rules, then a new name as "..." gives.
  void ClickAccess(const TBaseDevice& d, size_t comp);
  // "Установить": false (and nothing changed) when the name is taken or empty.
  bool Apply(TProject& p, TBaseDevice& d, size_t comp) const;
  // "Уст. всем" over the type group.
  bool ApplyToGroup(TProject& p, const TBaseDevice& d, size_t comp, const std::vector<uint16_t>& group) const;
};

// The message of a refused name.
const char* TagNameTakenMessage();

}  // namespace mv
