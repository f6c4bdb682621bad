#pragma once
// A mounted exFAT loop card with loop devices admitted as removable media for the duration of a test.
#include <gtest/gtest.h>

#include "loop_card.h"
#include "scoped_environment.h"

namespace corvane::platform {

class LinuxCardTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto reason = testing::LoopCard::unavailable_reason()) GTEST_SKIP() << "Loop card tests skipped: " << *reason;
    environment_.set("CORVANE_ALLOW_LOOP_DEVICES", "1");
    auto created = testing::LoopCard::create("A001");
    ASSERT_TRUE(created) << created.error();
    card = std::move(*created);
  }
  void TearDown() override { card.reset(); }

  testing::ScopedEnvironment environment_;
  std::unique_ptr<testing::LoopCard> card;
};

}  // namespace corvane::platform
