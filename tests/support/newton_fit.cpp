/*
 * Fits the model by Newton steps on its logistic form, measures how far counts lie from a given
 * (r, t), and draws random data sets with a known truth. The fit works in (b0, b1) and turns back
 * to r and t only on return, while the two measures and the generator use r and t directly.
 */
#include "support/newton_fit.h"

#include <cmath>

namespace raffle::testing {

NewtonFit newton_fit(const DataSet& data, std::span<const std::int32_t> k) {
    // Starting at zero means r = 1 and t = 0, so each row begins with p = 0.5.
    double b0 = 0.0;
    double b1 = 0.0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        double g0 = 0, g1 = 0, h00 = 0, h01 = 0, h11 = 0;
        for (std::size_t row = 0; row < data.rows.size(); ++row) {
            const double q = std::log(static_cast<double>(data.rows[row].x) / data.rows[row].y);
            const double p = 1.0 / (1.0 + std::exp(-(b0 + b1 * q)));
            const double trials = data.rows[row].n;
            const double residual = k[row] - trials * p;
            const double weight = trials * p * (1.0 - p);
            g0 += residual;
            g1 += residual * q;
            h00 += weight;
            h01 += weight * q;
            h11 += weight * q * q;
        }
        // Solves the 2 by 2 system of curvature and gradient by determinants. If det is zero, as
        // when no row has trials, the steps are not finite, the test below cannot pass, and the
        // result comes back after 200 rounds with converged false.
        const double det = h00 * h11 - h01 * h01;
        const double step0 = (h11 * g0 - h01 * g1) / det;
        const double step1 = (h00 * g1 - h01 * g0) / det;
        b0 += step0;
        b1 += step1;
        if (std::fabs(step0) < 1e-14 * (1 + std::fabs(b0)) && std::fabs(step1) < 1e-14 * (1 + std::fabs(b1)))
            return {std::exp(-b0), b1, true};
    }
    return {std::exp(-b0), b1, false};
}

namespace {

// This is x^t / (x^t + r y^t) divided through by x^t; x = 3, y = 1, r = 1, t = 1 gives 1 / (1 +
// 1/3) = 0.75.
double probability(const DataRow& row, double r, double t) {
    return 1.0 / (1.0 + r * std::pow(static_cast<double>(row.y) / row.x, t));
}

// k ln(k / m), 0 when k = 0.
double log_term(double k, double m) { return k > 0.0 ? k * std::log(k / m) : 0.0; }

}  // namespace

double reference_deviance(const DataSet& data, std::span<const std::int32_t> k, double r, double t) {
    double sum = 0.0;
    for (std::size_t row = 0; row < data.rows.size(); ++row) {
        const double n = data.rows[row].n;
        if (n <= 0) continue;
        const double p = probability(data.rows[row], r, t);
        // With n = 10, k = 8 and p = 0.5 the terms are 8 ln 1.6 and 2 ln 0.4, together about
        // 1.927, which doubles to 3.855.
        sum += log_term(k[row], n * p) + log_term(n - k[row], n * (1.0 - p));
    }
    return 2.0 * sum;
}

double reference_pearson(const DataSet& data, std::span<const std::int32_t> k, double r, double t) {
    double sum = 0.0;
    for (std::size_t row = 0; row < data.rows.size(); ++row) {
        const double n = data.rows[row].n;
        // A row without trials would divide 0 by 0 below. For comparison, 8 of 10 at p = 0.5 adds
        // 9 / 2.5 = 3.6.
        if (n <= 0) continue;
        const double p = probability(data.rows[row], r, t);
        sum += (k[row] - n * p) * (k[row] - n * p) / (n * p * (1.0 - p));
    }
    return sum;
}

DataSet draw_synthetic_data(std::mt19937_64& engine, int rows, double r, double t, double low, double high,
                            int min_trials, int max_trials) {
    DataSet out;
    out.declared_rows = rows;
    out.r0 = static_cast<float>(r);
    out.t0 = static_cast<float>(t);
    std::uniform_real_distribution<double> quantity(low, high);
    std::uniform_int_distribution<int> trials(min_trials, max_trials);
    for (int i = 0; i < rows; ++i) {
        DataRow row;
        // Each row takes x, y, the total and the successes from the engine in that order;
        // reordering them changes the data a seed yields.
        row.x = static_cast<float>(quantity(engine));
        row.y = static_cast<float>(quantity(engine));
        // Uses the quantities as already rounded to float, so the counts follow the very x and y
        // stored in the row.
        const double p = 1.0 / (1.0 + r * std::pow(static_cast<double>(row.y) / row.x, t));
        row.n = trials(engine);
        std::binomial_distribution<int> successes(row.n, p);
        row.a = successes(engine);
        row.b = row.n - row.a;
        out.rows.push_back(row);
    }
    return out;
}

}  // namespace raffle::testing
