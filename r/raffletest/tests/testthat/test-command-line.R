# The same data, seed and replicates give the command line's numbers to the
# last bit: each case runs the real program with --json and the package on
# the same data, and compares every number the two report.

program <- function() {
    path <- Sys.getenv("RAFFLETEST_PROGRAM")
    if (!nzchar(path) || !file.exists(path))
        skip("the program is not built (set RAFFLETEST_PROGRAM to build/program/raffletest)")
    path
}

# The program's JSON document for raffledata.txt in a directory of its own;
# with `outputs`, also its console (where --summary writes) and --plot picture.
program_json <- function(data_file, seed, replicates, options = character(), outputs = FALSE) {
    directory <- tempfile("run")
    dir.create(directory)
    on.exit(unlink(directory, recursive = TRUE))
    file.copy(data_file, file.path(directory, "raffledata.txt"))
    console <- file.path(directory, "console.txt")
    status <- system2(program(), c("--seed", seed, "--replicates", replicates, "--no-wait",
                                   "--json", "run.json", "--plot", "picture.svg", "--summary", options,
                                   "-C", shQuote(directory)),
                      stdout = console, stderr = FALSE, stdin = "")
    expect_identical(status, 0L)
    json <- jsonlite::fromJSON(file.path(directory, "run.json"), simplifyVector = FALSE)
    if (!outputs) return(json)
    read_text <- function(path) readChar(path, file.size(path), useBytes = TRUE)
    list(json = json, console = read_text(console), picture = read_text(file.path(directory, "picture.svg")))
}

# A JSON number, or NA for null, which the program writes for a value that
# is not finite.
json_number <- function(value) if (is.null(value)) NA_real_ else as.double(value)

same_number <- function(actual, expected, what) {
    actual <- as.double(actual)
    expect_identical(length(actual), length(expected), label = what)
    written <- !is.na(expected)
    expect_identical(actual[written], expected[written], label = what)
    expect_false(any(is.finite(actual[!written])), label = what)
}

# An end as confint gives it: t's lower end that was not found because the
# interval reaches t = 0, the edge of t's range, is 0.
interval_end <- function(end, at_edge = FALSE) {
    if (isTRUE(end$found)) return(json_number(end$value))
    if (at_edge && identical(json_number(end$followed_to), 0)) return(0)
    NA_real_
}

expect_same_as_program <- function(result, json) {
    expect_identical(result$version, json$program$version)
    same_number(result$seed, json_number(json$seed), "seed")
    same_number(result$replicates, json_number(json$plan$replicates), "replicates")
    expect_identical(result$generator, json$generator)
    same_number(result$null, vapply(list(json$data$r0, json$data$t0), json_number, 0), "null")
    same_number(result$estimates, vapply(list(json$observed$r, json$observed$t), json_number, 0), "estimates")
    same_number(result$log_likelihood, json_number(json$observed$log_likelihood), "log-likelihood")
    expect_identical(result$fit, json$plan$fit)
    same_number(result$evaluations, json_number(json$observed$evaluations), "evaluations")
    same_number(result$passes, json_number(json$observed$passes), "passes")

    frame <- as.data.frame(result)
    expect_identical(nrow(frame), length(json$tests))
    for (i in seq_along(json$tests)) {
        test <- json$tests[[i]]
        row <- frame[i, ]
        expect_identical(c(row$name, row$parameter, row$tail), c(test$name, test$parameter, test$tail))
        same_number(c(row$count, row$replicates, row$p, row$p_plus_one, row$se, row$p_lower, row$p_upper),
                    vapply(list(test$count, test$replicates, test$p, test$p_plus_one,
                                test$standard_error, test$interval$lower, test$interval$upper),
                           json_number, 0),
                    paste("test", test$name))
        same_number(result$tests$estimate[i], json_number(test$estimate), paste("estimate of", test$name))
        same_number(c(result$tests$null_r[i], result$tests$null_t[i]), vapply(list(test$null$r, test$null$t), json_number, 0),
                    paste("null of", test$name))
        same_number(result$reference_quantiles[[test$name]],
                    vapply(test$reference_quantiles, function(q) json_number(q$value), 0),
                    paste("quantiles of", test$name))
    }

    joint <- json$joint_test
    same_number(with(result$joint, c(statistic, count, replicates, p, p_plus_one, se, lower, upper,
                                     chi_square_p)),
                vapply(list(joint$statistic, joint$count, joint$replicates, joint$p, joint$p_plus_one,
                            joint$standard_error, joint$interval$lower, joint$interval$upper,
                            joint$chi_square_p),
                       json_number, 0),
                "joint test")

    profile <- json$profile_intervals
    if (isTRUE(profile$computed)) {
        same_number(confint(result),
                    c(interval_end(profile$r$lower), interval_end(profile$t$lower, at_edge = TRUE),
                      interval_end(profile$r$upper), interval_end(profile$t$upper)),
                    "profile intervals")
    } else {
        expect_true(all(is.na(confint(result))))
    }

    expect_identical(unname(result$warnings), vapply(json$warnings, function(w) w$message, ""))
    expect_identical(names(result$warnings), vapply(json$warnings, function(w) w$kind, ""))
}

test_that("the example data file gives the program's numbers, --summary block and --plot picture", {
    for (free_r_test in c(FALSE, TRUE)) {
        run <- program_json(example_file(), seed = 42, replicates = 2000,
                            options = if (free_r_test) "--free-r-test", outputs = TRUE)
        result <- raffle_test(read_raffle_data(example_file()), seed = 42, replicates = 2000,
                              free_r_test = free_r_test)
        expect_same_as_program(result, run$json)
        expect_identical(result$tests$count[1:3], c(1012L, 360L, 0L))  # as the program printed them
        expect_identical(result$picture, run$picture)
        # The console's block, but for the data file's name, which the package has not.
        block <- sub("^.*\n\n(Summary\n)", "\\1", run$console)
        expect_identical(result$summary_text, sub("Data: raffledata.txt, ", "Data: ", block, fixed = TRUE))
        expect_identical(paste(capture.output(print(summary(result))), collapse = "\n"), sub("\n$", "", result$summary_text))
        if (free_r_test) {
            expect_identical(result$tests$name[4], "t_zero_free_r")
            free <- run$json$tests[[4]]
            expect_identical(c(result$tests$count[4], result$tests$null_r[4]),
                             c(as.integer(free$count), json_number(free$null$r)))
        }
    }
})

test_that("fit = \"newton\" gives the program's numbers under --fit newton, an infinite t among them", {
    separated <- data.frame(x = c(1, 1, 2, 3), y = c(2, 1, 1, 1), a = c(0, 2, 5, 6), b = c(5, 2, 0, 0))
    cases <- list(list(file = example_file(), warned = FALSE),
                  list(file = write_data_file(tempfile(fileext = ".txt"), separated), warned = TRUE))
    for (case in cases) {
        run <- program_json(case$file, seed = 17, replicates = 1500, options = c("--fit", "newton"), outputs = TRUE)
        result <- suppressWarnings(raffle_test(read_raffle_data(case$file), seed = 17, replicates = 1500,
                                               fit = "newton"))
        expect_same_as_program(result, run$json)
        expect_identical(result$fit, "newton")
        expect_true(any(grepl("random source, fits by Newton's method$", capture.output(print(result)))))
        expect_true(is.na(result$evaluations) && result$passes >= 0)
        expect_identical(result$summary_text, sub("Data: raffledata.txt, ", "Data: ",
                                                  sub("^.*\n\n(Summary\n)", "\\1", run$console), fixed = TRUE))
        # The table's fields: the fit named, an infinite t as Inf.
        table <- raffletest:::table_frame(c(result$table_header, result$table_row))
        expect_identical(table$fit, "newton")
        expect_identical(table$t, result$estimates[["t"]])
        if (case$warned) expect_identical(result$estimates[["t"]], Inf)
    }
    simplex <- raffle_test(read_raffle_data(example_file()), seed = 17, replicates = 100)
    expect_identical(c(simplex$fit, raffletest:::table_frame(c(simplex$table_header, simplex$table_row))$fit),
                     c("simplex", "simplex"))
    expect_true(is.na(simplex$passes) && simplex$evaluations > 50)
})

test_that("a grouped data frame gives the program's --table of --by, a row per group", {
    games <- data.frame(Subject = c("s2", "s1", "s2", "s1", "s2", "s3", "s3", "s1"),
                        left = c(20, 35, 10, 50, 12, 40, 60, 15), right = c(20, 15, 30, 25, 48, 40, 20, 45),
                        wins = c(14, 25, 6, 31, 7, 18, 34, 10), losses = c(16, 9, 22, 14, 33, 21, 8, 27))
    file <- tempfile(fileext = ".csv")
    write.csv(games, file, row.names = FALSE, quote = FALSE)
    directory <- tempfile("table")
    dir.create(directory)
    status <- system2(program(), c("--seed", 9, "--replicates", 300, "--no-wait", "--columns", "left,right,wins,losses",
                                   "--by", "Subject", "--table", shQuote(file.path(directory, "table.csv")),
                                   shQuote(file)),
                      stdout = FALSE, stderr = FALSE, stdin = "")
    expect_identical(status, 0L)
    expected <- readLines(file.path(directory, "table.csv"))
    table <- raffle_test(games, columns = c(x = "left", y = "right", a = "wins", b = "losses"), by = "Subject",
                         seed = 9, replicates = 300)
    expect_identical(rownames(table), c("s2", "s1", "s3"))
    expect_identical(table$file, rep("games", 3))
    expect_identical(table$group, c("s2", "s1", "s3"))
    # The lines but for the file's name: the program names the table's file.
    lines <- vapply(attr(table, "results"), function(result) sub("\n$", "", result$table_row), "")
    expect_identical(sub("^[^,]*,", "", unname(lines)), sub("^[^,]*,", "", expected[-1]))
    expect_identical(sub("\n$", "", attr(table, "results")[[1]]$table_header), expected[1])
    # Each row is the group tested alone, every number to the bit.
    for (group in c("s2", "s1", "s3")) {
        alone <- raffle_test(games[games$Subject == group, ],
                             columns = c(x = "left", y = "right", a = "wins", b = "losses"), seed = 9,
                             replicates = 300)
        row <- table[group, ]
        expect_identical(c(row$r, row$t, row$r_lower, row$t_upper, row$r_p, row$t_p, row$t_zero_count,
                           row$joint_statistic, row$deviance),
                         c(alone$estimates, alone$confint[1, 1], alone$confint[2, 2], alone$tests$p[1:2],
                           alone$tests$count[3], alone$joint$statistic, alone$goodness_of_fit$deviance),
                         ignore_attr = TRUE)
    }
})

test_that("a data frame, its warnings and a source asked for give the program's numbers", {
    cases <- list(
        list(rows = warned_rows, after = c("7 8"), seed = 7, replicates = 500, generator = NULL),
        list(rows = reversed_rows, after = character(), seed = 4294967295, replicates = 1000,
             generator = "precise"),
        list(rows = reversed_rows, after = character(), seed = 0, replicates = 333,
             generator = "classic"))
    for (case in cases) {
        file <- write_data_file(tempfile(fileext = ".txt"), case$rows, r0 = 1.5, t0 = 0.5,
                                after = case$after)
        options <- if (is.null(case$generator)) character() else c("--generator", case$generator)
        json <- program_json(file, case$seed, case$replicates, options)
        expect_true(length(json$warnings) > 0 || !is.null(case$generator))

        from_file <- suppressWarnings(raffle_test(read_raffle_data(file), seed = case$seed,
                                                  replicates = case$replicates,
                                                  generator = case$generator))
        expect_same_as_program(from_file, json)

        # The columns alone, the null given: the same run but for the file's
        # fields after the rows, which only the file has.
        from_columns <- suppressWarnings(raffle_test(case$rows, r0 = 1.5, t0 = 0.5, seed = case$seed,
                                                     replicates = case$replicates, threads = 1,
                                                     generator = case$generator))
        expect_identical(from_columns$tests, from_file$tests)
        expect_identical(from_columns$confint, from_file$confint)
        expect_identical(setdiff(names(from_file$warnings), names(from_columns$warnings)),
                         if (length(case$after)) "fields_after_rows" else character())
    }
})

test_that("a data set of 100000 rows gives the program's numbers, from its file and as columns", {
    index <- seq_len(100000)
    x <- 1 + index %% 7
    y <- 2 + index %% 3
    n <- 20 + index %% 11
    a <- pmin(n, pmax(0, round(n * x / (x + y)) + index %% 3 - 1))  # near a fair raffle's counts
    rows <- data.frame(x = x, y = y, a = a, b = n - a)
    file <- write_data_file(tempfile(fileext = ".txt"), rows)
    json <- program_json(file, seed = 3, replicates = 2)
    expect_identical(json$data$rows, 100000L)
    from_file <- raffle_test(read_raffle_data(file), seed = 3, replicates = 2)
    expect_same_as_program(from_file, json)
    from_columns <- raffle_test(rows, seed = 3, replicates = 2)
    expect_identical(from_columns$tests, from_file$tests)
    expect_identical(from_columns$confint, from_file$confint)
})

# raffle_power() against --power: the same data, seed, replicates and
# alternatives give the program's "power" to the bit.
test_that("the power is the program's", {
    skip_if_not_installed("jsonlite")
    data <- read_raffle_data(example_file())
    json <- program_json(example_file(), 13, 1500,
                         c("--power", "1,1", "--power", "1,1.3", "--power-replicates", "800", "--alpha", "0.1"))
    table <- raffle_power(data, r1 = 1, t1 = c(1, 1.3), seed = 13, replicates = 1500, power_replicates = 800,
                          alpha = 0.1, threads = 2)
    expect_s3_class(table, "raffle_power")
    expect_identical(names(table), c("r1", "t1", "test", "rejections", "power", "standard_error", "alpha",
                                     "power_replicates"))
    expected <- do.call(rbind, lapply(json$power, function(alternative) do.call(rbind, lapply(
        alternative$tests, function(test) data.frame(r1 = alternative$r, t1 = alternative$t, test = test$name,
                                                     rejections = test$rejections, power = test$power,
                                                     standard_error = test$standard_error)))))
    for (column in names(expected)) expect_identical(table[[column]], expected[[column]], label = column)
    expect_identical(table$test[1:4], c("r", "t", "t_zero", "joint"))
    t_at_null <- table$power[table$t1 == 1 & table$test == "t"]
    expect_lt(abs(t_at_null - 0.2), 4 * sqrt(0.2 * 0.8 / 800))
})
