#include "run/job_wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/data_sets.h"

namespace raffle {
namespace {

AnalysisJob a_job() {
    AnalysisJob job;
    job.seed = RunSeed{4242u};
    job.plan.replicates = 3001;
    job.plan.block_size = 7;
    job.plan.threads = 3;
    job.plan.source.kind = GeneratorKind::precise;
    job.plan.source.reason = GeneratorReason::coarse_probability;
    job.plan.source.row = 8;
    job.plan.source.shift = 1.87;
    job.plan.memory_limit = 12345;  // stays with the rank that checked it
    job.data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\nleft over\n");
    job.hypotheses = {
        {"zero_t", given_null(1.5, 0.0), {0, 0}, {Statistic::t}},
        {"inputted", given_null(1.5, 0.7f), {1, 0}, {Statistic::r, Statistic::t, Statistic::likelihood_ratio}},
        {"free_r_zero_t", best_r_at_zero_t(), {2, 1}, {Statistic::t}},
    };
    return job;
}

std::vector<unsigned char> bytes_of(const AnalysisJob& job) {
    WireWriter out(job_wire_size(job));
    write_job(out, job);
    return out.bytes;
}

// A job read back is the job written, every field the drawing reads, and
// the bytes are exactly as many as its size says.
TEST(JobWire, AJobReadsBackAsWritten) {
    const AnalysisJob job = a_job();
    const std::vector<unsigned char> bytes = bytes_of(job);
    WireReader in(bytes);
    const AnalysisJob read = read_job(in);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(read.seed, job.seed);
    EXPECT_EQ(read.plan.replicates, 3001);
    EXPECT_EQ(read.plan.block_size, 7);
    EXPECT_EQ(read.plan.threads, 3);
    EXPECT_EQ(read.plan.source.kind, GeneratorKind::precise);
    EXPECT_EQ(read.plan.source.reason, GeneratorReason::coarse_probability);
    EXPECT_EQ(read.plan.source.row, 8);
    EXPECT_EQ(read.plan.source.shift, 1.87);
    EXPECT_EQ(read.plan.fits, job.plan.fits);
    EXPECT_EQ(read.plan.memory_limit, 0u);
    EXPECT_EQ(read.data.r0, job.data.r0);
    EXPECT_EQ(read.data.t0, job.data.t0);
    EXPECT_EQ(read.data.declared_rows, 3);
    EXPECT_EQ(read.data.fields_after_rows, job.data.fields_after_rows);
    ASSERT_EQ(read.data.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.data.rows[i].x, job.data.rows[i].x);
        EXPECT_EQ(read.data.rows[i].a, job.data.rows[i].a);
        EXPECT_EQ(read.data.rows[i].n, job.data.rows[i].n);
    }
    EXPECT_EQ(read.hypotheses, job.hypotheses);

    // A writer sized one byte short refuses the last field.
    WireWriter short_by_one(job_wire_size(job) - 1);
    EXPECT_THROW(write_job(short_by_one, job), std::logic_error);
}

// Bytes cut short anywhere, and counts beyond what a job may hold, are
// refused rather than read past their end.
TEST(JobWire, CutOrOversizedBytesAreRefused) {
    const std::vector<unsigned char> bytes = bytes_of(a_job());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        WireReader in(cut);
        EXPECT_THROW(read_job(in), std::runtime_error) << length;
    }
    // A row count beyond what a job may hold, or beyond the bytes that
    // follow (room for 2^31 rows is not made on the message's word).
    AnalysisJob no_rows = a_job();
    no_rows.data.rows.clear();
    no_rows.hypotheses.clear();
    for (const std::uint64_t rows :
         {static_cast<std::uint64_t>(MAX_ROWS) + 1, static_cast<std::uint64_t>(MAX_ROWS), std::uint64_t{1000}}) {
        std::vector<unsigned char> claimed = bytes_of(no_rows);
        // The rows' count, then the hypotheses' count, end the bytes.
        std::memcpy(claimed.data() + claimed.size() - 2 * sizeof rows, &rows, sizeof rows);
        WireReader in(claimed);
        EXPECT_THROW(read_job(in), std::runtime_error) << rows;
    }
}

}  // namespace
}  // namespace raffle
