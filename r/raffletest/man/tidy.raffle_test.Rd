\name{tidy.raffle_test}
\alias{tidy.raffle_test}
\alias{glance.raffle_test}
\alias{tidy}
\alias{glance}
\alias{reexports}
\title{Tables of a Raffle Test for broom}
\description{
  \code{tidy} and \code{glance} methods for the generics of the
  \pkg{generics} package, which \pkg{broom} uses; the package exports the
  generics, so that they need no other package attached.
}
\usage{
\method{tidy}{raffle_test}(x, component = c("tests", "estimates"), conf.int = FALSE,
     conf.level = 0.95, \dots)
\method{glance}{raffle_test}(x, \dots)
}
\arguments{
  \item{x}{a result of \code{\link{raffle_test}}.}
  \item{component}{\code{"tests"}: a row per test; \code{"estimates"}: a row
    per parameter.}
  \item{conf.int}{for the tests: add the profile-likelihood interval of
    the parameter each tests.}
  \item{conf.level}{the intervals' level.}
  \item{\dots}{not used.}
}
\value{
  A tibble where the \pkg{tibble} package is installed, else a data frame.

  \code{tidy}, the tests: one row per test, \code{term} \code{"r"},
  \code{"t"}, \code{"t_zero"} (and \code{"t_zero_free_r"} where it was
  asked for), then \code{"joint"}, the likelihood-ratio test; the columns
  \code{term}, \code{null} (the null hypothesis \code{"(r0, t0)"}),
  \code{estimate} (the estimate tested; \code{NA} for the joint test),
  \code{statistic} (the estimate, or the likelihood ratio), \code{tail},
  \code{count}, \code{replicates}, \code{p.value} (count over replicates),
  \code{p.std.error} (its Monte Carlo standard error), \code{p.conf.low}
  and \code{p.conf.high} (Wilson's 95 percent interval of the p that
  infinitely many replicates would give); with \code{conf.int},
  \code{conf.low} and \code{conf.high}, the interval of the estimate.

  \code{tidy}, the estimates: a row per parameter, \code{term},
  \code{estimate}, \code{std.error} (from \code{\link{vcov.raffle_test}}),
  \code{conf.low} and \code{conf.high} (the profile-likelihood interval).

  \code{glance}: one row, \code{rows}, \code{trials}, \code{nobs},
  \code{logLik}, \code{AIC}, \code{BIC}, \code{deviance} and
  \code{df.residual} (the goodness of fit's; \code{NA} where it was not
  computed), \code{statistic} and \code{p.value} (the joint test's),
  \code{replicates}, \code{seed} and \code{generator}, then
  \code{deviance.monte.carlo.p} and \code{pearson.monte.carlo.p}, the
  goodness of fit's Monte Carlo p-values (\code{NA} where it was not
  computed or has no degrees of freedom).
}
\seealso{\code{\link{raffle_test}}, \code{\link[generics]{tidy}},
  \code{\link[generics]{glance}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
result <- raffle_test(data, seed = 42, replicates = 2000)
tidy(result)
tidy(result, conf.int = TRUE, conf.level = 0.9)
tidy(result, component = "estimates")
glance(result)
}
\keyword{models}
