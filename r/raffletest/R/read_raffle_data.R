# read_raffle_data(): a data file read by the program's own reader, in either
# of its forms (the native one, or a table with a header of column names).

read_raffle_data <- function(path, columns = NULL, null = NULL, by = NULL) {
    if (!is.character(path) || length(path) != 1L || is.na(path))
        stop("path must be a single file name", call. = FALSE)
    if (!is.null(columns) && (!is.character(columns) || anyNA(columns)))
        stop("columns must be four column names", call. = FALSE)
    if (!is.null(null) && (!is.numeric(null) || length(null) != 2L))
        stop("null must be two numbers, r0 and t0", call. = FALSE)
    if (!is.null(by) && (!is.character(by) || length(by) != 1L || is.na(by)))
        stop("by must be a single column name", call. = FALSE)
    found <- .read_data_file(path.expand(path), path, columns, if (is.null(null)) NULL else as.double(null), by)
    if (is.null(by)) data_set_frame(found) else lapply(found, data_set_frame)
}

# The reader's list as a data frame with the file's null and what followed its rows.
data_set_frame <- function(found) {
    data <- data.frame(x = found$x, y = found$y, a = found$a, b = found$b)
    attr(data, "r0") <- found$r0
    attr(data, "t0") <- found$t0
    attr(data, "fields_after_rows") <- found$fields_after_rows
    attr(data, "fields_after_rows_is_lower_bound") <- found$fields_after_rows_is_lower_bound
    data
}
