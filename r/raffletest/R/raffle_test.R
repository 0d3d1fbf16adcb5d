# raffle_test(): the program's whole test on one data set, run by the
# compiled core, shaped into an object of class c("raffle_test", "htest");
# with `by`, one run per group and the program's --table as a data frame.
#
# Every option is a named argument and there is no `...`, so that a misspelt
# one is R's own error ("unused argument (relicates = 50)") rather than an
# option silently left at its default.

raffle_test <- function(data, y = NULL, a = NULL, b = NULL, null = NULL, replicates = 1e5, seed = NULL,
                        threads = NULL, generator = NULL, free_r_test = FALSE, columns = NULL, by = NULL,
                        r0 = NULL, t0 = NULL, fit = "simplex") {
    data_name <- deparse1(substitute(data))
    if (is.data.frame(data)) {
        if (!is.null(y) || !is.null(a) || !is.null(b))
            stop("y, a and b are for the four vectors; a data frame holds its own columns", call. = FALSE)
        names <- column_map(columns, names(data))
        frame <- data
    } else {
        if (is.null(y) || is.null(a) || is.null(b))
            stop("give a data frame with columns x, y, a and b, or the four vectors x, y, a and b",
                 call. = FALSE)
        if (!is.null(columns) || !is.null(by))
            stop("columns and by are for a data frame", call. = FALSE)
        data_name <- paste(data_name, deparse1(substitute(y)), deparse1(substitute(a)),
                           deparse1(substitute(b)), sep = ", ")
        names <- c(x = "x", y = "y", a = "a", b = "b")
        # Never recycled: a shorter vector would otherwise be repeated to the
        # others' length by data.frame().
        lengths <- c(length(data), length(y), length(a), length(b))
        if (any(lengths != lengths[1]))
            stop("x, y, a and b differ in length: ", paste(lengths, collapse = ", "), call. = FALSE)
        frame <- list(x = data, y = y, a = a, b = b)
    }
    null <- null_hypothesis(null, r0, t0, frame)
    options <- run_options(replicates, seed, threads, generator, free_r_test, fit)
    if (is.null(by)) {
        return(run_raffle_test(frame, names, null, options, data_name, table_name = data_name, table_group = ""))
    }
    if (!is.character(by) || length(by) != 1L || is.na(by) || !by %in% base::names(frame))
        stop("by must name a column of the data frame", call. = FALSE)
    grouped_raffle_test(frame, names, null, options, data_name, by)
}

# The data frame's columns of x, y, a and b: `columns` four names, in that
# order or named x, y, a and b.
column_map <- function(columns, available) {
    if (is.null(columns)) {
        columns <- c(x = "x", y = "y", a = "a", b = "b")
    } else {
        if (!is.character(columns) || length(columns) != 4L || anyNA(columns))
            stop("columns must be four column names, for x, y, a and b", call. = FALSE)
        given <- base::names(columns)
        if (!is.null(given) && any(nzchar(given))) {
            if (!setequal(given, c("x", "y", "a", "b")))
                stop("the names of columns must be x, y, a and b", call. = FALSE)
            columns <- columns[c("x", "y", "a", "b")]
        } else {
            base::names(columns) <- c("x", "y", "a", "b")
        }
    }
    missing <- setdiff(columns, available)
    if (length(missing))
        stop("data has no column ", paste(missing, collapse = ", "), ": it needs the columns ",
             paste(columns, collapse = ", "), " (see columns)", call. = FALSE)
    columns
}

# The null (r0, t0): given as null = c(r0, t0), or as r0 and t0; else the one
# a data frame read by read_raffle_data() brings from its file; else (1, 1).
null_hypothesis <- function(null, r0, t0, frame) {
    if (!is.null(null) && (!is.null(r0) || !is.null(t0)))
        stop("give the null hypothesis as null = c(r0, t0) or as r0 and t0, not both", call. = FALSE)
    if (!is.null(null)) {
        if (!is.numeric(null) || length(null) != 2L)
            stop("null must be two numbers, r0 and t0", call. = FALSE)
        return(as.double(null))
    }
    from_file <- c(attr(frame, "r0"), attr(frame, "t0"))
    r0 <- if (!is.null(r0)) single_number(r0, "r0") else if (length(from_file) == 2L) from_file[1] else 1
    t0 <- if (!is.null(t0)) single_number(t0, "t0") else if (length(from_file) == 2L) from_file[2] else 1
    c(r0, t0)
}

run_options <- function(replicates, seed, threads, generator, free_r_test, fit) {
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
    if (!is.logical(free_r_test) || length(free_r_test) != 1L || is.na(free_r_test))
        stop("free_r_test must be TRUE or FALSE", call. = FALSE)
    if (!is.character(fit) || length(fit) != 1L || is.na(fit) || !fit %in% c("simplex", "newton"))
        stop("fit must be \"simplex\" or \"newton\"", call. = FALSE)
    list(replicates = replicates, seed = seed, threads = threads, generator = generator,
         free_r_test = free_r_test, fit = fit)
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

# A column as doubles for the core, which reads each value by the data file's
# rules; text and factors are not numbers.
numeric_column <- function(value, name) {
    if (!is.numeric(value) && !is.logical(value) || is.factor(value))
        stop("raffle_test: column ", name, " must be numeric", call. = FALSE)
    as.double(value)
}

# The columns as the core takes them, with their names in R for its messages.
core_columns <- function(frame, names) {
    list(x = numeric_column(frame[[names[["x"]]]], names[["x"]]),
         y = numeric_column(frame[[names[["y"]]]], names[["y"]]),
         a = numeric_column(frame[[names[["a"]]]], names[["a"]]),
         b = numeric_column(frame[[names[["b"]]]], names[["b"]]),
         names = unname(names))
}

# The core's refusal of the data as an R error that says whose it is.
with_core_refusal <- function(expression) {
    tryCatch(expression, error = function(condition) {
        message <- conditionMessage(condition)
        if (!startsWith(message, "raffle_test: ")) message <- paste0("raffle_test: ", message)
        stop(message, call. = FALSE)
    })
}

run_raffle_test <- function(frame, names, null, options, data_name, table_name, table_group,
                            power = list(r1 = numeric(), t1 = numeric(), replicates = 10000, alpha = 0.05)) {
    columns <- core_columns(frame, names)
    fields_after_rows <- attr(frame, "fields_after_rows")
    found <- with_core_refusal(.run_test(
        columns$x, columns$y, columns$a, columns$b, columns$names, null[1], null[2],
        as.double(if (is.null(fields_after_rows)) 0 else fields_after_rows),
        isTRUE(attr(frame, "fields_after_rows_is_lower_bound")), options$seed,
        as.integer(options$replicates), as.integer(options$threads), options$generator,
        options$free_r_test, table_name, table_group, options$fit, as.double(power$r1), as.double(power$t1),
        as.integer(power$replicates), as.double(power$alpha)))
    data <- data.frame(x = columns$x, y = columns$y, a = columns$a, b = columns$b)
    result <- raffle_test_object(found, data, names, data_name)
    result$power <- found$power
    if (isTRUE(found$generator$note)) message("note: ", found$generator$message)
    for (text in result$warnings) warning(text, call. = FALSE)
    result
}

# One run per group of the by column's values, in the order they first
# appear, each with the same seed and options as a data frame of the group's
# rows alone; the program's --table of them as a data frame, a row per group
# (row names the groups' values), each group's result in the attribute
# "results".
grouped_raffle_test <- function(frame, names, null, options, data_name, by) {
    keys <- as.character(frame[[by]])
    values <- unique(keys)
    results <- vector("list", length(values))
    rows <- character(length(values))
    header <- NULL
    for (i in seq_along(values)) {
        group <- frame[which(keys %in% values[i]), , drop = FALSE]
        # The program's name of a group's line: its data's, then [by=value];
        # in the table, the data's name and the group's value.
        group_name <- paste0(data_name, "[", by, "=", values[i], "]")
        results[[i]] <- tryCatch(
            run_raffle_test(group, names, null, options, group_name, data_name, values[i]),
            error = function(condition)
                stop(conditionMessage(condition), " (group ", by, " = ", values[i], ")", call. = FALSE))
        rows[i] <- results[[i]]$table_row
        header <- results[[i]]$table_header
    }
    table <- table_frame(c(header, rows))
    # The values themselves: in the CSV text a value that a spreadsheet would
    # take for a formula is marked with a leading apostrophe.
    table$group <- values
    row.names(table) <- make.unique(values)
    base::names(results) <- values
    attr(table, "results") <- results
    table
}

# The program's --table lines as a data frame: its columns, its text columns
# as text and the others as numbers read to the bit.
table_frame <- function(lines) {
    table <- utils::read.csv(text = paste(lines, collapse = ""), colClasses = "character",
                             check.names = FALSE, na.strings = character(), stringsAsFactors = FALSE)
    text_columns <- c("file", "group", "generator", "warnings", "error", "fit",
                      grep("_tail$", base::names(table), value = TRUE))
    for (name in setdiff(base::names(table), text_columns)) table[[name]] <- .exact_numbers(table[[name]])
    table
}

tests_frame <- function(tests) {
    rows <- lapply(tests, function(test) {
        proportion <- test$proportion
        data.frame(name = test$name, parameter = test$parameter, null_r = test$null_r,
                   null_t = test$null_t, estimate = test$estimate, tail = proportion$tail,
                   count = proportion$count, replicates = proportion$replicates, p = proportion$p,
                   p_plus_one = proportion$p_plus_one, se = proportion$se,
                   p_lower = proportion$lower, p_upper = proportion$upper, stringsAsFactors = FALSE)
    })
    do.call(rbind, rows)
}

# An interval's end as confint gives it: the end where found; 0 where t's
# interval reaches t = 0, the edge of t's range, where it ends; else NA (the
# end lies beyond the farthest point followed).
interval_end <- function(end, at_edge = FALSE) {
    if (isTRUE(end$found)) return(end$value)
    if (at_edge && isTRUE(end$followed_to == 0)) return(0)
    NA_real_
}

interval_matrix <- function(intervals, level) {
    computed <- isTRUE(intervals$computed)
    ends <- if (computed) {
        c(interval_end(intervals$r_lower), interval_end(intervals$t_lower, at_edge = TRUE),
          interval_end(intervals$r_upper), interval_end(intervals$t_upper))
    } else {
        rep(NA_real_, 4L)
    }
    matrix(ends, nrow = 2L, dimnames = list(c("r", "t"), level_names(level)))
}

# "2.5 %", "97.5 %": the ends' names as stats::confint gives them.
level_names <- function(level) {
    tails <- (1 - level) / 2
    paste(format(100 * c(tails, 1 - tails), trim = TRUE, scientific = FALSE, digits = 3), "%")
}

raffle_test_object <- function(found, data, names, data_name) {
    quantiles <- lapply(found$tests, function(test)
        stats::setNames(test$quantiles, paste0(100 * test$quantile_probabilities, "%")))
    base::names(quantiles) <- vapply(found$tests, function(test) test$name, "")
    joint <- c(list(statistic = found$joint$statistic, null_r = found$joint$null_r,
                    null_t = found$joint$null_t),
               found$joint$proportion,
               list(chi_square_degrees_of_freedom = found$joint$chi_square_degrees_of_freedom,
                    chi_square_p = found$joint$chi_square_p,
                    chi_square_reason = found$joint$chi_square_reason))
    null <- c(r = found$null[1], t = found$null[2])
    estimates <- c(r = found$observed$r, t = found$observed$t)
    structure(list(
        # What an "htest" holds, for its main test: the joint likelihood-ratio
        # test of (r, t) = (r0, t0), one test of both values, no side chosen.
        statistic = c(LR = joint$statistic),
        p.value = joint$p,
        estimate = estimates,
        null.value = null,
        alternative = "two.sided",
        method = "Monte Carlo likelihood test of the fair raffle model",
        data.name = data_name,
        # Everything else the run found.
        data = data,
        columns = names,
        estimates = estimates,
        log_likelihood = found$observed$log_likelihood,
        fit = found$fit,
        evaluations = found$observed$evaluations,
        passes = found$observed$passes,
        stopped_by_limit = found$observed$stopped_by_limit,
        tests = tests_frame(found$tests),
        joint = joint,
        reference_quantiles = quantiles,
        confint = interval_matrix(found$intervals, 0.95),
        profile = found$intervals,
        goodness_of_fit = found$goodness_of_fit,
        warnings = stats::setNames(found$warnings$message, found$warnings$kind),
        notes = stats::setNames(found$notes$message, found$notes$kind),
        seed = found$seed,
        replicates = found$replicates,
        threads = found$threads,
        blocks = found$blocks,
        generator = found$generator[c("name", "reason", "message")],
        version = found$version,
        samples = found$samples,
        summary_text = found$summary,
        picture = found$picture,
        table_row = found$table_row,
        table_header = found$table_header,
        p_bound = found$p_bounds
    ), class = c("raffle_test", "htest"))
}
