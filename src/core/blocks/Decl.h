#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../model/DevComp.h"

namespace mv {

class TBaseDevice;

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

struct TypeDecl {
  std::string type;
  std::string cls;
  std::vector<CompDecl> comps;
  std::vector<TDevComp> made;  // the components a new block gets, made once
};

// The 114 declarations in factory order.
const std::vector<TypeDecl>& AllDecls();
const TypeDecl* FindDecl(std::string_view type);
// Sets DevType and the declared components of a new block.
void ApplyDecl(TBaseDevice& d, const TypeDecl& decl);
void ApplyDecl(TBaseDevice& d, std::string_view type);
// Index of the first declared component with that name.
int DeclIndex(const TypeDecl& decl, std::string_view name);

// Parses one declaration in the table notation; throws std::runtime_error on a bad entry.
std::vector<CompDecl> ParseDecl(std::string_view text);

}  // namespace mv
