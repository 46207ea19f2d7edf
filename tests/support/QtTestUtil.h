#pragma once
// Helpers of the window tests.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

namespace mv::test {

// Answers the next modal dialog of type T: fill it, then accept or reject it
// unless it closed itself.
template <class T>
void WhenDialog(std::function<void(T*)> fill, bool accept = true) {
  QTimer::singleShot(0, [fill, accept] {
    for (int i = 0; i < 200; ++i) {
      if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
        fill(d);
        if (!d->isVisible()) return;
        if (accept)
          d->accept();
        else
          d->reject();
        return;
      }
      QTest::qWait(10);
    }
  });
}

}  // namespace mv::test
