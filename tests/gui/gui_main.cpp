// The window tests' program: gui_tests TEST [Qt Test options], where TEST is
// the base name of a test file ("main_window_test"); without a name it lists them.
#include <QApplication>
#include <QTest>

#include <cstdio>

#include "GuiTestMain.h"

int main(int argc, char** argv) {
  const auto& tests = mv::test::GuiTests();
  auto it = argc >= 2 ? tests.find(argv[1]) : tests.end();
  if (it == tests.end()) {
    std::fputs("usage: gui_tests TEST [Qt Test options]; TEST is one of:\n", stderr);
    for (const auto& [name, make] : tests) std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
  }
  // What QTEST_MAIN does for a widget test, for the chosen class.
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  std::unique_ptr<QObject> test = it->second();
  argv[1] = argv[0];
  return QTest::qExec(test.get(), argc - 1, argv + 1);
}
