\name{read_raffle_data}
\alias{read_raffle_data}
\title{Read a Raffle Data File}
\description{
  Reads a data file of the \command{raffletest} program with the program's
  own reader, in either of its forms: the program's own (a header
  \code{r0 t0 N}, then \code{N} rows \code{x y a b}, fields separated by
  white space), or a table with a header of column names. A file whose name
  ends in \file{.csv} (comma-separated) or \file{.tsv} (tab-separated), or
  whose first line names its columns (separated by commas, tabs, semicolons
  or white space), is read as a table: fields may be quoted as in RFC 4180,
  and columns other than those read are ignored. A file the program refuses
  is refused with the program's message, which names the row or line, the
  field or column and the text found.
}
\usage{
read_raffle_data(path, columns = NULL, null = NULL, by = NULL)
}
\arguments{
  \item{path}{the file's name.}
  \item{columns}{a table's columns of \code{x}, \code{y}, \code{a} and
    \code{b}, in that order: four names, matched ignoring case (by default
    \code{c("x", "y", "a", "b")}).}
  \item{null}{the null hypothesis \code{c(r0, t0)}, each rounded to single
    precision as the data file's header is; by default a table's is
    \code{c(1, 1)}, the fair raffle, and a file of the program's own form
    has its header's, which a \code{null} given takes the place of.}
  \item{by}{a table's column whose values split its rows into data sets, one
    per value.}
}
\value{
  A data frame with the columns \code{x}, \code{y} (the quantities, as
  rounded to single precision), \code{a} and \code{b} (the counts), and the
  attributes \code{r0} and \code{t0}, the null hypothesis, which
  \code{\link{raffle_test}} takes unless it is given others, and
  \code{fields_after_rows}, the fields the file holds after its \code{N}
  rows, which are not read (the run warns of them), and
  \code{fields_after_rows_is_lower_bound}, \code{TRUE} when the file is
  longer than the 32 MiB that are read, so that only the fields in them are
  counted and the file holds at least that many.

  With \code{by}: a list of such data frames, named by the column's values,
  in the order they first appear; each holds the rows of its group, as a
  file of only those rows would give them.
}
\seealso{\code{\link{raffle_test}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
head(data)
attr(data, "r0")

table <- tempfile(fileext = ".csv")
writeLines(c("subject,stake,other,wins,losses", "s1,20,20,14,16", "s1,35,15,25,9",
             "s2,10,30,6,22", "s2,50,25,31,14"), table)
groups <- read_raffle_data(table, columns = c("stake", "other", "wins", "losses"), by = "subject")
names(groups)
}
