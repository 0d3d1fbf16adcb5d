# raffle_test(): the program's whole test on one data set, run by the
# compiled core, shaped into an object of class "raffle_test".

raffle_test <- function(data, ...) UseMethod("raffle_test")

raffle_test.data.frame <- function(data, r0 = 1, t0 = 1, replicates = 1e5, seed = NULL,
                                   threads = NULL, generator = NULL, ...) {
    missing_columns <- setdiff(c("x", "y", "a", "b"), names(data))
    if (length(missing_columns))
        stop("data has no column ", paste(missing_columns, collapse = ", "),
             ": it needs the columns x, y, a and b", call. = FALSE)
    # A data set read from a file carries its file's null hypothesis.
    if (missing(r0) && !is.null(attr(data, "r0"))) r0 <- attr(data, "r0")
    if (missing(t0) && !is.null(attr(data, "t0"))) t0 <- attr(data, "t0")
    fields_after_rows <- attr(data, "fields_after_rows")
    run_raffle_test(data$x, data$y, data$a, data$b, r0, t0, replicates, seed, threads, generator,
                    fields_after_rows = if (is.null(fields_after_rows)) 0 else fields_after_rows,
                    fields_after_rows_is_lower_bound = isTRUE(attr(data, "fields_after_rows_is_lower_bound")),
                    data_name = deparse1(substitute(data)))
}

raffle_test.default <- function(data, y, a, b, r0 = 1, t0 = 1, replicates = 1e5, seed = NULL,
                                threads = NULL, generator = NULL, ...) {
    if (missing(y) || missing(a) || missing(b))
        stop("give a data frame with columns x, y, a and b, or the four vectors x, y, a and b",
             call. = FALSE)
    run_raffle_test(data, y, a, b, r0, t0, replicates, seed, threads, generator, fields_after_rows = 0,
                    fields_after_rows_is_lower_bound = FALSE,
                    data_name = paste(deparse1(substitute(data)), deparse1(substitute(y)),
                                      deparse1(substitute(a)), deparse1(substitute(b)), sep = ", "))
}

# A whole number in [low, high], or an error naming the argument.
whole_number <- function(value, name, low, high) {
    if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != floor(value) ||
        value < low || value > high)
        stop(name, " must be a whole number from ", format(low, scientific = FALSE), " to ",
             format(high, scientific = FALSE), call. = FALSE)
    value
}

single_number <- function(value, name) {
    if (!is.numeric(value) || length(value) != 1L)
        stop(name, " must be a single number", call. = FALSE)
    as.double(value)
}

numeric_column <- function(value, name) {
    if (!is.numeric(value) && !is.logical(value))
        stop("column ", name, " must be numeric", call. = FALSE)
    as.double(value)
}

run_raffle_test <- function(x, y, a, b, r0, t0, replicates, seed, threads, generator,
                            fields_after_rows, fields_after_rows_is_lower_bound, data_name) {
    # First of all, and never recycled: a shorter column would otherwise be
    # repeated to the others' length by data.frame().
    lengths <- c(length(x), length(y), length(a), length(b))
    if (any(lengths != lengths[1]))
        stop("x, y, a and b differ in length: ", paste(lengths, collapse = ", "), call. = FALSE)
    replicates <- whole_number(replicates, "replicates", 1, 2147483647)
    # Without a seed, one from R's own generator, so that set.seed() repeats a run.
    if (is.null(seed)) seed <- floor(stats::runif(1L) * 4294967296)
    seed <- whole_number(seed, "seed", 0, 4294967295)
    threads <- if (is.null(threads)) 0 else whole_number(threads, "threads", 1, 4096)
    if (is.null(generator)) {
        generator <- ""
    } else if (!is.character(generator) || length(generator) != 1L ||
               !generator %in% c("classic", "precise")) {
        stop("generator must be \"classic\" or \"precise\"", call. = FALSE)
    }
    data <- data.frame(x = numeric_column(x, "x"), y = numeric_column(y, "y"),
                       a = numeric_column(a, "a"), b = numeric_column(b, "b"))
    found <- .run_test(data$x, data$y, data$a, data$b, single_number(r0, "r0"),
                       single_number(t0, "t0"), as.double(fields_after_rows),
                       isTRUE(fields_after_rows_is_lower_bound), seed,
                       as.integer(replicates), as.integer(threads), generator)
    result <- raffle_test_object(found, data, data_name)
    if (isTRUE(found$generator$note)) message("note: ", found$generator$message)
    for (text in result$warnings) warning(text, call. = FALSE)
    result
}

tests_frame <- function(tests) {
    rows <- lapply(tests, function(test) {
        data.frame(name = test$name, parameter = test$parameter, null_r = test$null_r,
                   null_t = test$null_t, estimate = test$estimate,
                   as.data.frame(test$proportion, stringsAsFactors = FALSE),
                   stringsAsFactors = FALSE)
    })
    do.call(rbind, rows)
}

raffle_test_object <- function(found, data, data_name) {
    intervals <- found$intervals
    end_value <- function(end) end$value
    confidence <- matrix(c(end_value(intervals$r_lower), end_value(intervals$t_lower),
                           end_value(intervals$r_upper), end_value(intervals$t_upper)),
                         nrow = 2L, dimnames = list(c("r", "t"), c("2.5 %", "97.5 %")))
    quantiles <- lapply(found$tests, function(test)
        stats::setNames(test$quantiles, paste0(100 * test$quantile_probabilities, "%")))
    names(quantiles) <- vapply(found$tests, function(test) test$name, "")
    joint <- c(list(statistic = found$joint$statistic, null_r = found$joint$null_r,
                    null_t = found$joint$null_t),
               found$joint$proportion,
               list(chi_square_degrees_of_freedom = found$joint$chi_square_degrees_of_freedom,
                    chi_square_p = found$joint$chi_square_p))
    structure(list(
        data = data,
        data_name = data_name,
        null = c(r0 = found$tests[[1]]$null_r, t0 = found$tests[[1]]$null_t),
        estimates = c(r = found$observed$r, t = found$observed$t),
        log_likelihood = found$observed$log_likelihood,
        evaluations = found$observed$evaluations,
        stopped_by_limit = found$observed$stopped_by_limit,
        tests = tests_frame(found$tests),
        reference_quantiles = quantiles,
        joint = joint,
        confint = confidence,
        profile = intervals,
        goodness_of_fit = found$goodness_of_fit,
        warnings = stats::setNames(found$warnings$message, found$warnings$kind),
        seed = found$seed,
        replicates = found$replicates,
        threads = found$threads,
        blocks = found$blocks,
        generator = found$generator[c("name", "reason", "message")],
        version = found$version,
        samples = found$samples
    ), class = "raffle_test")
}
