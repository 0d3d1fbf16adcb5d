/*
 * Turns a data set and one null's (r, t) into totals and integer thresholds, then hands those
 * arrays to a count kernel. Probabilities are worked out once, in simulation_rows; the drawing
 * functions read only integers. A kernel gets the generator state by value and returns how many
 * draws it took, so the caller must move its RandomSource on by that number before the next call,
 * or the same draws would be used twice. Whole and piecewise drawing share this step, and a
 * finished run leaves the source at the same place either way.
 */
#include "simulate/count_simulation.h"

#include <algorithm>
#include <cmath>

#include "estimate/deterministic_math.h"
#include "estimate/deterministic_power.h"
#include "simulate/count_simulation_kernels.h"

namespace raffle {

namespace {

CountSimulation chosen_simulation() {
    static const CountSimulation chosen = [] {
        CountSimulation widest = nullptr;
        // Each set that can run overwrites the one before, so the last in INSTRUCTION_SETS wins;
        // the list must run from narrowest to widest.
        for (const InstructionSet set : INSTRUCTION_SETS)
            if (const CountSimulationKernel* kernel = count_simulation_for(set)) widest = kernel->simulate;
        return widest;
    }();
    return chosen;
}

}  // namespace

double logistic(double z) {
    // The exponential is given a nonpositive argument on both branches, so e^z stays within 0..1
    // and the denominator within 1..2.
    if (z >= 0.0) return 1.0 / (1.0 + deterministic_exp_nonpositive(-z));
    const double e = deterministic_exp_nonpositive(z);
    return e / (1.0 + e);  // also NaN for a NaN z
}

double success_probability(double x, double y, double r, double t) {
    const double x_power = deterministic_pow(x, t);
    const double y_term = r * deterministic_pow(y, t);
    const double direct = x_power / (x_power + y_term);
    // A NaN x, y, r or t fails one of these tests and takes the direct form, which carries the NaN
    // through.
    const bool log_form_applies = x > 0.0 && y > 0.0 && r >= 0.0 && t != 0.0 && std::isfinite(t);
    if (!log_form_applies) return direct;
    // A zero y term is not a normal number, so r = 0 is let through by name. With x = y = 1e200, r
    // = 1 and t = 2 both powers overflow and direct is NaN; the log form gives z = 0 and p = 0.5.
    const bool direct_keeps_precision =
        std::isnormal(x_power) && (std::isnormal(y_term) || r == 0.0) && std::isfinite(x_power + y_term);
    if (direct_keeps_precision) return direct;
    return logistic(t * deterministic_log(x / y) - deterministic_log(r));
}

double success_log_odds(double x, double y, double r, double t) {
    r = std::fabs(r);
    t = std::fabs(t);
    if (std::isnan(r) || std::isnan(t)) return NAN;
    const double log_r = deterministic_log(r);
    // Tested before the quantities, so that zero quantities also give -ln r here.
    if (t == 0.0) return -log_r;
    if (x > 0.0 && y > 0.0) {
        const double log_ratio = deterministic_log(x / y);
        // Equal quantities with an infinite t would form infinity times 0, a NaN; the ratio's term
        // is held at 0 instead.
        return (log_ratio == 0.0 ? 0.0 : t * log_ratio) - log_r;
    }
    if (x == 0.0 && y == 0.0) return NAN;
    if (x == 0.0) return r > 0.0 ? -INFINITY : NAN;
    return std::isinf(r) ? NAN : INFINITY;
}

SimulationRows simulation_rows(const DataSet& data, double r, double t) {
    SimulationRows rows;
    rows.totals.reserve(data.rows.size());
    rows.thresholds.reserve(data.rows.size());
    for (const DataRow& row : data.rows) {
        const double p = success_probability(row.x, row.y, r, t);
        // The successful draws form a prefix 0 .. low - 1: find its end.
        int low = 0;
        int high = RANDOM_DRAW_MAX + 1;
        // Bisection: draws under low succeed and draws from high on fail. high starts one past the
        // largest draw so that "every draw succeeds" (p = 1 or NaN) can be the answer. For p = 0.5
        // draw 16383 succeeds and 16384 fails, so the search ends at 16384.
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (trial_succeeds(middle, p))
                low = middle + 1;
            else
                high = middle;
        }
        rows.totals.push_back(row.n);
        rows.thresholds.push_back(low);
    }
    return rows;
}

const CountSimulationKernel* count_simulation_for(InstructionSet set) {
    // Comes before any kernel is made, since a vector set's function may run only on a processor
    // that has its instructions.
    if (!processor_runs(set)) return nullptr;
    switch (set) {
        case InstructionSet::scalar: {
            // Static, so the returned pointer stays valid for the rest of the program.
            static const CountSimulationKernel scalar = scalar_count_simulation();
            return &scalar;
        }
        case InstructionSet::avx2:
            if constexpr (VECTOR_KERNELS_BUILT) {
                static const CountSimulationKernel avx2 = avx2_count_simulation();
                return &avx2;
            }
            break;
        case InstructionSet::avx512:
            if constexpr (VECTOR_KERNELS_BUILT) {
                static const CountSimulationKernel avx512 = avx512_count_simulation();
                return &avx512;
            }
            break;
    }
    return nullptr;
}

void simulate_counts(const SimulationRows& rows, RandomSource& random, std::span<std::int32_t> counts) {
    const std::uint64_t taken = chosen_simulation()(rows.totals.data(), rows.thresholds.data(), rows.totals.size(),
                                                    random.state, counts.data());
    advance_random(random, taken);
}

bool simulate_counts_in_pieces(const SimulationRows& rows, RandomSource& random, std::span<std::int32_t> counts,
                               const std::stop_token& stop, std::int32_t piece_trials) {
    const CountSimulation simulate = chosen_simulation();
    // At least 1, as a piece of 0 would never reduce remaining below. The 64-bit type keeps the
    // sum of trials from overflowing.
    const std::int64_t piece = std::max<std::int32_t>(1, piece_trials);
    const std::size_t row_count = rows.totals.size();
    std::size_t row = 0;
    while (row < row_count) {
        if (stop.stop_requested()) return false;
        // The next rows that fit in one piece together.
        std::size_t end = row;
        std::int64_t trials = 0;
        // Negative totals count as no trials, as in the kernels. With a piece of 8, totals 3, 4, 5
        // give a batch of the first two rows (7 trials), then one of the third.
        while (end < row_count && trials + std::max<std::int32_t>(0, rows.totals[end]) <= piece) {
            trials += std::max<std::int32_t>(0, rows.totals[end]);
            ++end;
        }
        if (end > row) {
            advance_random(random, simulate(rows.totals.data() + row, rows.thresholds.data() + row, end - row,
                                            random.state, counts.data() + row));
            row = end;
            continue;
        }
        // A row longer than a piece, in parts of one piece.
        std::int32_t remaining = rows.totals[row];
        std::int32_t successes = 0;
        while (remaining > 0) {
            if (stop.stop_requested()) return false;
            const auto part = static_cast<std::int32_t>(std::min<std::int64_t>(remaining, piece));
            std::int32_t part_successes = 0;
            advance_random(random, simulate(&part, rows.thresholds.data() + row, 1, random.state, &part_successes));
            successes += part_successes;
            remaining -= part;
        }
        // Written only once all parts are in, so a stop midway leaves this entry untouched.
        counts[row] = successes;
        ++row;
    }
    return true;
}

// Skips the same rows as the kernels' own tally, so it equals the number of draws they report.
std::uint64_t draws_per_simulation(const DataSet& data) {
    std::uint64_t draws = 0;
    for (const DataRow& row : data.rows)
        if (row.n > 0) draws += static_cast<std::uint64_t>(row.n);
    return draws;
}

}  // namespace raffle
