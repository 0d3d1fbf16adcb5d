# What the package refuses, with R errors that say why, and what it reads.

test_that("a data file is read as the program reads it", {
    data <- read_raffle_data(example_file())
    expect_identical(names(data), c("x", "y", "a", "b"))
    expect_identical(nrow(data), 12L)
    expect_identical(unlist(data[4, ]), c(x = 50, y = 25, a = 31, b = 14))
    expect_identical(c(attr(data, "r0"), attr(data, "t0")), c(1, 1))

    # Quantities as the program holds them, in single precision.
    file <- tempfile(fileext = ".txt")
    writeLines(c("0.1 2.5 1", "0.1 1e-3 3 4", "trailing words"), file)
    data <- read_raffle_data(file)
    expect_identical(data$x, 0.100000001490116119384765625)
    expect_identical(attr(data, "r0"), 0.100000001490116119384765625)
    expect_identical(attr(data, "fields_after_rows"), 2)
    expect_false(attr(data, "fields_after_rows_is_lower_bound"))
})

test_that("fields after the rows of a file longer than the part read are a lower bound", {
    limit <- 32 * 2^20
    rows <- "1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n"  # 38 bytes: a field of "8 " at each even place after it
    file <- tempfile(fileext = ".txt")
    writeChar(paste0(rows, strrep("8 ", (limit - nchar(rows)) / 2 + 10)), file, eos = NULL, useBytes = TRUE)
    counted <- (limit - nchar(rows)) / 2
    data <- read_raffle_data(file)
    expect_identical(attr(data, "fields_after_rows"), counted)
    expect_true(attr(data, "fields_after_rows_is_lower_bound"))
    expect_warning(raffle_test(data, seed = 1, replicates = 10),
                   paste0("holds at least ", format(counted, scientific = FALSE),
                          " more fields after the 4 rows its header declares \\(the rest of the file"))
})

test_that("a data file the program refuses is refused with its message", {
    cases <- list(
        list(text = c("1 1 1", "1,5 2 3 4"), message = "row 1, field x: .*\"1,5\" \\(use a dot"),
        list(text = c("1 1 3", "1 2 3 4"), message = "declares 3 rows; the file ends after 1 row"),
        list(text = c("1 1 1", "1 2 -3 4"), message = "field a"),
        list(text = c("1 1 1001"), message = "1000"))
    for (case in cases) {
        file <- tempfile(fileext = ".txt")
        writeLines(case$text, file)
        expect_error(read_raffle_data(file), case$message)
    }
    expect_error(read_raffle_data(file.path(tempdir(), "no such file.txt")),
                 "Cannot open .*no such file.txt: No such file or directory")
})

test_that("data and options outside the data file's rules are refused", {
    good <- data.frame(x = c(1, 2), y = c(2, 1), a = c(3, 4), b = c(4, 3))
    with_row <- function(column, value) { good[[column]][2] <- value; good }
    cases <- list(
        list(data = with_row("x", -1), message = "column x, row 2: .* is negative"),
        list(data = with_row("y", NA), message = "column y, row 2: a missing value"),
        list(data = with_row("y", 1e39), message = "column y, row 2: .*single precision"),
        list(data = with_row("a", 2.5), message = "column a, row 2: a count must be a whole number"),
        list(data = with_row("b", -1), message = "column b, row 2: a count must not be negative"),
        list(data = with_row("b", 2^31), message = "column b, row 2: the count is beyond 2147483647"),
        list(data = data.frame(x = 1, y = 1, a = 2^30, b = 2^30), message = "row 1: a \\+ b is beyond"),
        list(data = good[c("x", "y", "a")], message = "no column b"),
        list(data = good[rep(1, 1001), ], message = "at most 1000 rows"))
    for (case in cases)
        expect_error(raffle_test(case$data, seed = 1, replicates = 10), case$message)

    options <- list(
        list(arguments = list(r0 = -1), message = "r0: .* is negative"),
        list(arguments = list(t0 = c(1, 2)), message = "t0 must be a single number"),
        list(arguments = list(seed = 2^32), message = "seed must be a whole number from 0 to 4294967295"),
        list(arguments = list(seed = 1.5), message = "seed must be a whole number"),
        list(arguments = list(replicates = 0), message = "replicates must be a whole number from 1"),
        list(arguments = list(threads = 0), message = "threads must be a whole number from 1 to 4096"),
        list(arguments = list(generator = "fast"), message = "generator must be \"classic\" or \"precise\""),
        list(arguments = list(replicates = 2147483647),
             message = "Not enough memory for 2147483647 replicates: the run would take up to .* replicates fit"))
    for (case in options) {
        arguments <- modifyList(list(data = good, seed = 1, replicates = 10), case$arguments)
        expect_error(do.call(raffle_test, arguments), case$message)
    }
    expect_error(raffle_test(c(1, 2), c(2, 1)), "four vectors")
})

test_that("columns of different lengths are refused, never recycled, before anything runs", {
    data <- read_raffle_data(example_file())
    for (x in list(data$x[1:6], data$x[1:5], c(data$x, data$x))) {
        set.seed(3)
        seed_before <- .Random.seed
        expected <- paste0("x, y, a and b differ in length: ", length(x), ", 12, 12, 12")
        # Without a seed given, one would be drawn from R's generator first.
        expect_error(raffle_test(x, data$y, data$a, data$b, replicates = 10), expected, fixed = TRUE)
        expect_identical(.Random.seed, seed_before)
    }
    expect_error(raffle_test(data$x, data$y, data$a[1:6], data$b, seed = 1, replicates = 0),
                 "x, y, a and b differ in length: 12, 12, 6, 12", fixed = TRUE)
})
