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
        list(text = c("1 1 1001", "1 2 3 4"), message = "declares 1001 rows; the file ends after 1 row$"))
    for (case in cases) {
        file <- tempfile(fileext = ".txt")
        writeLines(case$text, file)
        expect_error(read_raffle_data(file), case$message)
    }
    expect_error(read_raffle_data(file.path(tempdir(), "no such file.txt")),
                 "Cannot open .*no such file.txt: No such file or directory")
})

test_that("data and options outside the data file's rules are refused with the reader's words", {
    good <- data.frame(x = c(1, 2), y = c(2, 1), a = c(3, 4), b = c(4, 3))
    with_row <- function(column, value) { good[[column]][2] <- value; good }
    cases <- list(
        list(data = with_row("x", -1), message = "data, row 2, column x: expected a quantity of zero or more, found -1"),
        list(data = with_row("y", NA), message = "data, row 2, column y: expected a decimal number, found NA"),
        list(data = with_row("y", Inf), message = "data, row 2, column y: expected a decimal number, found Inf"),
        list(data = with_row("y", 1e39),
             message = "data, row 2, column y: expected a decimal number of magnitude at most 3.4028235e+38, found 1e+39"),
        list(data = with_row("a", 2.5), message = "data, row 2, column a: expected a whole decimal integer, found 2.5"),
        list(data = with_row("a", -1), message = "data, row 2, column a: expected a count of zero or more, found -1"),
        list(data = with_row("b", 2^31), message = "data, row 2, column b: expected a whole decimal integer from -2147483648 to 2147483647, found 2147483648"),
        list(data = data.frame(x = 1, y = 1, a = 2^30, b = 2^30),
             message = "data, row 1, column b: expected a count whose row total a + b stays within 2147483647, found 1073741824"),
        list(data = with_row("x", "2"), message = "column x must be numeric"),
        list(data = good[c("x", "y", "a")], message = "data has no column b"))
    for (case in cases)
        expect_error(raffle_test(case$data, seed = 1, replicates = 10),
                     if (startsWith(case$message, "data, row")) paste0("raffle_test: ", case$message) else case$message,
                     fixed = TRUE)
    # The column named as R names it.
    renamed <- data.frame(left = c(1, 2), right = c(2, 1), wins = c(3, -1), losses = c(4, 3))
    expect_error(raffle_test(renamed, columns = c(x = "left", y = "right", a = "wins", b = "losses"), seed = 1,
                             replicates = 10),
                 "raffle_test: data, row 2, column wins: expected a count of zero or more, found -1", fixed = TRUE)

    options <- list(
        list(arguments = list(r0 = -1), message = "null: r0: expected a null value of zero or more"),
        list(arguments = list(null = c(1, -1)), message = "null: t0: expected a null value of zero or more"),
        list(arguments = list(null = 1), message = "null must be two numbers"),
        list(arguments = list(null = c(1, 1), t0 = 1), message = "not both"),
        list(arguments = list(t0 = c(1, 2)), message = "t0 must be a single number"),
        list(arguments = list(seed = 2^32), message = "seed must be a whole number from 0 to 4294967295"),
        list(arguments = list(seed = 1.5), message = "seed must be a whole number"),
        list(arguments = list(replicates = 0), message = "replicates must be a whole number from 1"),
        list(arguments = list(threads = 0), message = "threads must be a whole number from 1 to 4096"),
        list(arguments = list(generator = "fast"), message = "generator must be \"classic\" or \"precise\""),
        list(arguments = list(fit = "Newton"), message = "fit must be \"simplex\" or \"newton\""),
        list(arguments = list(fit = c("newton", "simplex")), message = "fit must be \"simplex\" or \"newton\""),
        list(arguments = list(free_r_test = NA), message = "free_r_test must be TRUE or FALSE"),
        list(arguments = list(columns = c("x", "y", "a")), message = "columns must be four column names"),
        list(arguments = list(columns = c(x = "x", y = "y", a = "a", n = "b")),
             message = "the names of columns must be x, y, a and b"),
        list(arguments = list(by = "site"), message = "by must name a column of the data frame"),
        list(arguments = list(relicates = 50), message = "unused argument (relicates = 50)"),
        list(arguments = list(replicates = 2147483647),
             message = "Not enough memory for 2147483647 replicates: the run would take up to .* replicates fit"))
    for (case in options) {
        arguments <- modifyList(list(data = good, seed = 1, replicates = 10), case$arguments)
        expect_error(do.call(raffle_test, arguments), case$message, fixed = !grepl(".*", case$message, fixed = TRUE))
    }
    expect_error(raffle_test(c(1, 2), c(2, 1)), "four vectors")
    expect_error(raffle_test(good, c(2, 1)), "a data frame holds its own columns")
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
