# read_raffle_data() on tables, with columns, null and by: the program's
# reader, so that a table gives the numbers of the native file of its rows.

native_text <- c("2.5 0.5 3", "20 20 14 16", "0.1 15 25 9", "10 30 6 22")
table_text <- c("site,X,y,A,b", "north,20,20,14,16", "south,0.1,15,25,9", "north,10,30,6,22")

written <- function(lines, fileext) {
    file <- tempfile(fileext = fileext)
    writeLines(lines, file)
    file
}

test_that("a table reads as the native file of its rows", {
    native <- read_raffle_data(written(native_text, ".txt"))
    for (table in list(written(table_text, ".csv"), written(gsub(",", ";", table_text), ".txt"))) {
        read <- read_raffle_data(table, null = c(2.5, 0.5))
        expect_identical(read, native)
    }
    fair <- read_raffle_data(written(table_text, ".csv"))
    expect_identical(c(attr(fair, "r0"), attr(fair, "t0")), c(1, 1))
    expect_identical(fair$x[2], 0.100000001490116119384765625)
})

test_that("columns name others, and null takes the place of a native header's", {
    file <- written(c("stake,other,wins,losses", "20,20,14,16"), ".csv")
    expect_identical(read_raffle_data(file, columns = c("Stake", "OTHER", "wins", "losses"))$b, 16)
    native <- read_raffle_data(written(native_text, ".txt"), null = c(1, 0.25))
    expect_identical(c(attr(native, "r0"), attr(native, "t0")), c(1, 0.25))
})

test_that("by gives a data frame per group, in order, each as a file of its rows", {
    groups <- read_raffle_data(written(table_text, ".csv"), by = "SITE")
    expect_identical(names(groups), c("north", "south"))
    expect_identical(groups$north$a, c(14, 6))
    alone <- read_raffle_data(written(c("x,y,a,b", "20,20,14,16", "10,30,6,22"), ".csv"))
    expect_identical(groups$north, alone)
})

test_that("settings and tables the program refuses are R errors with its words", {
    file <- written(table_text, ".csv")
    cases <- list(
        list(arguments = list(columns = c("x", "y", "a")), message = "columns: expected four column names"),
        list(arguments = list(columns = c("x", "y", "a", "X")), message = "is given twice"),
        list(arguments = list(null = c(1, -1)), message = "null: t0: expected a null value of zero or more"),
        list(arguments = list(null = 1), message = "null must be two numbers"),
        list(arguments = list(by = c("a", "b")), message = "by must be a single column name"),
        list(arguments = list(by = "subject"),
             message = "line 1: the header has no column \"subject\"; its columns are \"site\", \"X\""))
    for (case in cases)
        expect_error(do.call(read_raffle_data, c(list(file), case$arguments)), case$message)
    expect_error(read_raffle_data(written(sub("25", "2.5", table_text), ".csv")),
                 "line 3, column A: expected a whole decimal integer, found \"2.5\"", fixed = TRUE)
    expect_error(read_raffle_data(example_file(), by = "x"), "which has no columns to group by")
})
