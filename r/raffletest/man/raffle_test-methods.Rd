\name{print.raffle_test}
\alias{print.raffle_test}
\alias{summary.raffle_test}
\alias{print.summary.raffle_test}
\alias{as.data.frame.raffle_test}
\alias{coef.raffle_test}
\alias{confint.raffle_test}
\alias{plot.raffle_test}
\title{Methods for the Result of a Raffle Test}
\description{
  \code{print} shows the data, the estimates with their profile likelihood
  intervals, the three tests with their tails, counts and p-values, and the
  warnings. \code{summary} adds each test's Monte Carlo error, the
  reference quantiles, the joint likelihood-ratio test and the goodness of
  fit. \code{as.data.frame} gives one row per test, \code{coef} the
  estimates, \code{confint} the profile likelihood intervals, and
  \code{plot} the three reference distributions as histograms with the
  estimate marked.
}
\usage{
\method{print}{raffle_test}(x, digits = getOption("digits"), \dots)
\method{summary}{raffle_test}(object, \dots)
\method{print}{summary.raffle_test}(x, digits = getOption("digits"), \dots)
\method{as.data.frame}{raffle_test}(x, row.names = NULL, optional = FALSE, \dots)
\method{coef}{raffle_test}(object, \dots)
\method{confint}{raffle_test}(object, parm, level = 0.95, \dots)
\method{plot}{raffle_test}(x, breaks = 50, \dots)
}
\arguments{
  \item{x, object}{a result of \code{\link{raffle_test}} (or its summary).}
  \item{digits}{significant digits of the numbers shown.}
  \item{row.names}{row names of the data frame, or \code{NULL}.}
  \item{optional}{not used.}
  \item{parm}{\code{"r"}, \code{"t"} or both; all when missing.}
  \item{level}{the intervals are computed at 0.95 only.}
  \item{breaks}{passed to \code{\link[graphics]{hist}}.}
  \item{\dots}{for \code{plot}, further arguments to
    \code{\link[graphics]{hist}}; otherwise not used.}
}
\value{
  \code{as.data.frame}: a data frame with the columns \code{name},
  \code{parameter}, \code{tail}, \code{count}, \code{replicates}, \code{p},
  \code{p_plus_one}, \code{se}, \code{lower} and \code{upper}.
  \code{coef}: the named estimates of \code{r} and \code{t}.
  \code{confint}: a matrix with a row for each parameter and the columns
  \code{"2.5 \%"} and \code{"97.5 \%"}; \code{NA} for an end that was not
  found. \code{print} and \code{plot} return \code{x} invisibly.
}
\seealso{\code{\link{raffle_test}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
result <- raffle_test(data, seed = 42, replicates = 2000)
summary(result)
coef(result)
confint(result, "t")
plot(result)
}
