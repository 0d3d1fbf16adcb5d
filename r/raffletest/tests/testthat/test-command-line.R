# The same data, seed and replicates give the command line's numbers to the
# last bit: each case runs the real program with --json and the package on
# the same data, and compares every number the two report.

program <- function() {
    path <- Sys.getenv("RAFFLETEST_PROGRAM")
    if (!nzchar(path) || !file.exists(path))
        skip("the program is not built (set RAFFLETEST_PROGRAM to build/program/raffletest)")
    path
}

# The program's JSON document for raffledata.txt in a directory of its own.
program_json <- function(data_file, seed, replicates, options = character()) {
    directory <- tempfile("run")
    dir.create(directory)
    on.exit(unlink(directory, recursive = TRUE))
    file.copy(data_file, file.path(directory, "raffledata.txt"))
    status <- system2(program(), c("--seed", seed, "--replicates", replicates, "--no-wait",
                                   "--json", "run.json", options, "-C", shQuote(directory)),
                      stdout = FALSE, stderr = FALSE, stdin = "")
    expect_identical(status, 0L)
    jsonlite::fromJSON(file.path(directory, "run.json"), simplifyVector = FALSE)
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

interval_end <- function(end) if (isTRUE(end$found)) json_number(end$value) else NA_real_

expect_same_as_program <- function(result, json) {
    expect_identical(result$version, json$program$version)
    same_number(result$seed, json_number(json$seed), "seed")
    same_number(result$replicates, json_number(json$plan$replicates), "replicates")
    expect_identical(result$generator, json$generator)
    same_number(result$null, vapply(list(json$data$r0, json$data$t0), json_number, 0), "null")
    same_number(result$estimates, vapply(list(json$observed$r, json$observed$t), json_number, 0), "estimates")
    same_number(result$log_likelihood, json_number(json$observed$log_likelihood), "log-likelihood")
    same_number(result$evaluations, json_number(json$observed$evaluations), "evaluations")

    frame <- as.data.frame(result)
    expect_identical(nrow(frame), length(json$tests))
    for (i in seq_along(json$tests)) {
        test <- json$tests[[i]]
        row <- frame[i, ]
        expect_identical(c(row$name, row$parameter, row$tail), c(test$name, test$parameter, test$tail))
        same_number(c(row$count, row$replicates, row$p, row$p_plus_one, row$se, row$lower, row$upper),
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
                    c(interval_end(profile$r$lower), interval_end(profile$t$lower),
                      interval_end(profile$r$upper), interval_end(profile$t$upper)),
                    "profile intervals")
    } else {
        expect_true(all(is.na(confint(result))))
    }

    expect_identical(unname(result$warnings), vapply(json$warnings, function(w) w$message, ""))
    expect_identical(names(result$warnings), vapply(json$warnings, function(w) w$kind, ""))
}

test_that("the example data file gives the program's numbers", {
    json <- program_json(example_file(), seed = 42, replicates = 2000)
    result <- raffle_test(read_raffle_data(example_file()), seed = 42, replicates = 2000)
    expect_same_as_program(result, json)
    expect_identical(as.data.frame(result)$count, c(1012L, 360L, 0L))  # as the program printed them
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
