# The methods of a "raffle_test" result: print in the manner of R's own
# tests, summary, as.data.frame, coef, confint and plot.

test_label <- function(name) {
    c(r = "r", t = "t", t_zero = "t = 0")[[name]]
}

print.raffle_test <- function(x, digits = getOption("digits"), ...) {
    cat("\n\tMonte Carlo likelihood test of the fair raffle model\n\n")
    cat("data:  ", x$data_name, " (", nrow(x$data), " rows)\n", sep = "")
    cat("null hypothesis: r = ", format(x$null[["r0"]], digits = digits), ", t = ",
        format(x$null[["t0"]], digits = digits), "\n", sep = "")
    cat("replicates: ", format(x$replicates, scientific = FALSE), ", seed ",
        format(x$seed, scientific = FALSE), ", ", x$generator$name, " generator\n", sep = "")
    cat("\nestimates with 95 percent profile likelihood intervals:\n")
    estimates <- cbind(estimate = x$estimates, x$confint)
    print(estimates, digits = digits)
    cat("\ntests:\n")
    tests <- x$tests
    shown <- data.frame(null = sprintf("(%s, %s)", format(tests$null_r, digits = digits),
                                       format(tests$null_t, digits = digits)),
                        estimate = format(tests$estimate, digits = digits),
                        tail = tests$tail,
                        count = tests$count,
                        p = format(tests$p, digits = max(4L, digits - 3L)),
                        row.names = vapply(tests$name, test_label, ""))
    print(shown)
    if (length(x$warnings)) {
        cat("\nwarnings:\n")
        for (text in x$warnings) cat(strwrap(text, indent = 2L, exdent = 4L), sep = "\n")
    }
    cat("\n")
    invisible(x)
}

summary.raffle_test <- function(object, ...) {
    structure(list(test = object, table = as.data.frame(object)), class = "summary.raffle_test")
}

print.summary.raffle_test <- function(x, digits = getOption("digits"), ...) {
    object <- x$test
    print(object, digits = digits)
    cat("tests with their Monte Carlo error (Wilson's 95 percent interval of p):\n")
    print(x$table[c("name", "tail", "count", "replicates", "p", "p_plus_one", "se", "lower", "upper")],
          digits = digits, row.names = FALSE)
    cat("\nreference quantiles:\n")
    print(do.call(rbind, object$reference_quantiles), digits = digits)
    joint <- object$joint
    cat("\njoint likelihood-ratio test of (r, t) = (", format(joint$null_r, digits = digits), ", ",
        format(joint$null_t, digits = digits), "): statistic ", format(joint$statistic, digits = digits),
        ", p = ", format(joint$p, digits = max(4L, digits - 3L)), " (", joint$count, " of ",
        format(joint$replicates, scientific = FALSE), "), chi-square p = ",
        format(joint$chi_square_p, digits = max(4L, digits - 3L)), "\n", sep = "")
    cat("log-likelihood at the estimates: ", format(object$log_likelihood, digits = digits), "\n", sep = "")
    fit <- object$goodness_of_fit
    if (isTRUE(fit$computed) && is.na(fit$degrees_of_freedom)) {
        cat("goodness of fit: no degrees of freedom (", fit$rows, if (fit$rows == 1) " row" else " rows",
            " with trials)\n", sep = "")
    } else if (isTRUE(fit$computed)) {
        cat("goodness of fit: deviance ", format(fit$deviance, digits = digits), " on ",
            fit$degrees_of_freedom, " degrees of freedom (p = ", format(fit$deviance_p, digits = 4L),
            "), dispersion ", format(fit$dispersion, digits = 4L), "\n", sep = "")
    } else {
        cat("goodness of fit: not computed (", fit$reason, ")\n", sep = "")
    }
    cat("generator: ", object$generator$name, " (", object$generator$message, ")\n", sep = "")
    invisible(x)
}

as.data.frame.raffle_test <- function(x, row.names = NULL, optional = FALSE, ...) {
    tests <- x$tests
    frame <- data.frame(name = tests$name, parameter = tests$parameter, tail = tests$tail,
                        count = tests$count, replicates = tests$replicates, p = tests$p,
                        p_plus_one = tests$p_plus_one, se = tests$se, lower = tests$lower,
                        upper = tests$upper, stringsAsFactors = FALSE)
    if (!is.null(row.names)) row.names(frame) <- row.names
    frame
}

coef.raffle_test <- function(object, ...) object$estimates

confint.raffle_test <- function(object, parm, level = 0.95, ...) {
    if (!isTRUE(all.equal(level, 0.95)))
        stop("the profile likelihood intervals are computed at level 0.95 only", call. = FALSE)
    intervals <- object$confint
    if (missing(parm)) return(intervals)
    intervals[parm, , drop = FALSE]
}

plot.raffle_test <- function(x, breaks = 50, ...) {
    old <- par(mfrow = c(1L, 3L))
    on.exit(par(old))
    estimates <- x$estimates
    null <- x$null
    panels <- list(
        list(sample = x$samples$r, estimate = estimates[["r"]], null = null[["r0"]],
             main = sprintf("r under (%s, %s)", format(null[["r0"]]), format(null[["t0"]])), xlab = "r"),
        list(sample = x$samples$t, estimate = estimates[["t"]], null = null[["t0"]],
             main = sprintf("t under (%s, %s)", format(null[["r0"]]), format(null[["t0"]])), xlab = "t"),
        list(sample = x$samples$t_zero, estimate = estimates[["t"]], null = 0,
             main = sprintf("t under (%s, 0)", format(null[["r0"]])), xlab = "t"))
    for (panel in panels) {
        range <- range(panel$sample, panel$estimate, finite = TRUE)
        hist(panel$sample, breaks = breaks, xlim = range, main = panel$main, xlab = panel$xlab,
             col = "grey85", border = "grey60", ...)
        abline(v = panel$estimate, col = "red", lwd = 2)
    }
    invisible(x)
}
