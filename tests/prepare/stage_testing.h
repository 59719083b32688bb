// tests/prepare/stage_testing.h: table-driven checks of one text-preparation
// stage, shared by the Chinese and English suites.
#ifndef QILVO_TESTS_PREPARE_STAGE_TESTING_H_
#define QILVO_TESTS_PREPARE_STAGE_TESTING_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session/fields.h"
#include "engine/session/session.h"

namespace qilvo::engine::testing {

struct StageCase {
  std::string why, in, want;
};

// Runs `stage` on each case's text in a fresh session and compares the
// WorkText it leaves.
inline void ExpectStage(void (*stage)(Session&), const std::vector<StageCase>& cases) {
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.why);
    StringFields fields;
    Session s(fields);
    s.WorkText = c.in;
    stage(s);
    EXPECT_EQ(s.WorkText, c.want);
  }
}

}  // namespace qilvo::engine::testing

#endif  // QILVO_TESTS_PREPARE_STAGE_TESTING_H_
