// Saving a project: the XML copy is made and written on a thread of its own
// while the project file is made.
#include <gtest/gtest.h>

#include "RichProject.h"
#include "TestUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

namespace mv {
namespace {

std::string WithoutProgId(const std::string& text) {
  auto b = text.find("%PROGID=");
  auto e = text.find('\n', b);
  return text.substr(0, b) + text.substr(e);
}

// The file is the whole text, in block order, though it spans many pieces;
// the project file beside it is the one the same project makes.
TEST(ProjectSave, TheXmlCopyOnDiskIsTheWholeText) {
  test::TempDir dir;
  TProject p;
  test::GenerateProject(p, 2000);
  ASSERT_TRUE(SaveProject(p, dir / "big.ziv").ok);
  std::string saved = test::ReadFile(dir / "big.mvp");
  ASSERT_GT(saved.size(), 3u << 20);
  EXPECT_TRUE(saved == WriteMvpText(p));
  EXPECT_EQ(WithoutProgId(test::ReadFile(dir / "big.ziv")), WithoutProgId(WriteZivText(p)));
}

}  // namespace
}  // namespace mv
