/*
 * Builds the status texts for a lost, still missing or restored link, with the retry wait shown in
 * seconds.
 */
#include "Reconnect.h"

#include <cstdio>

namespace mv {

std::string LinkDownText(const std::string& what, const std::string& why, int retryMs, bool first) {
  char wait[32];
  // For example, 500 ms prints as "0.5".
  std::snprintf(wait, sizeof wait, "%.1f", retryMs / 1000.0);
  std::string s = first ? "Связь с " + what + " потеряна" : "Нет связи с " + what;
  if (!why.empty()) s += ": " + why;
  return s + ". Повтор через " + wait + " с";
}

std::string LinkUpText(const std::string& what) { return "Связь с " + what + " восстановлена"; }

}  // namespace mv
