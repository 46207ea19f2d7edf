/*
 * Converts between single-byte Windows-1251 strings and QString, one byte per UTF-16 unit;
 * characters that fromUnicode cannot map become '?'.
 */
#include "QtText.h"

#include "text/Cp1251.h"

namespace mv {

QString Q(std::string_view cp1251) {
  QString r;
  r.reserve(static_cast<qsizetype>(cp1251.size()));
  for (unsigned char b : cp1251) r.append(QChar(static_cast<char16_t>(cp1251::toUnicode(b))));
  return r;
}

std::string S(const QString& s) {
  std::string r;
  r.reserve(static_cast<size_t>(s.size()));
  for (QChar c : s) {
    int b = cp1251::fromUnicode(c.unicode());
    r += b < 0 ? '?' : static_cast<char>(b);
  }
  return r;
}

}  // namespace mv
