# The result object: its methods, its warnings, and what decides its numbers.

test_that("the result is an htest of the joint test and shows the run's numbers", {
    result <- raffle_test(read_raffle_data(example_file()), seed = 42, replicates = 2000)
    expect_s3_class(result, c("raffle_test", "htest"), exact = TRUE)
    expect_identical(result$statistic, c(LR = result$joint$statistic))
    expect_identical(result$p.value, result$joint$p)
    expect_identical(result$estimate, coef(result))
    expect_identical(result$null.value, c(r = 1, t = 1))
    expect_identical(c(result$alternative, result$data.name), c("two.sided", "read_raffle_data(example_file())"))

    frame <- as.data.frame(result)
    expect_identical(names(frame), c("name", "parameter", "null_r", "null_t", "estimate", "tail", "count",
                                     "replicates", "p", "p_plus_one", "se", "p_lower", "p_upper"))
    expect_identical(frame$name, c("r", "t", "t_zero"))
    expect_identical(frame$null_t, c(1, 1, 0))
    expect_identical(frame$estimate, unname(coef(result)[c("r", "t", "t")]))
    expect_identical(frame$p, frame$count / 2000)
    expect_identical(frame$p_plus_one, (frame$count + 1) / 2001)
    expect_true(all(frame$p_lower <= frame$p & frame$p <= frame$p_upper))

    printed <- capture.output(print(result))
    expect_true(any(grepl("^data:  read_raffle_data\\(example_file\\(\\)\\), 12 rows, 467 trials$", printed)))
    expect_true(any(grepl("^r +\\(1, 1\\) +1.003883 +upper +1012 +0.5060$", printed)))
    # A count of 0: below 1 / (B + 1), rounded up (1 / 2001 = 0.00049975...).
    expect_true(any(grepl("^t = 0 +\\(1, 0\\) +1.123173 +upper +0 +< 0.0004998$", printed)))
    expect_true(any(grepl("^joint \\(LR\\) +\\(1, 1\\) +0.9497676 +upper", printed)))
    expect_true(any(grepl("one-sided", printed)))
    one_row <- capture.output(print(suppressWarnings(
        raffle_test(data.frame(x = 1, y = 2, a = 3, b = 4), seed = 1, replicates = 20))))
    expect_true(any(grepl("^data:  .*, 1 row, 7 trials$", one_row)))

    pdf(NULL)
    on.exit(dev.off())
    svg <- tempfile(fileext = ".svg")
    expect_invisible(plot(result, file = svg))
    expect_identical(readChar(svg, file.size(svg), useBytes = TRUE), result$picture)
})

test_that("the plot draws the program's picture: its bars, lines and texts as the picture has them", {
    result <- raffle_test(read_raffle_data(example_file()), seed = 42, replicates = 2000)
    picture <- result$picture
    elements <- raffletest:::picture_elements(picture, inches = 1 / 96, point_size = 12)
    count <- function(pattern) lengths(regmatches(picture, gregexpr(pattern, picture)))
    drawn <- vapply(elements, function(element) element$draw, "")
    expect_identical(c(sum(drawn == "rect"), sum(drawn == "segments"), sum(drawn == "text")),
                     c(count("<rect "), count("<line "), count("<text ")))
    texts <- vapply(elements[drawn == "text"], function(element) element$arguments[[3]], "")
    expect_true(all(c("p = 0.5060 (upper tail: 1012 of 2000)", "observed t = 1.123", "null 1") %in% texts))
    # The style sheet's colours: the tail's bars red, the others grey; the null dashed.
    fills <- vapply(elements[drawn == "rect"], function(element) as.character(element$arguments$col), "")
    classes <- vapply(elements[drawn == "rect"], function(element) element$classes, "")
    expect_identical(unique(fills[grepl("tail", classes)]), "#d9534f")
    expect_identical(unique(fills[classes == "bar"]), "#a9b4c2")
    expect_identical(sum(grepl("tail", classes)), count("class=\"bar tail"))
    null_lines <- elements[drawn == "segments" & vapply(elements, function(element) element$classes, "") == "null"]
    expect_identical(length(null_lines), 3L)
    expect_identical(null_lines[[1]]$arguments$lty, "43")  # 5 and 4 of a line 1.2 wide
    # A bar's corners are the picture's (an upper edge at y, a lower at y + height).
    first_bar <- regmatches(picture, regexpr("<rect class=\"bar[^>]*>", picture))
    corners <- as.double(regmatches(first_bar, gregexpr("[0-9.]+(?=\")", first_bar, perl = TRUE))[[1]][1:4])
    bar <- elements[drawn == "rect"][[which(classes != "")[1]]]$arguments
    expect_identical(unname(unlist(bar[1:4])), c(corners[1], corners[2] + corners[4], corners[1] + corners[3], corners[2]))
})

test_that("confint: the run's intervals at 0.95, recomputed at another level; an end at t = 0 is 0", {
    result <- raffle_test(read_raffle_data(example_file()), seed = 42, replicates = 2000)
    intervals <- confint(result)
    expect_identical(dimnames(intervals), list(c("r", "t"), c("2.5 %", "97.5 %")))
    expect_true(all(intervals[, 1] < coef(result) & coef(result) < intervals[, 2]))
    expect_identical(confint(result, "t"), intervals["t", , drop = FALSE])
    # Computed again at 0.95, the same to the bit.
    data <- result$data
    expect_identical(raffletest:::interval_matrix(raffletest:::.profile_intervals(
        data$x, data$y, data$a, data$b, c("x", "y", "a", "b"), 0.95), 0.95), intervals)
    narrow <- confint(result, level = 0.9)
    expect_identical(colnames(narrow), c("5 %", "95 %"))
    expect_true(all(narrow[, 1] > intervals[, 1] & narrow[, 2] < intervals[, 2]))
    expect_error(confint(result, level = 1), "level must be a number between 0 and 1")

    # The effect the other way: t's interval reaches 0, where it ends.
    reversed <- suppressWarnings(raffle_test(reversed_rows, seed = 1, replicates = 50))
    expect_false(reversed$profile$t_lower$found)
    expect_identical(confint(reversed)["t", 1], 0)
    expect_identical(unname(confint(reversed, level = 0.9)["t", 1]), 0)
    printed <- capture.output(print(reversed))
    expect_false(any(grepl("NA", printed[grepl("^t ", printed)])))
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

test_that("stopped fits that move no p are a note, given as no R warning", {
    # Separated by the ratio: the observed fit and some replicates stop at
    # the evaluation limit, moving no p beyond its standard error among 20.
    separated <- data.frame(x = c(1, 2, 3), y = c(2, 1, 1), a = c(0, 4, 9), b = c(7, 3, 0))
    given <- character()
    result <- withCallingHandlers(raffle_test(separated, seed = 1, replicates = 20),
                                  warning = function(w) {
                                      given <<- c(given, conditionMessage(w))
                                      invokeRestart("muffleWarning")
                                  })
    expect_identical(names(result$notes), "fits_stopped_by_limit")
    expect_false("fits_stopped_by_limit" %in% names(result$warnings))
    expect_identical(given, unname(result$warnings))
    expect_match(result$notes[[1]], "no p moves by more than its Monte Carlo standard error")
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

test_that("by default one thread for each processor the process may use", {
    allowed <- parallel::mcaffinity()
    if (is.null(allowed)) skip("no affinity masks on this system")
    parallel::mcaffinity(allowed[1])
    on.exit(parallel::mcaffinity(allowed))
    pinned <- raffle_test(read_raffle_data(example_file()), seed = 5, replicates = 300)
    expect_equal(pinned$threads, 1)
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
    expect_true(any(summarised == "Goodness of fit: no degrees of freedom (2 rows with trials)."))
})

test_that("chi-square p's the expected counts do not support are NA, with the reason", {
    # Rows of 2 to 4 trials: too few expected counts of 5 or more. (Some of
    # the replicates' fits stop at the evaluation limit, and say so.)
    result <- suppressWarnings(raffle_test(data.frame(x = c(20, 35, 10, 50), y = c(20, 15, 30, 25),
                                                      a = c(1, 2, 0, 3), b = c(1, 1, 2, 1)),
                                           seed = 3, replicates = 300))
    fit <- result$goodness_of_fit
    expect_true(is.na(fit$deviance_p) && is.na(fit$pearson_p))
    expect_true(fit$chi_square_reason %in% c("an expected count is below 1",
                                             "fewer than 80% of the expected counts are 5 or more"))
    expect_true(is.na(result$joint$chi_square_p))
    expect_false(is.na(result$joint$chi_square_reason))
    expect_true(fit$deviance_monte_carlo_p > 0 && fit$deviance_monte_carlo_p <= 1)
    expect_identical(fit$monte_carlo_replicates, 300L)
})
