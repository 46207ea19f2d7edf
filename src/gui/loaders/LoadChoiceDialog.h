#pragma once
// The choice of how to load into a running controller: with a stop, on the
// fly, or not at all.
#include <QDialog>

#include "load_i7188/ComLoad.h"

class QPushButton;

namespace mv {

class TLoaderADlg1Form : public QDialog {
  Q_OBJECT
 public:
  explicit TLoaderADlg1Form(QWidget* parent);

  // The TCP window disables the load on the fly.
  void SetHotAllowed(bool allowed);
  // 0 cancel, 1 load with stop, 2 load on the fly (the dialog's result).
  LoadChoice Choice() const { return static_cast<LoadChoice>(result()); }

  QPushButton* StopButton() const { return stopLoad_; }
  QPushButton* HotButton() const { return hotLoad_; }
  QPushButton* CancelButton() const { return cancel_; }

  // Shows the dialog over the parent and gives the choice.
  static LoadChoice Ask(QWidget* parent, bool hotAllowed);

 private:
  QPushButton* stopLoad_;
  QPushButton* hotLoad_;
  QPushButton* cancel_;
};

}  // namespace mv
