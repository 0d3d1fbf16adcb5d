# The result as a fitted model, against R's own fit of the same model: the
# logistic regression glm(cbind(a, b) ~ log(x / y), binomial), whose
# intercept is -log(r) and slope t; and broom's tables.

example_fit <- function(data) glm(cbind(a, b) ~ log(x / y), binomial, data = data)

# Data sets with t well above 0: the example, large counts, rows without trials.
model_cases <- function() {
    list(example = read_raffle_data(example_file()),
         large = data.frame(x = c(1, 2, 5, 3), y = c(3, 2, 1, 2), a = c(240, 510, 830, 600),
                            b = c(760, 490, 170, 420)),
         no_trials = data.frame(x = c(20, 35, 10, 50, 7), y = c(20, 15, 30, 25, 9), a = c(14, 25, 6, 31, 0),
                                b = c(16, 9, 22, 14, 0)))
}

test_that("logLik, AIC, BIC, nobs, fitted and residuals are the glm's", {
    for (name in names(model_cases())) {
        data <- model_cases()[[name]]
        result <- raffle_test(data, seed = 1, replicates = 20)
        fit <- example_fit(data)
        # The search stops within about 1e-5 of the maximum, where the
        # log-likelihood is flat: the same to 1e-8 (measured 4e-11).
        expect_equal(as.double(logLik(result)), as.double(logLik(fit)), tolerance = 1e-8, label = name)
        expect_identical(attr(logLik(result), "df"), attr(logLik(fit), "df"))
        expect_identical(nobs(result), nobs(fit))
        expect_equal(AIC(result), AIC(fit), tolerance = 1e-8)
        expect_equal(BIC(result), BIC(fit), tolerance = 1e-8)
        expect_equal(fitted(result), unname(fitted(fit)), tolerance = 1e-5)
        for (type in c("deviance", "pearson", "response"))
            expect_equal(residuals(result, type = type), unname(residuals(fit, type = type)), tolerance = 1e-4,
                         label = paste(name, type))
        expect_equal(predict(result, data.frame(x = c(3, 1), y = c(1, 3))),
                     unname(predict(fit, data.frame(x = c(3, 1), y = c(1, 3)), type = "response")),
                     tolerance = 1e-5)
    }
})

test_that("vcov is the inverse observed information on the (r, t) scale", {
    data <- read_raffle_data(example_file())
    result <- raffle_test(data, seed = 1, replicates = 20)
    covariance <- vcov(result)
    expect_identical(dimnames(covariance), list(c("r", "t"), c("r", "t")))
    # The glm's covariance of (-log r, t) carried over by the delta method.
    fit <- example_fit(data)
    jacobian <- diag(c(-exp(-coef(fit)[[1]]), 1))
    expect_equal(covariance, jacobian %*% vcov(fit) %*% jacobian, tolerance = 1e-4, ignore_attr = TRUE)
    # The inverse of the log-likelihood's numerical Hessian in (r, t) at the glm's maximum.
    log_likelihood <- function(parameters) {
        p <- parameters[2] * log(data$x / data$y) - log(parameters[1])
        sum(dbinom(data$a, data$a + data$b, plogis(p), log = TRUE))
    }
    hessian <- optimHess(c(exp(-coef(fit)[[1]]), coef(fit)[[2]]), log_likelihood)
    expect_equal(covariance, solve(-hessian), tolerance = 1e-4, ignore_attr = TRUE)
})

test_that("confint at any level is the glm's profile interval, to 1e-6 in t", {
    data <- read_raffle_data(example_file())
    result <- raffle_test(data, seed = 1, replicates = 20)
    fit <- example_fit(data)
    # MASS's profile on a grid fine enough that its spline between the
    # points is exact to about 1e-8 (its default grid of about 10 points is
    # off by about 1e-5).
    profile <- suppressWarnings(MASS:::profile.glm(fit, del = 0.05, maxsteps = 400, alpha = 1e-4))
    for (level in c(0.8, 0.9, 0.95, 0.99)) {
        ours <- confint(result, level = level)
        glm_interval <- confint(profile, level = level)
        expect_lt(max(abs(ours["t", ] - glm_interval[2, ])), 1e-6)
        expect_lt(max(abs(log(ours["r", ]) - rev(-glm_interval[1, ]))), 1e-6)
        expect_identical(colnames(ours), colnames(glm_interval))
    }
})

test_that("tidy and glance give broom's tables of the tests, the estimates and the run", {
    result <- raffle_test(read_raffle_data(example_file()), seed = 42, replicates = 2000, free_r_test = TRUE)
    tests <- tidy(result)
    expect_identical(names(tests), c("term", "null", "estimate", "statistic", "tail", "count", "replicates",
                                     "p.value", "p.std.error", "p.conf.low", "p.conf.high"))
    expect_identical(tests$term, c("r", "t", "t_zero", "t_zero_free_r", "joint"))
    expect_identical(tests$null[1:3], c("(1, 1)", "(1, 1)", "(1, 0)"))
    expect_identical(tests$count, c(result$tests$count, result$joint$count))
    expect_identical(tests$p.value, c(result$tests$p, result$p.value))
    expect_identical(tests$p.conf.high, c(result$tests$p_upper, result$joint$upper))
    expect_identical(tests$statistic[5], unname(result$statistic))

    with_intervals <- tidy(result, conf.int = TRUE, conf.level = 0.9)
    intervals <- confint(result, level = 0.9)
    expect_identical(with_intervals$conf.low, unname(c(intervals[c("r", "t", "t", "t"), 1], NA)))

    estimates <- tidy(result, component = "estimates")
    expect_identical(estimates$term, c("r", "t"))
    expect_identical(estimates$std.error, unname(sqrt(diag(vcov(result)))))
    expect_identical(estimates$conf.high, unname(confint(result)[, 2]))

    run <- glance(result)
    expect_identical(nrow(run), 1L)
    expect_identical(c(run$rows, run$trials, run$nobs), c(12L, 467, 12L), ignore_attr = TRUE)
    expect_identical(run$logLik, as.double(logLik(result)))
    expect_identical(run$AIC, AIC(result))
    expect_identical(c(run$deviance, run$df.residual),
                     c(result$goodness_of_fit$deviance, result$goodness_of_fit$degrees_of_freedom))
    expect_identical(c(run$replicates, run$seed, run$generator), c("2000", "42", "classic"),
                     ignore_attr = TRUE)
    # The goodness of fit's Monte Carlo p's, (count + 1) / (replicates + 1), after the columns before.
    fit <- result$goodness_of_fit
    expect_identical(c(run$deviance.monte.carlo.p, run$pearson.monte.carlo.p),
                     c(fit$deviance_monte_carlo_p, fit$pearson_monte_carlo_p))
    expect_identical(fit$monte_carlo_replicates, 2000L)
    expect_true(all(round(2001 * c(fit$deviance_monte_carlo_p, fit$pearson_monte_carlo_p)) >= 1))
    expect_identical(tail(names(run), 2), c("deviance.monte.carlo.p", "pearson.monte.carlo.p"))
    expect_identical(fit$chi_square_reason, NA_character_)
    expect_identical(result$joint$chi_square_reason, NA_character_)
    # broom's own generics are the package's.
    expect_identical(broom::tidy(result), tests)
})

test_that("a data frame with other column names gives the numbers of its columns as x, y, a and b", {
    data <- read_raffle_data(example_file())
    renamed <- data.frame(wins = data$a, left = data$x, losses = data$b, right = data$y)
    by_name <- raffle_test(renamed, columns = c(x = "left", y = "right", a = "wins", b = "losses"), seed = 5,
                           replicates = 300)
    in_order <- raffle_test(renamed, columns = c("left", "right", "wins", "losses"), seed = 5, replicates = 300)
    plain <- raffle_test(data, seed = 5, replicates = 300)
    expect_identical(by_name$tests, plain$tests)
    expect_identical(in_order$tests, plain$tests)
    expect_identical(predict(by_name, data.frame(left = 2, right = 1)), predict(plain, data.frame(x = 2, y = 1)))
    expect_error(predict(by_name, data.frame(x = 2, y = 1)), "the columns left and right")
})

test_that("the citation formats without a warning", {
    expect_silent(text <- format(citation("raffletest"), style = "text"))
    expect_match(text, "The raffletest developers (2027)", fixed = TRUE)
})
