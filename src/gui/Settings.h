#pragma once
// The window settings in "cfg/mv.ini" of the program folder: the file is
// parsed once for the whole program (ProgramFolder) and written at close.
#include <QObject>
#include <QRect>
#include <QString>
#include <string>

#include "platform/ProgramFolder.h"

class QSplitter;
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

// The size of a splitter's first pane as the settings keep it. A splitter
// shares out its room anew while the window is laid out (before it is shown,
// and while a pane is hidden), which would shrink the pane a little at every
// start; so the pane keeps the remembered size through every resize, until
// the person drags the handle, and Value() is what was set or dragged to.
class SplitterSize : public QObject {
 public:
  SplitterSize(QSplitter* splitter, int first);
  int Value() const { return first_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Apply();
  QSplitter* splitter_;
  int first_;
};

}  // namespace mv
