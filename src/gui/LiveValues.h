#pragma once
// The online values of the running program as the window shows them: the
// debug link (COM or TCP) publishes them at its refresh period, the views
// (the lists' "Отлд" columns, the values beside the schema's output pins,
// the trend window) read them. One object for the window; inactive until a
// link is switched on.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace mv {

class LiveValues : public QObject {
  Q_OBJECT
 public:
  using TextOf = std::function<QString(uint16_t addr, size_t comp)>;
  explicit LiveValues(QObject* parent = nullptr) : QObject(parent) {}

  bool Active() const { return active_; }
  // The value of a component as the debug columns show it; empty when the
  // link has no valid value for it or no link is on.
  QString Text(uint16_t addr, size_t comp) const { return active_ && text_ ? text_(addr, comp) : QString(); }

  // The producer's side.
  void Start(TextOf text) {
    text_ = std::move(text);
    active_ = true;
    emit activeChanged(true);
  }
  void Stop() {
    active_ = false;
    text_ = nullptr;
    emit activeChanged(false);
    emit refreshed();
  }
  void Publish() { emit refreshed(); }

 signals:
  // New values arrived (the views repaint their value cells, nothing else).
  void refreshed();
  void activeChanged(bool active);

 private:
  bool active_ = false;
  TextOf text_;
};

}  // namespace mv
