#pragma once
// The forms of a comparison for people and for programs: the text listing,
// the counts, and the JSON document. All Windows-1251 (the command line turns
// them into UTF-8 as it prints them).
#include <string>

#include "ProjectDiff.h"

namespace mv {

// Kind by kind: "+" added, "-" removed, "*" changed, then the changed fields
// as "caption: old -> new".
std::string DiffText(const ProjectDiff& d);
// One line per kind that changed: "Логические блоки: добавлено 1, удалено 0, изменено 2".
std::string DiffStat(const ProjectDiff& d);
// The stable machine form (see the README's "JSON output").
std::string DiffJson(const ProjectDiff& d, const std::string& oldName, const std::string& newName);
// A JSON string literal of a text (quotes and escapes; other bytes unchanged).
std::string JsonString(std::string_view s);

}  // namespace mv
