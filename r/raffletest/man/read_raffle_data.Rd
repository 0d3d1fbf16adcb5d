\name{read_raffle_data}
\alias{read_raffle_data}
\title{Read a Raffle Data File}
\description{
  Reads a data file of the \command{raffletest} program with the program's
  own reader: a header \code{r0 t0 N}, then \code{N} rows \code{x y a b},
  fields separated by white space. A file the program refuses is refused
  with the program's message, which names the row, the field and the text
  found.
}
\usage{
read_raffle_data(path)
}
\arguments{
  \item{path}{the file's name.}
}
\value{
  A data frame with the columns \code{x}, \code{y} (the quantities, as
  rounded to single precision), \code{a} and \code{b} (the counts), and the
  attributes \code{r0} and \code{t0}, the file's null hypothesis, which
  \code{\link{raffle_test}} takes unless it is given others, and
  \code{fields_after_rows}, the fields the file holds after its \code{N}
  rows, which are not read (the run warns of them), and
  \code{fields_after_rows_is_lower_bound}, \code{TRUE} when the file is
  longer than the 32 MiB that are read, so that only the fields in them are
  counted and the file holds at least that many.
}
\seealso{\code{\link{raffle_test}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
head(data)
attr(data, "r0")
}
