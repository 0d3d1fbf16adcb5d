#include "estimate/profile_likelihood.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "estimate/deterministic_math.h"
#include "estimate/line_search.h"

namespace raffle {

namespace {

// The first step away from the maximum, in ln r and (times max(1, t)) in t.
constexpr double FIRST_STEP = 0.05;

// How closely an inner maximisation brackets its argument, relative to max(1, |argument|).
constexpr double INNER_TOLERANCE = 1e-10;

struct ProfileValue {
    double value = 0.0;     // ln L - ln L_sat at the profile's inner maximum
    double argument = 0.0;  // where that maximum lies
    bool followed = true;   // the inner maximum lies within the range, not at a limit of it
};

// l(u, t) = ln L - ln L_sat at ln r = u, and its two profiles, each inner
// search starting where the last one ended.
class Profiles {
public:
    explicit Profiles(const LogLikelihoodTerms& terms) : terms_(&terms), rows_(terms.deviance_rows()) {}

    double at(double u, double t) const { return -binomial_deviance_sum(rows_, t, u); }
    double log_reference() const { return terms_->log_reference; }

    // max over t in [0, PROFILE_T_LIMIT]; t = 0 is the parameter's own edge.
    ProfileValue of_r(double u) {
        const LineMaximum best =
            maximise_concave([&](double t) { return at(u, t); }, 0.0, PROFILE_T_LIMIT, last_t_,
                             FIRST_STEP * std::max(1.0, last_t_), INNER_TOLERANCE * std::max(1.0, last_t_));
        last_t_ = best.argument;
        return {best.value, best.argument, !best.at_upper};
    }

    // max over u in [-PROFILE_LOG_R_LIMIT, PROFILE_LOG_R_LIMIT].
    ProfileValue of_t(double t) {
        const LineMaximum best =
            maximise_concave([&](double u) { return at(u, t); }, -PROFILE_LOG_R_LIMIT, PROFILE_LOG_R_LIMIT, last_u_,
                             FIRST_STEP, INNER_TOLERANCE * std::max(1.0, std::fabs(last_u_)));
        last_u_ = best.argument;
        return {best.value, best.argument, !best.at_lower && !best.at_upper};
    }

    void start_at(double u, double t) {
        last_u_ = u;
        last_t_ = t;
    }

private:
    const LogLikelihoodTerms* terms_;
    DevianceRows rows_;
    double last_u_ = 0.0;
    double last_t_ = 1.0;
};

struct Axis {
    double lower = 0.0;  // the range followed
    double upper = 0.0;
    double first_step = 0.0;
    double absolute_tolerance = 0.0;
    double relative_tolerance = 0.0;
};

// One end of the interval: from the maximum at `from` towards `edge`.
IntervalEnd find_end(const std::function<ProfileValue(double)>& profile, double from, double edge, const Axis& axis,
                     double maximum, double threshold) {
    const auto excess = [&](double s) {
        const ProfileValue p = profile(s);
        return p.followed ? 2.0 * (maximum - p.value) - threshold : NAN;
    };
    const double direction = edge >= from ? 1.0 : -1.0;
    double inside = from;
    double step = axis.first_step;
    for (;;) {
        const double s = direction > 0.0 ? std::min(edge, from + step) : std::max(edge, from - step);
        const ProfileValue p = profile(s);
        if (!p.followed) return {false, inside};
        if (2.0 * (maximum - p.value) >= threshold) {
            return {true, bisect_sign_change(excess, inside, s, axis.absolute_tolerance, axis.relative_tolerance)};
        }
        inside = s;
        if (s == edge) return {false, s};
        step *= 2.0;
    }
}

double finite_or(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

}  // namespace

ProfileIntervals profile_intervals(const ObservedFit& observed_fit, double threshold) {
    const LikelihoodModel& model = observed_fit.model();
    const Estimates& observed = observed_fit.estimates;
    ProfileIntervals result;
    result.threshold = threshold;
    if (!model.zero_quantity_rows().empty()) {
        result.outcome = ProfileOutcome::zero_quantity_rows;
        return result;
    }
    Profiles profiles(observed_fit.terms);

    // The maximum: l_t maximised over t, from the fitted estimate (or the
    // estimate itself, where the fit stands higher).
    const double log_r_fit = deterministic_log(std::fabs(observed.r));
    const double u_fit = std::clamp(finite_or(log_r_fit, log_r_fit > 0.0 ? PROFILE_LOG_R_LIMIT : -PROFILE_LOG_R_LIMIT),
                                    -PROFILE_LOG_R_LIMIT, PROFILE_LOG_R_LIMIT);
    const double t_fit = std::clamp(finite_or(std::fabs(observed.t), PROFILE_T_LIMIT), 0.0, PROFILE_T_LIMIT);
    profiles.start_at(u_fit, t_fit);
    const LineMaximum over_t =
        maximise_concave([&](double t) { return profiles.of_t(t).value; }, 0.0, PROFILE_T_LIMIT, t_fit,
                         FIRST_STEP * std::max(1.0, t_fit), INNER_TOLERANCE * std::max(1.0, t_fit));
    double t_max = over_t.argument;
    profiles.start_at(u_fit, t_max);
    const ProfileValue at_t_max = profiles.of_t(t_max);
    double u_max = at_t_max.argument;
    double maximum = std::max(over_t.value, at_t_max.value);
    const double at_fit = profiles.at(u_fit, t_fit);
    if (at_fit > maximum) {
        maximum = at_fit;
        u_max = u_fit;
        t_max = t_fit;
    }
    result.log_likelihood_max = maximum + profiles.log_reference();
    result.r_at_max = std::exp(u_max);
    result.t_at_max = t_max;

    const Axis log_r_axis{-PROFILE_LOG_R_LIMIT, PROFILE_LOG_R_LIMIT, FIRST_STEP, PROFILE_RELATIVE_TOLERANCE, 0.0};
    const Axis t_axis{0.0, PROFILE_T_LIMIT, FIRST_STEP * std::max(1.0, t_max), 0.0, PROFILE_RELATIVE_TOLERANCE};
    const auto of_r = [&](double u) { return profiles.of_r(u); };
    const auto of_t = [&](double t) { return profiles.of_t(t); };

    profiles.start_at(u_max, t_max);
    IntervalEnd lower = find_end(of_r, u_max, log_r_axis.lower, log_r_axis, maximum, threshold);
    profiles.start_at(u_max, t_max);
    IntervalEnd upper = find_end(of_r, u_max, log_r_axis.upper, log_r_axis, maximum, threshold);
    lower.value = std::exp(lower.value);
    upper.value = std::exp(upper.value);
    result.r = {lower, upper};

    profiles.start_at(u_max, t_max);
    result.t.lower = find_end(of_t, t_max, t_axis.lower, t_axis, maximum, threshold);
    profiles.start_at(u_max, t_max);
    result.t.upper = find_end(of_t, t_max, t_axis.upper, t_axis, maximum, threshold);
    return result;
}

double profile_threshold(double level) {
    if (!(level > 0.0 && level < 1.0)) return NAN;
    if (level == 0.95) return CHI_SQUARE_ONE_95;
    // 2 / sqrt(pi): erf(s) has the derivative 2 / sqrt(pi) e^(-s^2), erfc(s) its negative.
    constexpr double TWO_OVER_ROOT_PI = 1.1283791670955126;
    double s = 0.0;
    if (level >= 0.5) {
        // ln erfc(s) = ln(1 - level); 1 - level is exact here (Sterbenz).
        const double log_tail = std::log(1.0 - level);
        const auto step = [&](double at) {
            const double value = std::erfc(at);
            return at + (std::log(value) - log_tail) * value / (TWO_OVER_ROOT_PI * std::exp(-at * at));
        };
        s = step(0.0);  // at or above the root, and so is every step after it
        for (int i = 0; i < 200; ++i) {
            const double next = step(s);
            if (!(next < s)) break;  // no longer falling: at the root to rounding
            s = next;
        }
    } else {
        // ln erf(s) = ln level, for a level whose 1 - level would lose its digits.
        const double log_level = std::log(level);
        const auto step = [&](double at) {
            const double value = std::erf(at);
            return at - (std::log(value) - log_level) * value / (TWO_OVER_ROOT_PI * std::exp(-at * at));
        };
        s = level / TWO_OVER_ROOT_PI;  // erf(s) <= 2 s / sqrt(pi): at or below the root, as every step after it
        for (int i = 0; i < 200; ++i) {
            const double next = step(s);
            if (!(next > s)) break;  // no longer rising
            s = next;
        }
    }
    return 2.0 * s * s;
}

ProfileIntervals profile_intervals_at_level(const ObservedFit& observed, double level) {
    return profile_intervals(observed, profile_threshold(level));
}

ProfileInterval free_t_interval(const ObservedFit& observed, double r, double t, double threshold) {
    Profiles profiles(observed.terms);
    const double u = deterministic_log(std::fabs(r));
    profiles.start_at(u, t);
    const double maximum = std::max(profiles.at(u, t), profiles.of_t(t).value);
    const Axis t_axis{-PROFILE_T_LIMIT, PROFILE_T_LIMIT, FIRST_STEP * std::max(1.0, std::fabs(t)),
                      PROFILE_RELATIVE_TOLERANCE * 1e-3, PROFILE_RELATIVE_TOLERANCE};
    const auto of_t = [&](double s) { return profiles.of_t(s); };
    ProfileInterval interval;
    profiles.start_at(u, t);
    interval.lower = find_end(of_t, t, t_axis.lower, t_axis, maximum, threshold);
    profiles.start_at(u, t);
    interval.upper = find_end(of_t, t, t_axis.upper, t_axis, maximum, threshold);
    return interval;
}

}  // namespace raffle
