// A card played with --window where no window can be seen, and its end on
// signals under an X server of its own (Xvfb: skipped when missing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_run.h"

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

class CardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(ZV_BRISVANE, X_OK) != 0) GTEST_SKIP() << "brisvane is not built";
    dir_ = zvtest::MakeTempDir("zvwin");
    ASSERT_FALSE(dir_.empty());
    // A card: the player with a picture appended.
    card_ = dir_ + "/card";
    const std::string make = "cat " + zvtest::Quote(ZV_BRISVANE) + " " +
                             zvtest::Quote(std::string(ZV_SOURCE_DIR) + "/samples/harbour.avt") +
                             " > " + zvtest::Quote(card_) + " && chmod +x " + zvtest::Quote(card_);
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  void TearDown() override { zvtest::RemoveTempDir(dir_); }
  std::string dir_, card_;
};

TEST_F(CardWindow, RefusedWhereNothingWouldShow) {
  zvtest::ExpectRefusedWithoutDisplay({card_, "--window"}, "brisvane", dir_);
}

TEST_F(CardWindow, SignalsEndItWithTheirStatus) {
  zvtest::ExpectSignalsEndTheWindow({card_, "--window"}, "brisvane", dir_);
}

}  // namespace
