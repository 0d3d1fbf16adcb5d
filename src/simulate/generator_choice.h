// Which random source a run uses. Asked for (--generator), it is that one.
// Otherwise the classic source wherever it is sound, so that ordinary data
// give the results they always gave, and the precise source where it is not:
//  (a) coarse probabilities: a row whose classic simulated probability, a
//      whole number of the 32768 possible draws (its threshold / 32768),
//      moves its expected count by more than a tenth of its standard
//      deviation (taken as at least 1) under one of the run's nulls:
//          n |p_classic - p| > 0.1 max(1, sqrt(n p (1 - p))),
//      p the model's probability in the likelihood's log form;
//  (b) a stream that wraps: the classic draws of the run,
//      (nulls) x (sum of the positive row totals) x replicates, more than the
//      source's period of 2^32.
// A row whose probability has no value (NaN) is left out of (a): both
// sources count every trial as a success there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/data_set.h"
#include "simulate/generator_kind.h"

namespace raffle {

// The random source's period, in draws.
inline constexpr std::uint64_t CLASSIC_PERIOD = 1ull << 32;

// The shift of (a) above which the classic source is not sound, in standard deviations.
inline constexpr double COARSE_SHIFT_LIMIT = 0.1;

struct NullHypothesis {
    double r = 1.0;
    double t = 0.0;
};

enum class GeneratorReason { asked_for, classic_sound, coarse_probability, stream_wraps };

struct GeneratorChoice {
    GeneratorKind kind = GeneratorKind::classic;
    GeneratorReason reason = GeneratorReason::classic_sound;
    // (a): the row with the largest shift (numbered from 1), its null, the
    // model's and the classic probability, the shift in standard deviations.
    bool coarse = false;
    int row = 0;
    NullHypothesis null;
    double probability = 0.0;
    double classic_probability = 0.0;
    double shift = 0.0;
    // (b): the classic draws the run would take (at most 2^64 - 1).
    bool wraps = false;
    std::uint64_t draws = 0;
};

// The choice for a run of `replicates` replicates, each drawing one set of
// counts under every null.
GeneratorChoice choose_generator(std::optional<GeneratorKind> asked, const DataSet& data,
                                 std::span<const NullHypothesis> nulls, std::uint64_t replicates);

// Why, in a sentence without its end: for a note on standard error and the report.
std::string generator_reason_text(const GeneratorChoice& choice);

// A short fixed name of the reason, such as "stream_wraps".
const char* generator_reason_name(GeneratorReason reason);

}  // namespace raffle
