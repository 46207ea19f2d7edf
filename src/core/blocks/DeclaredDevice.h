#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "../model/BaseDevice.h"
#include "Decl.h"

namespace mv {

// A block type whose new blocks get the components of its declaration. The
// reader sets up those components exactly as CreateNew does, then reads the
// body in the order the writer wrote it.
class TDeclaredDevice : public TBaseDevice {
 public:
  explicit TDeclaredDevice(const char* type) : type_(type), decl_(FindDecl(type)) {}
  void CreateNew() override;
  void CreateFromText(TokenReader& r, std::string_view nameLine, uint16_t order, uint16_t addr) override;
  void WriteText(std::string& out) const override;
  // The outputs the type's row names get their dialogs, the others the base rule.
  InitValueDialogKind InitValueDialog(int comp) const override;
  const TypeDecl& Decl() const { return *decl_; }

 protected:
  virtual void ReadBody(TokenReader& r) = 0;
  virtual void WriteBody(std::string& out) const = 0;
  const char* type_;

 private:
  const TypeDecl* decl_;
};

// The generic body: a reference line per input and a value line per parameter.
class TGenericDevice : public TDeclaredDevice {
 public:
  using TDeclaredDevice::TDeclaredDevice;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
};

// A labelled body: fixed lines, each a literal label and one reference or value.
enum class LineKind : uint8_t {
  Ref,       // a reference
  Val,       // a value
  Bits,      // a value as 16 binary digits
  NamedVal,  // a value, " //" and the component's name
};
struct LineDef {
  const char* label;
  LineKind kind;
  const char* comp;  // component name, or "#N" for the component at index N
};
struct BodyLine {
  std::string label;
  LineKind kind;
  size_t index;
};
// Resolves the component names of a type's line list once.
std::vector<BodyLine> MakeLines(const char* type, std::initializer_list<LineDef> defs);
// The same kind and label for the components first..last.
void AddLines(std::vector<BodyLine>& lines, const char* label, LineKind kind, size_t first, size_t last);

class TLabelledDevice : public TDeclaredDevice {
 public:
  TLabelledDevice(const char* type, const std::vector<BodyLine>& lines) : TDeclaredDevice(type), lines_(lines) {}

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  const std::vector<BodyLine>& lines_;
};

// Body helpers shared by the formats.
void WriteRefLine(std::string& out, const TBaseDevice& d, std::string_view label, size_t comp);
void WriteValLine(std::string& out, const TBaseDevice& d, std::string_view label, size_t comp);
void WriteNamedValLine(std::string& out, const TBaseDevice& d, size_t comp);  // value " //" name
void WriteCountLine(std::string& out, std::string_view label, size_t count);
// Reads a value token and takes the component name from a following "//" comment.
void ReadNamedVal(TokenReader& r, TDevComp& c);
// Name texts are kept to the record's 128 characters.
std::string CutName(std::string_view s);

}  // namespace mv
