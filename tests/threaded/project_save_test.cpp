// Saving a project: the XML copy is made and written on a thread of its own
// while the project file is made.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "RichProject.h"
#include "TestUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

namespace mv {
namespace {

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
  EXPECT_EQ(test::WithoutProgId(test::ReadFile(dir / "big.ziv")), test::WithoutProgId(WriteZivText(p)));
}

}  // namespace
}  // namespace mv
