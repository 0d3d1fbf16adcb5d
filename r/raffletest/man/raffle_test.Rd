\name{raffle_test}
\alias{raffle_test}
\alias{raffle_test.data.frame}
\alias{raffle_test.default}
\title{Monte Carlo Likelihood Test of the Fair Raffle Model}
\description{
  Estimates \eqn{r} and \eqn{t} of the model
  \deqn{p = \frac{x^t}{x^t + r y^t}}{p = x^t / (x^t + r y^t)}
  by maximum likelihood, where in each row the first side holds the
  quantity \code{x} and won \code{a} of the \code{a + b} outcomes, and the
  second side holds \code{y} and won \code{b}. The estimates are tested
  against the null hypothesis \code{(r0, t0)} and against \code{(r0, 0)}
  with reference distributions from simulated data sets. This is the
  computation of the \command{raffletest} program: the same data, seed and
  number of replicates give the program's numbers to the last bit.
}
\usage{
raffle_test(data, \dots)

\method{raffle_test}{data.frame}(data, r0 = 1, t0 = 1, replicates = 1e5, seed = NULL,
            threads = NULL, generator = NULL, \dots)

\method{raffle_test}{default}(data, y, a, b, r0 = 1, t0 = 1, replicates = 1e5,
            seed = NULL, threads = NULL, generator = NULL, \dots)
}
\arguments{
  \item{data}{a data frame with the columns \code{x}, \code{y}, \code{a} and
    \code{b}, one row per data row (at most 1000); or the vector \code{x},
    with \code{y}, \code{a} and \code{b} after it.}
  \item{y, a, b}{the other three columns, when \code{data} is the vector
    \code{x}.}
  \item{r0, t0}{the null hypothesis. When \code{data} was read by
    \code{\link{read_raffle_data}} and they are not given, the data file's
    own.}
  \item{replicates}{simulated data sets under each null, from 1 to
    2147483647.}
  \item{seed}{the random seed, a whole number from 0 to 4294967295, as the
    program's \option{--seed}. \code{NULL}: one drawn from R's random number
    generator, so that \code{\link{set.seed}} repeats a run; the seed used is
    kept in the result.}
  \item{threads}{threads for the replicates, from 1 to 4096; \code{NULL}: one
    per processor. The results do not depend on it.}
  \item{generator}{the random source, \code{"classic"} or \code{"precise"};
    \code{NULL}: the classic source where it is sound on the data, else the
    precise one, with a message saying why.}
  \item{\dots}{not used.}
}
\details{
  Quantities and null values are held in single precision and counts as
  32-bit integers, as the program holds a data file's numbers: quantities
  and null values must be numbers of at least zero within the range of
  single precision, counts whole numbers from 0 to 2147483647, and
  \code{a + b} no more than 2147483647. Data outside these rules are refused
  with an error naming the column and the row.

  The run's warnings (fits stopped by their limit, rows with a zero quantity,
  parameters that cannot both be estimated, an estimate at the edge of the
  range, counts more dispersed than the model allows, \dots) are given as R
  warnings and kept in the result.

  The vectors \code{x}, \code{y}, \code{a} and \code{b} must have the
  same length: a shorter one is refused, not recycled.

  An interrupt (Ctrl-C, Esc) stops the replicates within a fraction of a
  second, also where a single replicate takes longer (rows of many trials
  under the classic source): R asks for it every 50 ms while the test runs
  on a thread of its own.
}
\value{
  An object of class \code{"raffle_test"}, a list with, among others:
  \item{estimates}{the estimates of \code{r} and \code{t}.}
  \item{confint}{their 95 percent profile likelihood intervals (\code{NA}
    for an end that was not found).}
  \item{tests}{a data frame with one row per test: the tests of \code{r} and
    \code{t} under \code{(r0, t0)} and of \code{t} under \code{(r0, 0)}
    (\code{"t_zero"}), each with its null, the estimate, the tail, the count
    of replicates in the tail, \code{p}, \code{p_plus_one} (the count plus
    one over the replicates plus one), the standard error \code{se} of
    \code{p} and Wilson's 95 percent interval \code{lower}, \code{upper}.}
  \item{joint}{the likelihood-ratio test of \code{(r0, t0)} as a whole.}
  \item{reference_quantiles}{quantiles of each test's reference sample.}
  \item{log_likelihood, goodness_of_fit, profile}{the log-likelihood at the
    estimates, the goodness of fit, the profile computation's details.}
  \item{warnings}{the run's warnings, named by their kind.}
  \item{seed, replicates, threads, blocks, generator, version}{how the run
    was made.}
  \item{samples}{the three sorted reference samples, for
    \code{\link[=plot.raffle_test]{plot}}.}
  See \code{\link{print.raffle_test}} for its methods.
}
\seealso{\code{\link{read_raffle_data}}, \code{\link{print.raffle_test}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
result <- raffle_test(data, seed = 42, replicates = 2000)
result
as.data.frame(result)
confint(result)

# The four columns as vectors, with a null hypothesis of their own.
raffle_test(c(20, 35, 10, 50), c(20, 15, 30, 25), c(14, 25, 6, 31), c(16, 9, 22, 14),
            r0 = 1, t0 = 0.5, seed = 1, replicates = 1000)
}
\keyword{htest}
