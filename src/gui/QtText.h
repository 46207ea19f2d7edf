#pragma once
// The one boundary between the core's Windows-1251 text and Qt's strings.
#include <QString>
#include <string>
#include <string_view>

namespace mv {

QString Q(std::string_view cp1251);
std::string S(const QString& s);

}  // namespace mv
