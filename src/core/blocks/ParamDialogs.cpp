/*
 * Converts parameter values to and from the state of their dialogs: the OPER radio choice, the
 * eight PLRKS boxes, and the RKSV blocking and flag controls. Each ...Dialog function and its
 * ...Value partner are inverses over the bits they use. StoreInitValue writes a dialog's result as
 * decimal text through the project.
 */
#include "ParamDialogs.h"

#include <algorithm>

#include "../model/Project.h"
#include "../text/Str.h"

namespace mv {

const ParamDialogTexts kParamDialogTexts = {
    "Выбор типа операции",
    "Операция",
    "Установка значения Maska",
    "Каналы",
    "Неудобства связаны с аппаратной особенностью платы ввода данных от РКС",
    "Блокировка",
    "Устройство блокировано",
    "Output",
    "Флаги",
    "Включить триггер срабатывания",
    "Датчик тока (входное значение делится на 10 и отнимается 10)",
    "v = v * x / y",
    " X =",
    " Y =",
    "Ок",
    "Отмена",
};

const std::array<const char*, 15> kOperCaptions = {
    "=",   ">=",  "<=",  ">",   "<",  "+",  "--", "EOR", "MUL", "DIV",
    "MOD", "AND", "OR",  "%",   "(inp1 AND inp2)==inp2"};

// Codes 0-14 index kOperCaptions directly.
int OperDialogChoice(int32_t value) { return value >= 0 && value < 15 ? value : -1; }

// Each box switches eight input channels of the board; the boxes stand in
// the order of their first channel, which is not the order of the bits.
const std::array<PlrksBox, 8> kPlrksBoxes = {{
    {3, " 1, 17,  9, 33, 25, 41, 49, 57"},
    {0, " 2, 18, 10, 34, 26, 42, 50, 58"},
    {1, " 3, 19, 11, 35, 27, 43, 51, 59"},
    {2, " 4, 20, 12, 36, 28, 44, 52, 60"},
    {6, " 5, 21, 13, 37, 29, 45, 53, 61"},
    {4, " 6, 22, 14, 38, 30, 46, 54, 62"},
    {7, " 7, 23, 15, 39, 31, 47, 55, 63"},
    {5, " 8, 24, 16, 40, 32, 48, 56, 64"},
}};

std::array<bool, 8> PlrksDialogBoxes(int32_t value) {
  std::array<bool, 8> b{};
  // Box i shows bit kPlrksBoxes[i].bit; value 1 (bit 0) checks the second box, the one whose
  // channels start at 2; bits above 7 are ignored.
  for (size_t i = 0; i < 8; ++i) b[i] = (value >> kPlrksBoxes[i].bit) & 1;
  return b;
}

int32_t PlrksDialogValue(const std::array<bool, 8>& boxes) {
  int32_t v = 0;
  // Bits 3,0,1,2,6,4,7,5 each appear once, so any set of boxes gives a distinct value from 0 to
  // 255.
  for (size_t i = 0; i < 8; ++i)
    if (boxes[i]) v |= 1 << kPlrksBoxes[i].bit;
  return v;
}

// Blocked is bit 0; "1" is chosen only for exactly 3, so 2 opens unblocked.
RksvBlok RksvBlokDialog(int32_t value) { return {(value & 1) != 0, value == 3}; }

// Unblocked stores 0 whatever the radio button says.
int32_t RksvBlokValue(const RksvBlok& b) { return !b.blocked ? 0 : b.one ? 3 : 1; }

RksvFlags RksvFlagsDialog(int32_t value) {
  RksvFlags f;
  f.trigger = value & 1;
  f.current = (value >> 1) & 1;
  // Scaling counts as on when any of bits 2-15 is set; value 519 gives trigger, current, y 1, x 1.
  f.scaling = (value & 0xFFFC) != 0;
  if (f.scaling) {
    f.y = std::max(1, (value >> 2) & 0x7F);
    f.x = std::max(1, (value >> 9) & 0x7F);
  }
  return f;
}

int32_t RksvFlagsValue(const RksvFlags& f) {
  int32_t v = (f.trigger ? 1 : 0) | (f.current ? 2 : 0);
  // With trigger on, x 3 and y 5 give 1 + 1536 + 20 = 1557; scaling off drops x and y.
  if (f.scaling) v += std::clamp(f.x, 1, 127) * 512 + std::clamp(f.y, 1, 127) * 4;
  return v;
}

int32_t DialogValue(const TDevComp& c) { return IntOr(c.Value); }

EditResult StoreInitValue(TProject& p, unsigned addr, size_t comp, int32_t value) {
  const TBaseDevice* d = p.Dev(addr);
  if (!d || comp >= d->Comps.size()) return {};
  std::string text = DecStr(value);
  // Compares text, so "007" is rewritten as "7" and reported as a change.
  if (d->Comps[comp].Value == text) return {};
  p.Edit(addr)->Comps[comp].Value = std::move(text);
  return EditResult::Changed(static_cast<int>(comp));
}

}  // namespace mv
