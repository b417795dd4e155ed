/*
 * Checks how drawing times and processor use become a log line, from the wording up to the
 * recorder that supplies the frames. A window sums up frame timings, describe turns it into text,
 * and the log writes that text each minute and at a lightweight switch. Those tests run on a
 * manual clock with a supplied processor time, so the numbers are exact; the recorder test draws
 * real widgets.
 */
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "wait_until.h"

#include "ui/performance/frame_timing_recorder.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using services::describe;
using services::Micros;
using services::PerformanceLog;
using services::PerformanceWindow;

// With no frames the averages are a dash, not a division by zero.
TEST(PerformanceDescription, EmptyWindowAveragesAndCpu) {
  PerformanceWindow window;
  EXPECT_EQ(describe(window, Micros(60s), std::nullopt, 8),
            "0.0 frames/s, build - ms (max 0.0), raster - ms (max 0.0)");

  // Build averages 3001/3 = 1000.3 us, shown as 1.0 ms, and raster 12600/3 = 4200 us, shown as 4.2
  // ms. Processor time of 125000 us in one second is 12.5% of a core, and over 8 cores 1.5625%,
  // shown as 1.6%.
  window.addAll({{1000us, 2000us}, {1000us, 2500us}, {1001us, 8100us}});
  EXPECT_EQ(window.frames, 3);
  EXPECT_EQ(describe(window, Micros(1s), Micros(125000), 8),
            "3.0 frames/s, build 1.0 ms (max 1.0), raster 4.2 ms (max 8.1), cpu 12.5% of a core, 1.6% of 8");
  // A processor count of 0 drops the share of all cores and keeps the share of one.
  EXPECT_EQ(describe(window, Micros(1s), Micros(125000), 0),
            "3.0 frames/s, build 1.0 ms (max 1.0), raster 4.2 ms (max 8.1), cpu 12.5% of a core");
  window.clear();
  EXPECT_EQ(window.frames, 0);
  EXPECT_EQ(window.longestRaster, Micros(0));
}

TEST(PerformanceDescription, ProcessCpuTimeAndCores) {
  const auto cpu = services::processCpuTime();
  ASSERT_TRUE(cpu);
  EXPECT_GT(cpu->count(), 0);
  EXPECT_GT(services::processorCount(), 0u);
}

TEST(PerformanceLogTest, WritesEveryMinuteAndAtALightweightSwitch) {
  testing_support::ManualClock clock;
  testing_support::LogCapture capture;
  Micros cpu(1'000'000);
  bool lightweight = false;
  // The processor time is read through a reference, so the test sets the use of a window by adding
  // to it between steps.
  PerformanceLog log(capture.logger(), clock, clock, {[&cpu] { return std::optional<Micros>(cpu); }, 4});
  log.start({}, [&lightweight] { return lightweight; });
  log.start({}, [] { return true; });  // a second start changes nothing
  EXPECT_EQ(clock.activeTimers(), 1);

  // One frame in 60 s rounds to 0.0 frames/s yet still has averages. The 6 s of processor time are
  // 10% of a core and 2.5% of 4. "Lightweight off" also shows that the second start's function was
  // not taken.
  log.addFrames({{2000us, 3000us}});
  cpu += Micros(6s);
  clock.advance(60s);
  ASSERT_EQ(capture.count("performance: "), 1) << capture.dump();
  EXPECT_EQ(capture.entries().back().message,
            "performance: 0.0 frames/s, build 2.0 ms (max 2.0), raster 3.0 ms (max 3.0), cpu 10.0% of a core, "
            "2.5% of 4, lightweight off");
  EXPECT_EQ(capture.entries().back().level, foundation::Level::info);

  clock.advance(30s);
  // The new value is in place before the log is told, so the line must use the value remembered
  // from the window's beginning. The next 60 s then give exactly one more line, with the new
  // value.
  lightweight = true;
  log.lightweightChanged();  // the window so far, with the value it began with
  EXPECT_EQ(capture.entries().back().message,
            "performance: 0.0 frames/s, build - ms (max 0.0), raster - ms (max 0.0), cpu 0.0% of a core, "
            "0.0% of 4, lightweight off");
  clock.advance(60s);
  EXPECT_NE(capture.entries().back().message.find("lightweight on"), std::string::npos);
  EXPECT_EQ(capture.count("performance: "), 3);
}

// A missing reading leaves out both processor figures, although the core count is known, and the
// line is still written.
TEST(PerformanceLogTest, ACpuTimeThatCannotBeReadDropsOnlyTheCpuPart) {
  testing_support::ManualClock clock;
  testing_support::LogCapture capture;
  PerformanceLog log(capture.logger(), clock, clock, {[] { return std::optional<Micros>(); }, 4});
  log.start({}, [] { return false; });
  clock.advance(60s);
  EXPECT_EQ(capture.entries().back().message,
            "performance: 0.0 frames/s, build - ms (max 0.0), raster - ms (max 0.0), lightweight off");
}

TEST(FrameTimingRecorderTest, CountsTheFramesDrawnInTheWindow) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("frames"), &window);
  layout->addWidget(label);
  // Declared before the recorder, whose callback appends to it by reference, so it outlives the
  // recorder.
  std::vector<services::FrameTiming> frames;
  ui::FrameTimingRecorder recorder(&window, [&frames](const auto& batch) {
    frames.insert(frames.end(), batch.begin(), batch.end());
  });
  window.resize(300, 200);
  window.show();
  label->setText(QStringLiteral("changed"));
  ASSERT_TRUE(shell_test::waitUntil([&] { return !frames.empty(); }));
  // The count so far is the baseline: the label's next text has to bring a frame beyond it.
  const auto drawn = frames.size();
  QWidget other;  // another window's frames do not count
  other.show();
  other.update();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  label->setText(QStringLiteral("again"));
  ASSERT_TRUE(shell_test::waitUntil([&] { return frames.size() > drawn; }));
  for (const auto& frame : frames) {
    EXPECT_GE(frame.build.count(), 0);
    EXPECT_GE(frame.raster.count(), 0);
  }
}

}  // namespace
