// zevo --window where no window can be seen, and its end on signals under an
// X server of its own. Skipped when zevo is not built (Xvfb: when missing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/window_run.h"

namespace {

const std::string kZevo = ZV_ZEVO;

class ZevoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kZevo.c_str(), X_OK) != 0) GTEST_SKIP() << "zevo is not built";
    dir_ = zvtest::MakeTempDir("zvwin");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { zvtest::RemoveTempDir(dir_); }
  std::string dir_;
};

TEST_F(ZevoWindow, RefusedWhereNothingWouldShow) {
  zvtest::ExpectRefusedWithoutDisplay({kZevo, "--window"}, "zevo", dir_);
}

TEST_F(ZevoWindow, SignalsEndItWithTheirStatus) {
  zvtest::ExpectSignalsEndTheWindow({kZevo, "--window"}, "zevo", dir_);
}

}  // namespace
