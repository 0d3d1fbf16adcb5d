# read_raffle_data(): a data file read by the program's own parser.

read_raffle_data <- function(path) {
    if (!is.character(path) || length(path) != 1L || is.na(path))
        stop("path must be a single file name", call. = FALSE)
    found <- .read_data_file(path.expand(path), path)
    data <- data.frame(x = found$x, y = found$y, a = found$a, b = found$b)
    attr(data, "r0") <- found$r0
    attr(data, "t0") <- found$t0
    attr(data, "fields_after_rows") <- found$fields_after_rows
    attr(data, "fields_after_rows_is_lower_bound") <- found$fields_after_rows_is_lower_bound
    data
}
