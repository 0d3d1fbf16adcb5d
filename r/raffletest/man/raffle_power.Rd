\name{raffle_power}
\alias{raffle_power}
\alias{plot.raffle_power}
\title{Power of the Raffle Tests at Alternatives}
\description{
  The power of each test of \code{\link{raffle_test}} at alternatives
  \code{(r1, t1)}, as the program's \option{--power} finds it: for each
  alternative, \code{power_replicates} data sets are drawn on the data's
  design (each row's \code{x}, \code{y} and \code{n = a + b}) under it,
  fitted as the replicates are, and each is judged by every test of the run
  as if it were the observed data set. A rejection is a p (as the run gives
  it for that data set) of at most \code{alpha}. The run's own numbers do not
  change.
}
\usage{
raffle_power(data, r1, t1, power_replicates = 10000, alpha = 0.05, replicates = 1e5,
             seed = NULL, threads = NULL, generator = NULL, free_r_test = FALSE,
             columns = NULL, null = NULL, r0 = NULL, t0 = NULL, fit = "simplex")

\method{plot}{raffle_power}(x, \dots)
}
\arguments{
  \item{data}{a data frame with the columns \code{x}, \code{y}, \code{a}
    and \code{b}, as \code{\link{raffle_test}} takes it.}
  \item{r1, t1}{the alternatives: vectors of one length, or one of them a
    single number, each finite and not negative.}
  \item{power_replicates}{data sets drawn under each alternative, 1 to
    2147483647.}
  \item{alpha}{the level, between 0 and 1.}
  \item{replicates, seed, threads, generator, free_r_test, columns, null, r0, t0, fit}{as
    for \code{\link{raffle_test}}.}
  \item{x}{a \code{raffle_power} data frame.}
  \item{\dots}{not used.}
}
\details{
  The r and t tests reject in either direction (the tail beyond the null's
  value), so at the alternative \code{(r0, t0)} their power, their size, is
  about \code{2 * alpha}; the joint test's is about \code{alpha}, and the
  test of t = 0 has its size at \code{(r0, 0)}. The test of t = 0 with r
  left free is left out: its null is the observed data's own.

  The plot shows the power against the parameter that varies (\code{t1},
  unless only \code{r1} does), one line per test with its 95\% Monte Carlo
  band, the level as a dotted line and the null's value as a dashed one.
}
\value{
  A data frame of class \code{c("raffle_power", "data.frame")}, one row per
  alternative and test: \code{r1}, \code{t1}, \code{test}, \code{rejections},
  \code{power} (the rejections over \code{power_replicates}),
  \code{standard_error} (its Monte Carlo standard error,
  \code{sqrt(power * (1 - power) / power_replicates)}), \code{alpha} and
  \code{power_replicates}; its attribute \code{null} is \code{c(r0, t0)}.
  The plot method returns \code{x} invisibly.
}
\seealso{\code{\link{raffle_test}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
table <- raffle_power(data, r1 = 1, t1 = c(0.8, 1, 1.3), seed = 1, replicates = 2000,
                      power_replicates = 1000, threads = 2)
table[table$test == "t", ]
plot(table)
}
