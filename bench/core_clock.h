// The core clock, measured: a chain of dependent integer additions, each of
// which waits for the one before and takes one cycle, run for a fixed CPU
// time. Its rate is the clock the core runs at while it runs (which a
// virtual machine without hardware counters does not report, and which is
// not the time-stamp counter's rate). Benchmarks divide by it to give
// figures in core cycles.
#pragma once

namespace raffle::bench {

// Dependent integer additions per second of this thread's CPU time, the best
// of a few short measurements (0 where the chain is not written for the
// processor).
double measure_core_clock_hz();

// The first measurement, kept for the run.
double core_clock_hz();

// Seconds of this thread's CPU time per dependent integer multiply, for a
// check of the calibration: a multiply's latency is three cycles on the
// processors this was measured on, so clock x this is about 3.
double seconds_per_dependent_multiply();

}  // namespace raffle::bench
