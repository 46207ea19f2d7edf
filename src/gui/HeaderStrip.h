#pragma once
// The header strip above the lists: address, order, type, name, thread and
// the number of groups that contain the selected block.
#include <QWidget>

class QLabel;

namespace mv {

class TBaseDevice;
class TProject;

class HeaderStrip : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderStrip(QWidget* parent = nullptr);
  // Shows a block (null: all empty).
  void Show(const TProject& p, const TBaseDevice* d);
  // The values joined by "|", for the tests.
  QString Text() const;

 signals:
  void threadClicked();
  void groupsClicked();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QLabel* addr_;
  QLabel* order_;
  QLabel* type_;
  QLabel* name_;
  QLabel* thread_;
  QLabel* groups_;
};

}  // namespace mv
