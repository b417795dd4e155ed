// Qt's QTRY_* waits, failing as GoogleTest failures.
//
// Qt's own QTRY_VERIFY and QTRY_COMPARE report a timed-out wait to QTest's
// logger and return from the function. Outside QTest::qExec there is no such
// logger, so under GoogleTest a wait that never came true ended the test
// early and the test still passed. Every test program includes this header
// before its sources (the build adds it with -include), so the same macros
// wait the same way (processing events, 30 s by default) and a wait that runs
// out fails the test with what it waited for.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_VERIFY2
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                 \
  do {                                                                              \
    if (!QTest::qWaitFor([&]() { return static_cast<bool>(expr); }, (timeout))) {   \
      GTEST_FAIL() << "waited " << (timeout) << " ms for " #expr ": " << (messageExpression); \
    }                                                                               \
  } while (false)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) QTRY_VERIFY2_WITH_TIMEOUT(expr, "never true", timeout)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)

#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                            \
  do {                                                                                \
    if (!QTest::qWaitFor([&]() { return (expr) == (expected); }, (timeout))) {        \
      GTEST_FAIL() << "waited " << (timeout) << " ms for " #expr " == " #expected     \
                   << "; it is " << ::testing::PrintToString(expr);                  \
    }                                                                                 \
  } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)
