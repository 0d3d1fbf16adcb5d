#include "support/newton_fit.h"

#include <cmath>

namespace raffle::testing {

NewtonFit newton_fit(const CountArray& n, const CountArray& k, const RaffleData& data) {
    double b0 = 0.0;
    double b1 = 0.0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        double g0 = 0, g1 = 0, h00 = 0, h01 = 0, h11 = 0;
        for (int i = 0; i < data.N; ++i) {
            const auto row = static_cast<std::size_t>(i);
            const double q = std::log(static_cast<double>(data.rows[row].x) / data.rows[row].y);
            const double p = 1.0 / (1.0 + std::exp(-(b0 + b1 * q)));
            const double residual = k[row] - n[row] * p;
            const double weight = n[row] * p * (1.0 - p);
            g0 += residual;
            g1 += residual * q;
            h00 += weight;
            h01 += weight * q;
            h11 += weight * q * q;
        }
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

SyntheticData draw_synthetic_data(std::mt19937_64& engine, int rows, double r, double t,
                                  double low, double high, int min_trials, int max_trials) {
    SyntheticData out;
    out.data.N = rows;
    out.data.r0 = static_cast<float>(r);
    out.data.t0 = static_cast<float>(t);
    std::uniform_real_distribution<double> quantity(low, high);
    std::uniform_int_distribution<int> trials(min_trials, max_trials);
    for (int i = 0; i < rows; ++i) {
        const auto row = static_cast<std::size_t>(i);
        out.data.rows[row] = {static_cast<float>(quantity(engine)), static_cast<float>(quantity(engine))};
        const double x = out.data.rows[row].x;
        const double y = out.data.rows[row].y;
        const double p = 1.0 / (1.0 + r * std::pow(y / x, t));
        out.n[row] = trials(engine);
        std::binomial_distribution<int> successes(out.n[row], p);
        out.k[row] = successes(engine);
    }
    return out;
}

}  // namespace raffle::testing
