// The program's side of bench/newton_glm.sh: for one data file (any number
// of rows; read apart from the program's reader, which holds files to 1000
// rows), writes its rows with the quantities as the single-precision values
// the program holds (printed exactly, so that R reads the same numbers),
// prints the Newton fit's and the simplex's estimates of the observed counts,
// and times both fitters side by side on one thread over REPLICATES count
// sets drawn under the Newton fit (a parametric bootstrap): the best of three
// rounds, in microseconds per fit.
//
// Usage: raffle_newton_glm DATA_FILE ROWS_OUT REPLICATES
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "estimate/newton_fit.h"
#include "estimate/side_by_side_fitter.h"
#include "simulate/count_simulation.h"
#include "support/data_sets.h"

using namespace raffle;

namespace {

template <class Fitter>
double microseconds_per_fit(const LikelihoodModel& model, const std::vector<Counts>& sets, double& evaluations) {
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        Fitter fitter(model);
        std::size_t handed_out = 0;
        long total = 0;
        const auto start = std::chrono::steady_clock::now();
        fitter.fit_all(
            [&](std::span<std::int32_t> counts) -> long {
                if (handed_out == sets.size()) return -1;
                std::copy(sets[handed_out].begin(), sets[handed_out].end(), counts.begin());
                return static_cast<long>(handed_out++);
            },
            [&](long, const Estimates& estimates, const LogLikelihoodTerms&) { total += estimates.evaluations; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, 1e6 * seconds / static_cast<double>(sets.size()));
        evaluations = static_cast<double>(total) / static_cast<double>(sets.size());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATA_FILE ROWS_OUT REPLICATES\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const DataSet data = testing::data_set(text.str());
    if (data.row_count() == 0) {
        std::fprintf(stderr, "%s: no rows\n", argv[1]);
        return 1;
    }
    std::FILE* rows = std::fopen(argv[2], "w");
    if (rows == nullptr) return 1;
    for (const DataRow& row : data.rows)
        std::fprintf(rows, "%.17g %.17g %d %d\n", static_cast<double>(row.x), static_cast<double>(row.y), row.a, row.b);
    std::fclose(rows);

    const LikelihoodModel model(data);
    const Estimates newton = NewtonFitter(model).fit(observed_counts(data));
    const Estimates simplex = Fitter(model).fit(observed_counts(data));
    std::printf("newton %.17g %.17g %ld\n", newton.r, newton.t, newton.evaluations);
    std::printf("simplex %.17g %.17g %ld\n", simplex.r, simplex.t, simplex.evaluations);

    const long replicates = std::strtol(argv[3], nullptr, 10);
    const SimulationRows fitted = simulation_rows(data, static_cast<float>(newton.r), static_cast<float>(newton.t));
    RandomSource random;
    seed_random(random, 1u);
    std::vector<Counts> sets(static_cast<std::size_t>(replicates), Counts(data.rows.size()));
    for (Counts& counts : sets) simulate_counts(fitted, random, counts);
    double newton_passes = 0.0;
    double simplex_evaluations = 0.0;
    const double newton_time = microseconds_per_fit<NewtonFitter>(model, sets, newton_passes);
    const double simplex_time = microseconds_per_fit<SideBySideFitter>(model, sets, simplex_evaluations);
    std::printf("newton_time %.4g %.3g\n", newton_time, newton_passes);
    std::printf("simplex_time %.4g %.3g\n", simplex_time, simplex_evaluations);
    return 0;
}
