#pragma once
// What the group exchange needs from the project's schemas: the schema of a
// group as the text of a schema file that holds only it, and loading such a
// text into another group with the blocks it shows moved to their new
// addresses. The schema storage implements it; the exchange files only carry
// the text.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace mv {

class TProject;

class SchemaExchange {
 public:
  virtual ~SchemaExchange() = default;

  // The schema file text of the group's schema; false when the group has none.
  virtual bool SchemaText(const TProject& p, int32_t groupId, std::string& text) const = 0;

  // Whether Load can take the text. An import asks before it changes
  // anything, so a damaged schema file refuses the whole import.
  virtual bool Loadable(std::string_view text) const = 0;

  // The first schema of the text becomes the schema of the group (which has
  // none): its mark is mark(stored mark); every brick and line end whose
  // block address is a key of newAddr shows the block at the mapped address;
  // the others are dropped, since their addresses name unrelated blocks of
  // this project. Only called after Loadable said yes.
  virtual void Load(TProject& p, int32_t groupId, std::string_view text, const std::map<uint16_t, uint16_t>& newAddr,
                    const std::function<std::string(const std::string&)>& mark) const = 0;
};

}  // namespace mv
