#pragma once
// A mounted exFAT loop card with loop devices admitted as removable media for the duration of a test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "loop_card.h"

namespace corvane::platform {

class LinuxCardTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto reason = testing::LoopCard::unavailable_reason()) GTEST_SKIP() << "Loop card tests skipped: " << *reason;
    ::setenv("CORVANE_ALLOW_LOOP_DEVICES", "1", 1);
    auto created = testing::LoopCard::create("A001");
    ASSERT_TRUE(created) << created.error();
    card = std::move(*created);
    ASSERT_LT(card->drive_number(), 80u) << card->device() << " is outside the drive-number scheme";
  }
  void TearDown() override {
    card.reset();
    ::unsetenv("CORVANE_ALLOW_LOOP_DEVICES");
  }

  std::unique_ptr<testing::LoopCard> card;
};

}  // namespace corvane::platform
