/*
 * Measures how far the classic source would distort a run, picks a source from that, and puts the
 * reason into words. choose_generator takes both measurements before it looks at the request, so a
 * choice that was asked for still carries its coarse and wraps findings. A request comes first,
 * then a coarse probability, then a wrapping stream; with none of these the struct's defaults
 * stand. The text functions read only the finished choice.
 */
#include "simulate/generator_choice.h"

#include <cmath>
#include <limits>

#include "simulate/count_simulation.h"
#include "text/number_text.h"

namespace raffle {

namespace {

std::string null_text(const NullHypothesis& null) {
    std::string text = "(r, t) = (";
    text += general_text(null.r, 6);
    text += ", ";
    text += general_text(null.t, 6);
    text += ')';
    return text;
}

}  // namespace

GeneratorChoice choose_generator(std::optional<GeneratorKind> asked, const DataSet& data,
                                 std::span<const NullHypothesis> nulls, std::uint64_t replicates) {
    GeneratorChoice choice;
    std::uint64_t trials = 0;
    for (const DataRow& row : data.rows)
        if (row.n > 0) trials += static_cast<std::uint64_t>(row.n);
    const std::uint64_t per_replicate = nulls.size() * trials;  // below 2^44
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // The product is held at the largest value instead of wrapping, and the zero test guards the
    // division. With 2^40 draws per replicate and 2^24 replicates the product would be 2^64; the
    // quotient is 2^24 - 1, so the largest value is stored.
    choice.draws = per_replicate == 0 || replicates <= most / per_replicate ? per_replicate * replicates : most;
    // A run of exactly one period repeats no draw, so it does not count as wrapping.
    choice.wraps = choice.draws > CLASSIC_PERIOD;

    for (const NullHypothesis& null : nulls) {
        const SimulationRows classic = simulation_rows(data, null.r, null.t);
        for (std::size_t i = 0; i < data.rows.size(); ++i) {
            const DataRow& row = data.rows[i];
            if (row.n <= 0) continue;
            const double p = logistic(success_log_odds(row.x, row.y, null.r, null.t));
            if (std::isnan(p)) continue;
            const double n = row.n;
            const double classic_p = classic.thresholds[i] / 32768.0;
            const double deviation = std::sqrt(n * p * (1.0 - p));
            // The floor of 1 also avoids dividing by zero at p = 0 or 1. For n = 100000 and p =
            // 0.00001 only draw 0 succeeds, so classic_p is 1 / 32768, about 0.0000305, and the
            // shift is about 2.05.
            const double shift = n * std::fabs(classic_p - p) / (deviation > 1.0 ? deviation : 1.0);
            // Strictly greater, so the first of equal shifts is kept. A shift within the limit is
            // not recorded and choice.shift stays 0.
            if (shift > COARSE_SHIFT_LIMIT && shift > choice.shift) {
                choice.coarse = true;
                choice.row = static_cast<int>(i) + 1;
                choice.null = null;
                choice.probability = p;
                choice.classic_probability = classic_p;
                choice.shift = shift;
            }
        }
    }

    if (asked) {
        choice.kind = *asked;
        choice.reason = GeneratorReason::asked_for;
    } else if (choice.coarse) {
        choice.kind = GeneratorKind::precise;
        choice.reason = GeneratorReason::coarse_probability;
    } else if (choice.wraps) {
        choice.kind = GeneratorKind::precise;
        choice.reason = GeneratorReason::stream_wraps;
    }
    return choice;
}

std::string generator_reason_text(const GeneratorChoice& choice) {
    // Rounded first, because the singular or plural below is chosen from the printed text and not
    // from the number.
    const std::string shift = general_text(choice.shift, 3);
    const std::string coarse = "row " + std::to_string(choice.row) + "'s probability " +
                               general_text(choice.probability, 4) + " under the null " + null_text(choice.null) +
                               " is " + general_text(choice.classic_probability, 4) +
                               " in the classic source's 15-bit draws, which moves its expected count by " + shift +
                               (shift == "1" ? " standard deviation" : " standard deviations");
    const std::string wraps = "the run would take " + std::to_string(choice.draws) +
                              " classic draws, more than the classic source's period of " +
                              std::to_string(CLASSIC_PERIOD);
    switch (choice.reason) {
        case GeneratorReason::asked_for:
            return std::string("the ") + generator_name(choice.kind) + " source was asked for";
        case GeneratorReason::classic_sound: return "the classic source is sound on these data";
        // The coarse finding wins over a wrapping stream when both hold, so the second is appended
        // here to keep it in the report.
        case GeneratorReason::coarse_probability:
            return "the precise source is used: " + coarse + (choice.wraps ? "; and " + wraps : "");
        case GeneratorReason::stream_wraps: return "the precise source is used: " + wraps;
    }
    return {};
}

// The names are string literals: the caller never frees them.
const char* generator_reason_name(GeneratorReason reason) {
    switch (reason) {
        case GeneratorReason::asked_for: return "asked_for";
        case GeneratorReason::classic_sound: return "classic_sound";
        case GeneratorReason::coarse_probability: return "coarse_probability";
        case GeneratorReason::stream_wraps: return "stream_wraps";
    }
    return "unknown";
}

}  // namespace raffle
