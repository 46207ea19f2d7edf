#pragma once
// The group exchange's access to the project's schema storage.
#include "SchemaExchange.h"

namespace mv {

class StorageSchemaExchange : public SchemaExchange {
 public:
  bool SchemaText(const TProject& p, int32_t groupId, std::string& text) const override;
  bool Loadable(std::string_view text) const override;
  void Load(TProject& p, int32_t groupId, std::string_view text, const std::map<uint16_t, uint16_t>& newAddr,
            const std::function<std::string(const std::string&)>& mark) const override;
};

}  // namespace mv
