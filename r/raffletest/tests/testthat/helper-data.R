# Data sets of the tests, each with the features it exercises.

example_file <- function() system.file("extdata", "raffledata.txt", package = "raffletest")

# Writes a data file: the header r0 t0 N, the rows, then any extra text.
write_data_file <- function(path, rows, r0 = 1, t0 = 1, after = character()) {
    lines <- c(paste(r0, t0, nrow(rows)), do.call(paste, rows[c("x", "y", "a", "b")]), after)
    writeLines(lines, path)
    path
}

# A row with a zero quantity, every row with the same ratio x/y, and fields
# after the declared rows: warnings of three kinds.
warned_rows <- data.frame(x = c(1, 0), y = c(2, 5), a = c(3, 2), b = c(4, 3))

# The bigger quantity wins less: the best t is below zero, so the estimate
# lies at t = 0.
reversed_rows <- data.frame(x = c(10, 30, 20, 40), y = c(20, 10, 20, 10),
                            a = c(15, 8, 10, 9), b = c(5, 12, 10, 21))
