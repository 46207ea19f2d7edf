#pragma once
// The dialogs of the parameters whose value is a code or a bit set with a
// meaning of its own (OPER operation, PLRKS channel mask, RKSV blocking and
// flags): what a dialog shows for a value and the value its OK stores.
// Which dialog a component gets: TBaseDevice::InitValueDialog.
#include <array>
#include <cstdint>
#include <string>

#include "../model/BaseDevice.h"

namespace mv {

class TProject;

// The texts the dialogs show (Windows-1251, as the core keeps text).
struct ParamDialogTexts {
  const char* operCaption;        // Выбор типа операции
  const char* operGroup;          // Операция
  const char* plrksCaption;       // Установка значения Maska
  const char* plrksGroup;         // Каналы
  const char* plrksNote;          // the note under the boxes
  const char* rksvBlokCaption;    // Блокировка
  const char* rksvBlokBox;        // Устройство блокировано
  const char* rksvBlokGroup;      // Output (radio buttons "0" and "1")
  const char* rksvFlagsCaption;   // Флаги
  const char* rksvFlagsTrigger;   // bit 0
  const char* rksvFlagsCurrent;   // bit 1
  const char* rksvFlagsScaling;   // v = v * x / y
  const char* rksvFlagsX;         // " X ="
  const char* rksvFlagsY;         // " Y ="
  const char* ok;                 // Ок
  const char* cancel;             // Отмена
};
extern const ParamDialogTexts kParamDialogTexts;

// OPER: fifteen operations, the code is the index.
extern const std::array<const char*, 15> kOperCaptions;
// The radio button checked on opening: the code, -1 for a value outside 0-14.
int OperDialogChoice(int32_t value);

// PLRKS: eight boxes in the order of their first input channel.
struct PlrksBox {
  int bit;
  const char* caption;
};
extern const std::array<PlrksBox, 8> kPlrksBoxes;
// The boxes (in their places on the form) checked for a value.
std::array<bool, 8> PlrksDialogBoxes(int32_t value);
// The value of the checked boxes, 0-255.
int32_t PlrksDialogValue(const std::array<bool, 8>& boxes);

// RKSV blocking: 0 not blocked, 1 held at 0, 3 held at 1.
struct RksvBlok {
  bool blocked = false;
  bool one = false;  // the radio button "1" (else "0")
};
RksvBlok RksvBlokDialog(int32_t value);
int32_t RksvBlokValue(const RksvBlok& b);

// RKSV flags: bit 0 trigger on response, bit 1 current sensor, bits 2-8 the
// divisor Y and bits 9-15 the multiplier X of the scaling v = v * x / y.
struct RksvFlags {
  bool trigger = false;
  bool current = false;
  bool scaling = false;
  int x = 1;  // 1-127
  int y = 1;  // 1-127
};
// X and Y are taken from their bits only when the scaling is on; the fields
// hold 1-127, so a zero field shows 1.
RksvFlags RksvFlagsDialog(int32_t value);
int32_t RksvFlagsValue(const RksvFlags& f);

// A dialog's OK on a component of the block at addr: the value as decimal
// text; unchanged when the block already holds it.
EditResult StoreInitValue(TProject& p, unsigned addr, size_t comp, int32_t value);
// The value a dialog opens on: the decimal Value, 0 when it is not a number.
int32_t DialogValue(const TDevComp& c);

}  // namespace mv
