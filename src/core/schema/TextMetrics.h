#pragma once
// Text widths for the geometry of schemas: brick widths follow the widths of
// their pin captions, marks the widths of their texts. The command line and
// the window measure with the same table, so a schema built anywhere has the
// same geometry.
#include <cstdint>
#include <string_view>

namespace mv {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // Width of a line of Windows-1251 text in pixels.
  virtual int32_t Width(std::string_view text) const = 0;
  // Height of a line in pixels.
  virtual int32_t Height() const = 0;
};

// DejaVu Sans at 7 points on a 96 dpi canvas (9 1/3 pixels to the em): the
// font schemas draw pin captions and marks in.
const TextMetrics& SchemaFont();
// The font's size in pixels the table assumes (the editor sets it on its font).
inline constexpr double kSchemaFontPixels = 28.0 / 3.0;

}  // namespace mv
