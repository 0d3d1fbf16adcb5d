# The methods of a "raffle_test" result: print in the manner of R's own
# tests, summary (the program's --summary block), the fitted model's methods
# (coef, vcov, logLik, nobs, confint, fitted, residuals, predict), broom's
# tidy and glance, as.data.frame and plot (the program's --plot picture).
#
# The model p = x^t / (x^t + r y^t) is the logistic regression
#     logit p = t ln(x / y) - ln r,
# glm(cbind(a, b) ~ log(x / y), binomial) with intercept -ln r and slope t,
# where the slope is at least 0 (the program estimates |t|). Its
# log-likelihood is that of the binomial counts, coefficients included.

test_label <- function(name) {
    c(r = "r", t = "t", t_zero = "t = 0", t_zero_free_r = "t = 0, r free", joint = "joint (LR)")[[name]]
}

# p as format.pval shows it, a count of 0 as below 1 / (B + 1), which no run
# of B replicates tells apart from 0 (the program's --summary does so too).
p_text <- function(p, count, bound, digits) {
    ifelse(count == 0, paste("<", bound), format.pval(p, digits = digits))
}

# "(r0, t0)" of each test, each number in its own shortest form.
null_texts <- function(r, t, digits = getOption("digits")) {
    shown <- function(value) vapply(value, format, "", digits = digits)
    sprintf("(%s, %s)", shown(r), shown(t))
}

counted <- function(count, one, many) paste(format(count, scientific = FALSE, big.mark = ""),
                                            if (count == 1) one else many)

print.raffle_test <- function(x, digits = getOption("digits"), ...) {
    chkDots(...)
    p_digits <- max(1L, digits - 3L)
    cat("\n\tMonte Carlo likelihood test of the fair raffle model\n\n")
    data <- x$data
    cat("data:  ", x$data.name, ", ", counted(nrow(data), "row", "rows"), ", ",
        counted(sum(data$a + data$b), "trial", "trials"), "\n", sep = "")
    cat("null hypothesis: (r, t) = (", format(x$null.value[["r"]], digits = digits), ", ",
        format(x$null.value[["t"]], digits = digits), ")\n", sep = "")
    cat(counted(x$replicates, "replicate", "replicates"), " under each null, seed ",
        format(x$seed, scientific = FALSE), ", ", x$generator$name, " random source",
        if (identical(x$fit, "newton")) ", fits by Newton's method", "\n", sep = "")
    cat("\nestimates with 95 percent profile-likelihood intervals:\n")
    print(cbind(estimate = x$estimates, lower = x$confint[, 1], upper = x$confint[, 2]), digits = digits)

    cat("\ntests (p = count / replicates, one-sided: the share of replicates at or beyond\n",
        "the estimate in the tail named; upper: as large or larger, lower: as small or smaller):\n",
        sep = "")
    tests <- x$tests
    joint <- x$joint
    shown <- data.frame(
        null = null_texts(c(tests$null_r, joint$null_r), c(tests$null_t, joint$null_t), digits),
        statistic = c(format(tests$estimate, digits = digits), format(joint$statistic, digits = digits)),
        tail = c(tests$tail, joint$tail),
        count = c(tests$count, joint$count),
        p = p_text(c(tests$p, joint$p), c(tests$count, joint$count), x$p_bound, p_digits),
        row.names = vapply(c(tests$name, "joint"), test_label, ""),
        stringsAsFactors = FALSE)
    print(shown, right = TRUE)
    cat("(the statistic is the estimate tested; for the joint test, the likelihood ratio\n",
        "2 (ln L(r, t) - ln L(r0, t0)), which the run's p.value is of)\n", sep = "")
    if (length(x$warnings)) {
        cat("\nwarnings:\n")
        for (text in x$warnings) cat(strwrap(text, indent = 2L, exdent = 4L), sep = "\n")
    }
    cat("\n")
    invisible(x)
}

summary.raffle_test <- function(object, ...) {
    chkDots(...)
    structure(list(text = object$summary_text, test = object), class = "summary.raffle_test")
}

print.summary.raffle_test <- function(x, ...) {
    chkDots(...)
    cat(x$text)
    invisible(x)
}

# The tests, one row per test, each with its null, estimate, tail, count, p
# and the Monte Carlo error of p: its standard error and Wilson's 95 percent
# interval of p (p_lower, p_upper).
as.data.frame.raffle_test <- function(x, row.names = NULL, optional = FALSE, ...) {
    chkDots(...)
    frame <- x$tests
    row.names(frame) <- if (is.null(row.names)) NULL else row.names
    frame
}

coef.raffle_test <- function(object, ...) {
    chkDots(...)
    object$estimates
}

# The model's success probability of each row at (r, t), from the logit
# t ln(x / y) - ln r (which keeps large quantities in range); t = 0 or
# x = y give the logit -ln r whatever the quantities are.
success_probability <- function(x, y, r, t) {
    log_ratio <- ifelse(x == y, 0, log(x) - log(y))
    stats::plogis(if (t == 0) rep(-log(r), length(x)) else t * log_ratio - log(r))
}

# The rows' trials n = a + b and share of successes a / n (0 where n = 0, as
# glm's binomial family takes it).
trials <- function(object) object$data$a + object$data$b
success_share <- function(object) {
    n <- trials(object)
    ifelse(n == 0, 0, object$data$a / n)
}

fitted.raffle_test <- function(object, ...) {
    chkDots(...)
    estimates <- object$estimates
    success_probability(object$data$x, object$data$y, estimates[["r"]], estimates[["t"]])
}

residuals.raffle_test <- function(object, type = c("deviance", "pearson", "response"), ...) {
    chkDots(...)
    type <- match.arg(type)
    p <- fitted(object)
    n <- trials(object)
    share <- success_share(object)
    switch(type,
           response = share - p,
           pearson = (share - p) * sqrt(n) / sqrt(p * (1 - p)),
           deviance = {
               # Each row's part of the deviance, 2 n [s ln(s / p) + (1 - s) ln((1 - s) / (1 - p))].
               term <- function(s, q) ifelse(s == 0, 0, s * log(s / q))
               sign(share - p) * sqrt(pmax(0, 2 * n * (term(share, p) + term(1 - share, 1 - p))))
           })
}

predict.raffle_test <- function(object, newdata = NULL, ...) {
    chkDots(...)
    if (is.null(newdata)) return(fitted(object))
    columns <- object$columns
    if (!is.data.frame(newdata) || !all(columns[c("x", "y")] %in% names(newdata)))
        stop("newdata must be a data frame with the columns ", columns[["x"]], " and ", columns[["y"]],
             call. = FALSE)
    estimates <- object$estimates
    success_probability(as.double(newdata[[columns[["x"]]]]), as.double(newdata[[columns[["y"]]]]),
                        estimates[["r"]], estimates[["t"]])
}

# The rows with trials, which glm counts as its observations.
nobs.raffle_test <- function(object, ...) {
    chkDots(...)
    sum(trials(object) > 0)
}

# Its observations, for BIC, are all the rows, as glm's logLik counts them
# (where nobs counts the rows with trials, as glm's nobs does).
logLik.raffle_test <- function(object, ...) {
    chkDots(...)
    structure(object$log_likelihood, df = 2L, nobs = nrow(object$data), class = "logLik")
}

# The inverse of the observed information at the estimates, on the (r, t)
# scale. In the logistic form, with beta = (-ln r, t) and the rows' z = (1,
# ln(x / y)), the information of beta is sum n p (1 - p) z z' (the canonical
# link makes the observed information equal the expected); r = exp(-beta_1)
# has dr / dbeta_1 = -r, so with J = diag(-r, 1) the covariance of (r, t) is
# J I^-1 J, the inverse of the information of (r, t) where the score is 0.
vcov.raffle_test <- function(object, ...) {
    chkDots(...)
    estimates <- object$estimates
    p <- fitted(object)
    weight <- trials(object) * p * (1 - p)
    data <- object$data
    log_ratio <- ifelse(data$x == data$y, 0, log(data$x) - log(data$y))
    information <- matrix(c(sum(weight), sum(weight * log_ratio), sum(weight * log_ratio),
                            sum(weight * log_ratio^2)), 2L)
    jacobian <- diag(c(-estimates[["r"]], 1))
    covariance <- jacobian %*% solve(information) %*% jacobian
    dimnames(covariance) <- list(c("r", "t"), c("r", "t"))
    covariance
}

confint.raffle_test <- function(object, parm, level = 0.95, ...) {
    chkDots(...)
    if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1)
        stop("level must be a number between 0 and 1", call. = FALSE)
    intervals <- if (level == 0.95) {
        object$confint
    } else {
        data <- object$data
        interval_matrix(.profile_intervals(data$x, data$y, data$a, data$b, unname(object$columns), level,
                                           object$fit),
                        level)
    }
    if (missing(parm)) return(intervals)
    intervals[parm, , drop = FALSE]
}

# component "tests": one row per test, the tests of r, t and t = 0 (and of
# t = 0 with r free, where it was asked for), then the joint likelihood-ratio
# test; with conf.int, the profile-likelihood interval of the parameter each
# tests. component "estimates": one row per parameter.
tidy.raffle_test <- function(x, component = c("tests", "estimates"), conf.int = FALSE, conf.level = 0.95, ...) {
    chkDots(...)
    component <- match.arg(component)
    if (component == "estimates") return(tidy_estimates(x, conf.level))
    tests <- x$tests
    joint <- x$joint
    frame <- data.frame(
        term = c(tests$name, "joint"),
        null = null_texts(c(tests$null_r, joint$null_r), c(tests$null_t, joint$null_t)),
        estimate = c(tests$estimate, NA),
        statistic = c(tests$estimate, joint$statistic),
        tail = c(tests$tail, joint$tail),
        count = c(tests$count, joint$count),
        replicates = c(tests$replicates, joint$replicates),
        p.value = c(tests$p, joint$p),
        p.std.error = c(tests$se, joint$se),
        p.conf.low = c(tests$p_lower, joint$lower),
        p.conf.high = c(tests$p_upper, joint$upper),
        stringsAsFactors = FALSE)
    if (isTRUE(conf.int)) {
        intervals <- confint(x, level = conf.level)
        parameter <- c(tests$parameter, NA)
        frame$conf.low <- unname(intervals[match(parameter, rownames(intervals)), 1])
        frame$conf.high <- unname(intervals[match(parameter, rownames(intervals)), 2])
    }
    tibble_if_there(frame)
}

# The estimates of r and t as a fitted model's terms: each with its standard
# error (from vcov) and profile-likelihood interval.
tidy_estimates <- function(x, conf.level = 0.95) {
    intervals <- confint(x, level = conf.level)
    tibble_if_there(data.frame(term = c("r", "t"), estimate = unname(x$estimates),
                               std.error = unname(sqrt(diag(vcov(x)))),
                               conf.low = unname(intervals[, 1]), conf.high = unname(intervals[, 2]),
                               stringsAsFactors = FALSE))
}

glance.raffle_test <- function(x, ...) {
    chkDots(...)
    fit <- x$goodness_of_fit
    computed <- isTRUE(fit$computed)
    log_likelihood <- logLik(x)
    tibble_if_there(data.frame(
        rows = nrow(x$data), trials = sum(trials(x)), nobs = nobs(x),
        logLik = as.double(log_likelihood), AIC = stats::AIC(log_likelihood), BIC = stats::BIC(log_likelihood),
        deviance = if (computed) fit$deviance else NA_real_,
        df.residual = if (computed) fit$degrees_of_freedom else NA_integer_,
        statistic = x$joint$statistic, p.value = x$joint$p,
        replicates = x$replicates, seed = x$seed, generator = x$generator$name,
        deviance.monte.carlo.p = if (computed) fit$deviance_monte_carlo_p else NA_real_,
        pearson.monte.carlo.p = if (computed) fit$pearson_monte_carlo_p else NA_real_,
        stringsAsFactors = FALSE))
}

# broom's tables are tibbles; a data frame where the tibble package is not there.
tibble_if_there <- function(frame) {
    if (requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(frame) else frame
}
