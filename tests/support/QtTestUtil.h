#pragma once
// Helpers of the window tests.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

// A fresh program folder for a window test below the temporary folder: cfg/
// with the given context help file, and Projects/.
inline std::string WindowTestHome(const char* name, const std::string& help = "") {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "cfg");
  std::filesystem::create_directories(home / "Projects");
  std::ofstream(home / "cfg" / "SpecHlp.dat", std::ios::binary) << help;
  return home.string();
}

}  // namespace mv::test
