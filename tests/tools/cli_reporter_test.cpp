// velmora-cli's reporter: the outcome it falls back on when the job left
// none, the JSON line written from it, and the exit status it gives.
#include <gtest/gtest.h>

#include <cstdio>

#include "json_line.h"
#include "tools/cli_reporter.h"

namespace velmora {
namespace {

TEST(CliReporter, OutcomeFallsBackOnTheReportsAndWritesTheJsonLine) {
    std::FILE* sink = std::tmpfile();
    CliReporter rep(sink, false);
    rep.clone_progress(4096, 8192, 1e6);
    JobOutcome o = rep.outcome(true, 1.5);
    EXPECT_EQ(o.result, JobResult::cancelled);
    EXPECT_EQ(o.bytes, 4096u);
    EXPECT_EQ(outcome_json(o).dump(),
              test::json_line({.result = "cancelled", .bytes = 4096, .seconds = "1.5"}));
    EXPECT_EQ(outcome_exit_status(o), 1);
    EXPECT_EQ(rep.outcome(false, 1.5).result, JobResult::failed);
    rep.clone_succeeded();
    EXPECT_EQ(outcome_exit_status(rep.outcome(false, 2)), 0);

    JobOutcome own;  // the job's own outcome wins over what the reports showed
    own.result = JobResult::failed;
    own.bytes = 7;
    own.seconds = 0.25;
    own.verify = VerifyState::failed;
    own.mismatches = 3;
    rep.job_finished(own);
    test::JsonLine line{
        .result = "failed", .bytes = 7, .seconds = "0.25", .verified = false, .mismatches = 3};
    EXPECT_EQ(outcome_json(rep.outcome(false, 9)).dump(), test::json_line(line));
    own.disk_ids = DiskIds::new_ids;
    own.online = false;
    line.disk_ids = "new";
    line.online = false;
    EXPECT_EQ(outcome_json(own).dump(), test::json_line(line));
    std::fclose(sink);
}

TEST(CliReporter, UnreadableSectorsGiveExitThreeOnlyWhenTheCloneFinished) {
    JobOutcome o;
    o.result = JobResult::ok;
    o.bytes = 8192;
    o.seconds = 2;
    o.unreadable = {{512, 1024}, {4096, 512}};
    o.unreadable_bytes = 1536;
    EXPECT_EQ(outcome_json(o).dump(),
              test::json_line({.bytes = 8192,
                               .seconds = "2.0",
                               .unreadable_bytes = 1536,
                               .unreadable_ranges = {{512, 1024}, {4096, 512}}}));
    EXPECT_EQ(outcome_exit_status(o), 3);
    o.result = JobResult::failed;  // a failure stays a failure, bad sectors or not
    EXPECT_EQ(outcome_exit_status(o), 1);
    o.result = JobResult::cancelled;
    EXPECT_EQ(outcome_exit_status(o), 1);
    o.result = JobResult::failed;  // stopped by a check before the first write
    o.refused_before_writing = true;
    EXPECT_EQ(outcome_exit_status(o), 2);
}

}  // namespace
}  // namespace velmora
