#pragma once
// The main window of jtviewer: connection fields, the connect panel, the
// local filter with its history, and the table of tags whose values refresh
// every period and can be edited.
#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <QStyledItemDelegate>
#include <memory>

#include "online/JtbusLink.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QTimer;

namespace mv::viewer {

// The connect panel: a label that reacts to a click.
class ClickPanel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

// Tells the window when a value cell's editor opens and when its text is
// committed.
class ValueDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
 signals:
  void editStarted(const QModelIndex& index) const;
  void editCommitted(const QModelIndex& index, const QString& text) const;
};

class ViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  // iniPath: the settings file; args: the command-line arguments without
  // the program name.
  ViewerWindow(QString iniPath, const QStringList& args, QWidget* parent = nullptr);
  ~ViewerWindow() override;

  TJtbustcpClient& Client() { return link_.Client(); }
  // The connection worked and dropped; a new one is being tried.
  bool Reconnecting() const { return on_ && link_.Down(); }
  bool DesiredOn() const { return on_; }
  bool StartRequested() const { return start_; }
  int EditState() const { return editState_; }
  // Writes the six fields and the window bounds into the settings file.
  void SaveSettings();

  // Controls, named as the window names them.
  QLineEdit* edHost;
  QLineEdit* edPort;
  QLineEdit* edRemoteFilter;
  QLineEdit* edClientDescr;
  QLineEdit* edPeriod;
  QComboBox* cmbLocalFilter;
  QLabel* pnlTotal;
  QLabel* pnlListSize;
  ClickPanel* pnlConnect;
  QPlainTextEdit* memo;
  QTableWidget* grid;
  QTimer* timer;

 public slots:
  void ConnectClick();
  void TimerTick();
  void FillTable();
  void RefreshValues();
  void CopyToClipboard();

 protected:
  void showEvent(QShowEvent* e) override;
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildWindow();
  void LoadSettings(const QStringList& args);
  void ApplyLook();
  void PeriodEdited(const QString& text);
  void PeriodEditingFinished();
  void ApplyPeriod(int period);
  void FitNameColumn();
  void LocalFilterEntered();
  void EditStarted(const QModelIndex& index);
  void EditCommitted(const QModelIndex& index, const QString& text);
  void StartOnce();
  int RowPosition(int row) const;

  QString iniPath_;
  // The client, connected again after a drop (a first connect that fails
  // drops the viewer to disconnected).
  TJtbusLink link_;
  bool on_ = false;
  int listed_ = 0;
  int editState_ = 0;     // 0 none, 1 editing, 2 just committed
  int editedPos_ = -1;    // the tag position of the row being edited
  bool start_ = false;
  bool startDone_ = false;
  bool saved_ = false;
};

}  // namespace mv::viewer
