#include "TextMetrics.h"

#include <array>

namespace mv {
namespace {

// Advance widths of DejaVu Sans (version 2.37, DejaVuSans.ttf of Debian's
// fonts-dejavu-core) in font units, 2048 to the em, for every Windows-1251
// byte. Made once by a throwaway script that read the font's cmap (format 4)
// and hmtx tables and mapped each byte through the cp1251 codec; control
// characters and the unassigned 0x98 count 0. Kerning is not applied.
constexpr std::array<uint16_t, 256> kAdvance = {
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  // 0x00
       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  // 0x10
     651,  821,  942, 1716, 1303, 1946, 1597,  563,  799,  799, 1024, 1716,  651,  739,  651,  690,  // 0x20
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303,  690,  690, 1716, 1716, 1716, 1087,  // 0x30
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540,  604,  604, 1343, 1141, 1767, 1532, 1612,  // 0x40
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403,  799,  690,  799, 1716, 1024,  // 0x50
    1024, 1255, 1300, 1126, 1300, 1260,  721, 1300, 1298,  569,  569, 1186,  569, 1995, 1298, 1253,  // 0x60
    1300, 1300,  842, 1067,  803, 1298, 1212, 1675, 1212, 1212, 1075, 1303,  690, 1303, 1716, 1229,  // 0x70
    1610, 1249,  651, 1076, 1061, 2048, 1024, 1024, 1303, 2748, 2240,  819, 2140, 1454, 1610, 1540,  // 0x80
    1280,  651,  651, 1061, 1061, 1208, 1024, 2048,    0, 2048, 1848,  819, 1840, 1237, 1335, 1339,  // 0x90
     651, 1248, 1212,  604, 1303, 1249,  690, 1024, 1294, 2048, 1430, 1253, 1716,  739, 2048,  604,  // 0xA0
    1024, 1716,  604,  569, 1076, 1303, 1303,  651, 1260, 2130, 1124, 1253,  569, 1300, 1067,  569,  // 0xB0
    1401, 1405, 1405, 1249, 1600, 1294, 2206, 1313, 1532, 1532, 1454, 1540, 1767, 1540, 1612, 1540,  // 0xC0
    1235, 1430, 1251, 1248, 1763, 1403, 1590, 1404, 2190, 2240, 1705, 1807, 1405, 1430, 2211, 1423,  // 0xD0
    1255, 1263, 1207, 1076, 1416, 1260, 1845, 1089, 1331, 1331, 1237, 1309, 1545, 1339, 1253, 1339,  // 0xE0
    1300, 1126, 1193, 1212, 1751, 1212, 1394, 1210, 1874, 1929, 1447, 1617, 1207, 1124, 1724, 1232,  // 0xF0
};

constexpr int64_t kUnitsPerEm = 2048;
// The em is 7 points at 96 dpi: 28/3 pixels.
constexpr int64_t kEmNum = 28;
constexpr int64_t kEmDen = 3;
// Ascender 1901 plus descender 483 of the font's hhea table.
constexpr int64_t kLineUnits = 1901 + 483;

int32_t UnitsToPixels(int64_t units) {
  // Rounded up: a text never gets less room than it needs.
  const int64_t den = kUnitsPerEm * kEmDen;
  return static_cast<int32_t>((units * kEmNum + den - 1) / den);
}

class DejaVuSans7 final : public TextMetrics {
 public:
  int32_t Width(std::string_view text) const override {
    int64_t units = 0;
    for (char c : text) units += kAdvance[static_cast<unsigned char>(c)];
    return UnitsToPixels(units);
  }
  int32_t Height() const override { return UnitsToPixels(kLineUnits); }
};

}  // namespace

const TextMetrics& SchemaFont() {
  static const DejaVuSans7 font;
  return font;
}

}  // namespace mv
