#pragma once
// The window settings in "cfg/mv.ini" of the program folder: the file is
// parsed once for the whole program (ProgramFolder) and written at close.
#include <QRect>
#include <QString>
#include <string>

#include "platform/ProgramFolder.h"

class QWidget;

namespace mv {

class MvSettings {
 public:
  explicit MvSettings(ProgramFolder home) : home_(std::move(home)) {}
  const ProgramFolder& Home() const { return home_; }
  ProgramFolder& Home() { return home_; }
  bool Save() const { return home_.SaveConfig(); }

  int Int(const char* section, const std::string& key, int def) const { return home_.SettingInt(section, key, def); }
  void SetInt(const char* section, const std::string& key, int v) { home_.SetSettingInt(section, key, v); }
  std::string Str(const char* section, const std::string& key, const std::string& def = {}) const {
    return home_.Setting(section, key, def);
  }
  void SetStr(const char* section, const std::string& key, const std::string& v) { home_.SetSetting(section, key, v); }
  bool Has(const char* section, const std::string& key) const { return home_.Config().HasKey(section, key); }
  // Window bounds under Left/Top/Width/Height of a section.
  void RestoreBounds(QWidget* w, const char* section, QRect def) const;
  void StoreBounds(const QWidget* w, const char* section);

 private:
  ProgramFolder home_;
};

}  // namespace mv
