#pragma once
// "cfg/mv.ini" of the program folder: read at start-up, written at close.
#include <QRect>
#include <QString>
#include <string>

#include "text/Ini.h"

class QWidget;

namespace mv {

class MvSettings {
 public:
  explicit MvSettings(std::string home);
  const std::string& Home() const { return home_; }
  std::string Path() const;
  // A missing or damaged file gives the defaults.
  void Load();
  bool Save() const;
  IniFile& Ini() { return ini_; }
  const IniFile& Ini() const { return ini_; }

  int Int(const char* section, const std::string& key, int def) const { return ini_.ReadInteger(section, key, def); }
  void SetInt(const char* section, const std::string& key, int v) { ini_.WriteInteger(section, key, v); }
  // Window bounds under Left/Top/Width/Height of a section.
  void RestoreBounds(QWidget* w, const char* section, QRect def) const;
  void StoreBounds(const QWidget* w, const char* section);

 private:
  std::string home_;
  IniFile ini_;
};

}  // namespace mv
