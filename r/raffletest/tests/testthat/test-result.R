# The result object: its methods, its warnings, and what decides its numbers.

test_that("the methods show the run's numbers", {
    result <- raffle_test(read_raffle_data(example_file()), seed = 42, replicates = 2000)
    expect_s3_class(result, "raffle_test")

    frame <- as.data.frame(result)
    expect_identical(names(frame), c("name", "parameter", "tail", "count", "replicates", "p",
                                     "p_plus_one", "se", "lower", "upper"))
    expect_identical(frame$name, c("r", "t", "t_zero"))
    expect_identical(frame$parameter, c("r", "t", "t"))
    expect_identical(frame$p, frame$count / 2000)
    expect_identical(frame$p_plus_one, (frame$count + 1) / 2001)
    expect_true(all(frame$lower <= frame$p & frame$p <= frame$upper))

    expect_identical(names(coef(result)), c("r", "t"))
    intervals <- confint(result)
    expect_identical(dimnames(intervals), list(c("r", "t"), c("2.5 %", "97.5 %")))
    expect_true(all(intervals[, 1] < coef(result) & coef(result) < intervals[, 2]))
    expect_identical(confint(result, "t"), intervals["t", , drop = FALSE])
    expect_error(confint(result, level = 0.9), "level 0.95 only")

    printed <- capture.output(print(result))
    expect_true(any(grepl("Monte Carlo likelihood test of the fair raffle model", printed)))
    expect_true(any(grepl("^r +\\(1, 1\\) +1.003883 +upper +1012 +0.506$", printed)))
    expect_true(any(grepl("^t = 0 +\\(1, 0\\) +1.123173 +upper +0 +0(\\.0+)?$", printed)))
    summarised <- capture.output(print(summary(result)))
    expect_true(any(grepl("joint likelihood-ratio test", summarised)))
    expect_true(any(grepl("reference quantiles", summarised)))

    pdf(NULL)
    on.exit(dev.off())
    expect_invisible(plot(result))
})

test_that("the run's warnings are R warnings and stay with the result", {
    given <- character()
    result <- withCallingHandlers(raffle_test(warned_rows, seed = 3, replicates = 50),
                                  warning = function(w) {
                                      given <<- c(given, conditionMessage(w))
                                      invokeRestart("muffleWarning")
                                  })
    expect_identical(names(result$warnings), c("zero_quantity_rows", "not_identifiable"))
    expect_identical(given, unname(result$warnings))
    expect_match(given[1], "^row 2 has a zero quantity")
    printed <- capture.output(print(result))
    expect_true(any(grepl("^warnings:", printed)))
    expect_silent(raffle_test(read_raffle_data(example_file()), seed = 3, replicates = 50))
})

test_that("the seed, not the threads, decides the numbers; R's seed when none is given", {
    data <- read_raffle_data(example_file())
    one <- raffle_test(data, seed = 5, replicates = 600, threads = 1)
    two <- raffle_test(data, seed = 5, replicates = 600, threads = 2)
    expect_identical(one$tests, two$tests)
    expect_identical(one$samples, two$samples)
    other <- raffle_test(data, seed = 6, replicates = 600)
    expect_false(identical(one$samples, other$samples))

    set.seed(11)
    first <- raffle_test(data, replicates = 300)
    set.seed(11)
    again <- raffle_test(data, replicates = 300)
    expect_identical(first$seed, again$seed)
    expect_identical(first$tests, again$tests)
    expect_identical(raffle_test(data, replicates = 300, seed = first$seed)$tests, first$tests)
})

test_that("the columns may be given as four vectors", {
    data <- read_raffle_data(example_file())
    from_vectors <- raffle_test(data$x, data$y, data$a, data$b, seed = 8, replicates = 200)
    from_frame <- raffle_test(data, seed = 8, replicates = 200)
    expect_identical(from_vectors$tests, from_frame$tests)
})

test_that("degrees of freedom below 1 are NA, and printed as none", {
    # Two rows with trials leave 2 - 2 = 0 degrees of freedom.
    result <- raffle_test(data.frame(x = c(20, 35), y = c(20, 15), a = c(14, 25), b = c(16, 9)),
                          seed = 1, replicates = 200)
    expect_true(result$goodness_of_fit$computed)
    expect_identical(result$goodness_of_fit$degrees_of_freedom, NA_integer_)
    summarised <- capture.output(print(summary(result)))
    expect_true(any(summarised == "goodness of fit: no degrees of freedom (2 rows with trials)"))
})
