#pragma once
// The window tests share one program (one link instead of one per file).
// Each test file ends with MV_GUI_TEST(ClassName) in place of QTEST_MAIN; the
// program runs the test class of the file named by its first argument
// ("main_window_test"), and passes the other arguments to Qt Test.
#include <QObject>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace mv::test {

using GuiTestMaker = std::function<std::unique_ptr<QObject>()>;

// Test classes by the base name of their file.
inline std::map<std::string, GuiTestMaker>& GuiTests() {
  static std::map<std::string, GuiTestMaker> tests;
  return tests;
}

struct GuiTestRegistrar {
  GuiTestRegistrar(const char* file, GuiTestMaker make) {
    std::string name = file;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    GuiTests()[name] = std::move(make);
  }
};

}  // namespace mv::test

#define MV_GUI_TEST(Class)                                                      \
  static const ::mv::test::GuiTestRegistrar mvGuiTestRegistrar##Class(__FILE__, \
                                                                      [] { return std::unique_ptr<QObject>(new Class); });
