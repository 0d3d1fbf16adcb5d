// The time one replicate takes on one core, estimated from the data and the
// random source before any replicate runs, so that blocks of replicates can
// be sized to take a bounded time (reference_samples.h). A replicate of a
// phase draws the counts of every row under each of the phase's H hypotheses
// and fits each set:
//
//     seconds = H (draw + fit)
//     draw    = classic: rows c_row + trials c_trial    (one draw per trial)
//               precise: rows c_precise                 (a bounded draw per row)
//     fit     = E (c_evaluation + rows c_evaluation_row)
//
// E is the evaluations a fit takes. The true count is known only once the fit
// has run, so E is the mean measured on data sets like the one to run: about
// 140 where the rows hold up to about 2^15 trials each, and about 1200 from
// 2^20 trials a row on (the search's stopping rule takes more steps where the
// log-likelihood is that large), linear in log2 of the mean trials a row in
// between, which measured above the estimate there. A data set whose fits
// take many more than E (up to the search's limit, 2500) gets blocks longer
// in proportion. The constants are measured on an AMD EPYC Zen 5 core with
// the AVX-512 kernels by raffle_block_cost (bench/block_cost.cpp;
// doc/blocks.md gives the command and the figures); a slower core takes
// longer blocks in proportion too.
#pragma once

#include "data/data_set.h"
#include "simulate/generator_kind.h"

namespace raffle {

// Seconds per classic draw, per row and per trial.
inline constexpr double CLASSIC_DRAW_ROW_SECONDS = 1.5e-9;
inline constexpr double CLASSIC_DRAW_TRIAL_SECONDS = 0.08e-9;
// Seconds per precise draw of a row, whatever its trials.
inline constexpr double PRECISE_DRAW_ROW_SECONDS = 28e-9;
// The seconds of one evaluation: a fixed part (the search's step) and a part
// per row summed.
inline constexpr double EVALUATION_SECONDS = 12e-9;
inline constexpr double EVALUATION_ROW_SECONDS = 1.25e-9;
// A fit's evaluations: FEW_TRIALS_EVALUATIONS up to 2^FEW_TRIALS_LOG2 trials a
// row, MANY_TRIALS_EVALUATIONS from 2^MANY_TRIALS_LOG2 on.
inline constexpr double FEW_TRIALS_EVALUATIONS = 140.0;
inline constexpr double MANY_TRIALS_EVALUATIONS = 1200.0;
inline constexpr double FEW_TRIALS_LOG2 = 15.0;
inline constexpr double MANY_TRIALS_LOG2 = 20.0;

// E above, for the data's mean trials a row.
double fit_evaluations(const DataSet& data);

// One replicate of a phase of `hypotheses` hypotheses.
double replicate_seconds(const DataSet& data, GeneratorKind generator, int hypotheses);

}  // namespace raffle
