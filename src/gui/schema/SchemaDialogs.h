#pragma once
// The dialogs of the schema editor: the schema properties, the display of a
// brick, the pin filter and the properties of a comment.
#include <QDialog>
#include <functional>
#include <string>

#include "model/SchemaStorage.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

namespace mv {

class TslGlobalPinFilter;

// "Свойства схемы".
class TSchemaPropForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSchemaPropForm(QWidget* parent = nullptr);
  void Load(const TslSchema& s);
  QLineEdit* Alias() const { return alias_; }
  QSpinBox* SizeX() const { return x_; }
  QSpinBox* SizeY() const { return y_; }
  QCheckBox* DoubleBuffered() const { return dbuf_; }
  QCheckBox* Printable() const { return prn_; }

 private:
  QLineEdit* alias_;
  QSpinBox* x_;
  QSpinBox* y_;
  QCheckBox* dbuf_;
  QCheckBox* prn_;
};

// "Параметры фильтра": include and exclude masks, one a line.
class TPinFilterForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPinFilterForm(QWidget* parent = nullptr);
  // The lists as the schema keeps them (Windows-1251, CR LF between masks).
  void Load(const std::string& incl, const std::string& excl);
  std::string Incl() const;
  std::string Excl() const;
  QPlainTextEdit* InclEdit() const { return incl_; }
  QPlainTextEdit* ExclEdit() const { return excl_; }
  void ClearAll();  // "Очистить все"

 private:
  QPlainTextEdit* incl_;
  QPlainTextEdit* excl_;
};

// "Настройка параметров отображения блока": which pin filters a brick uses.
// The brick's own filter is edited on a copy kept until OK; the global
// filter of the block's type changes when its filter dialog closes with OK.
class TBrickDisplayForm : public QDialog {
  Q_OBJECT
 public:
  TBrickDisplayForm(const std::string& type, TslGlobalPinFilter& global, QWidget* parent = nullptr);
  void Load(const TslBrick& b);
  // The flags and the own filter into the brick.
  void Store(TslBrick& b) const;
  QCheckBox* UseOwn() const { return own_; }
  QCheckBox* UseGlobal() const { return global_; }
  void EditOwnFilter();
  void EditGlobalFilter();
  // Runs a filter dialog (tests answer it).
  std::function<bool(TPinFilterForm&)> runFilter;
  // The global filter changed.
  std::function<void()> globalChanged;

 private:
  std::string type_;
  TslGlobalPinFilter& filters_;
  QCheckBox* own_;
  QCheckBox* global_;
  std::string incl_, excl_;
};

// "Свойства комметария": edits the comment in place while open; Cancel puts
// back what it had.
class TCommentForm : public QDialog {
  Q_OBJECT
 public:
  // The comment is reached through a getter: the schema may be replaced
  // while the dialog is open (it never is by this dialog itself).
  TCommentForm(std::function<TslComment*()> comment, std::function<void()> changed, QWidget* parent = nullptr);
  QPlainTextEdit* Text() const { return text_; }
  QSpinBox* CommentWidth() const { return w_; }
  QSpinBox* CommentHeight() const { return h_; }
  QRadioButton* Alignment(int a) const { return align_[a]; }
  void ChooseFont();
  void ChooseBackground();
  void done(int r) override;

 private:
  void Apply();
  std::function<TslComment*()> comment_;
  std::function<void()> changed_;
  TslComment saved_;
  bool loading_ = true;
  QPlainTextEdit* text_;
  QSpinBox* w_;
  QSpinBox* h_;
  QRadioButton* align_[3];
};

}  // namespace mv
