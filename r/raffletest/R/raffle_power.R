# raffle_power(): the power of each test of raffle_test() at alternatives
# (r1, t1), the program's --power, as a data frame of class
# c("raffle_power", "data.frame") with a plot method.

raffle_power <- function(data, r1, t1, power_replicates = 10000, alpha = 0.05, replicates = 1e5, seed = NULL,
                         threads = NULL, generator = NULL, free_r_test = FALSE, columns = NULL, null = NULL,
                         r0 = NULL, t0 = NULL, fit = "simplex") {
    data_name <- deparse1(substitute(data))
    if (!is.data.frame(data))
        stop("data must be a data frame with columns x, y, a and b", call. = FALSE)
    if (!is.numeric(r1) || !is.numeric(t1) || !length(r1) || !length(t1))
        stop("r1 and t1 must be numbers", call. = FALSE)
    if (length(r1) != length(t1) && length(r1) != 1L && length(t1) != 1L)
        stop("r1 and t1 must be of one length, or one of them a single number", call. = FALSE)
    alternatives <- data.frame(r1 = as.double(r1), t1 = as.double(t1))
    if (any(!is.finite(alternatives$r1) | !is.finite(alternatives$t1) | alternatives$r1 < 0 |
            alternatives$t1 < 0))
        stop("an alternative is outside the model's range: r1 and t1 must be finite numbers of 0 or more",
             call. = FALSE)
    power_replicates <- whole_number(power_replicates, "power_replicates", 1, 2147483647)
    if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha) || alpha <= 0 || alpha >= 1)
        stop("alpha must be a number between 0 and 1", call. = FALSE)
    names <- column_map(columns, names(data))
    options <- run_options(replicates, seed, threads, generator, free_r_test, fit)
    found <- run_raffle_test(data, names, null_hypothesis(null, r0, t0, data), options, data_name,
                             table_name = data_name, table_group = "",
                             power = list(r1 = alternatives$r1, t1 = alternatives$t1,
                                          replicates = power_replicates, alpha = as.double(alpha)))
    table <- data.frame(r1 = found$power$r1, t1 = found$power$t1, test = found$power$test,
                        rejections = found$power$rejections, power = found$power$power,
                        standard_error = found$power$standard_error, alpha = as.double(alpha),
                        power_replicates = power_replicates, stringsAsFactors = FALSE)
    attr(table, "null") <- found$null
    class(table) <- c("raffle_power", "data.frame")
    table
}

# Power against the alternative's parameter that varies (t1, unless only r1
# does), one line per test with its 95% Monte Carlo band, the level marked
# and the null's value beside it, where the power of each test is its size.
plot.raffle_power <- function(x, ...) {
    chkDots(...)
    frame <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
    along <- if (length(unique(frame$t1)) == 1L && length(unique(frame$r1)) > 1L) "r1" else "t1"
    null <- attr(x, "null")
    null_value <- if (along == "r1") null[1] else null[2]
    tests <- unique(frame$test)
    colours <- grDevices::hcl.colors(max(2L, length(tests)), "Dark 3")
    graphics::plot(range(frame[[along]], null_value), c(0, 1), type = "n", xlab = along, ylab = "power",
                   main = paste0("Power at alpha = ", format(frame$alpha[1])))
    graphics::abline(h = frame$alpha[1], lty = 3)
    graphics::abline(v = null_value, lty = 2, col = "grey50")
    for (i in seq_along(tests)) {
        rows <- frame[frame$test == tests[i], ]
        rows <- rows[order(rows[[along]]), ]
        band <- 1.959963984540054 * rows$standard_error
        graphics::polygon(c(rows[[along]], rev(rows[[along]])),
                          c(pmin(1, rows$power + band), rev(pmax(0, rows$power - band))),
                          col = grDevices::adjustcolor(colours[i], alpha.f = 0.25), border = NA)
        graphics::lines(rows[[along]], rows$power, col = colours[i], type = "b", pch = 19)
    }
    graphics::legend("bottomright", legend = tests, col = colours[seq_along(tests)], lty = 1, pch = 19, bty = "n")
    invisible(x)
}
