\name{print.raffle_test}
\alias{print.raffle_test}
\alias{summary.raffle_test}
\alias{print.summary.raffle_test}
\alias{as.data.frame.raffle_test}
\alias{coef.raffle_test}
\alias{vcov.raffle_test}
\alias{logLik.raffle_test}
\alias{nobs.raffle_test}
\alias{confint.raffle_test}
\alias{fitted.raffle_test}
\alias{residuals.raffle_test}
\alias{predict.raffle_test}
\alias{plot.raffle_test}
\title{Methods for the Result of a Raffle Test}
\description{
  The result of \code{\link{raffle_test}} is a test and a fitted model: the
  model \eqn{p = x^t / (x^t + r y^t)} is the logistic regression
  \deqn{\mathrm{logit}\, p = t \ln(x / y) - \ln r,}{logit p = t ln(x / y) - ln r,}
  \code{glm(cbind(a, b) ~ log(x / y), binomial)} with the intercept
  \eqn{-\ln r}{-ln r} and the slope \eqn{t}, where the slope is at least 0
  (the program estimates \eqn{|t|}). Where it is, \code{logLik}, \code{AIC},
  \code{BIC}, \code{nobs}, \code{fitted}, \code{residuals} and the
  intervals equal that \code{glm}'s.

  \code{print} shows the data, the estimates with their 95 percent
  profile-likelihood intervals, each test with its null, estimate, tail,
  count and p, and the warnings. \code{summary} is the program's
  \option{--summary} block. \code{plot} draws the program's
  \option{--plot} picture.
}
\usage{
\method{print}{raffle_test}(x, digits = getOption("digits"), \dots)
\method{summary}{raffle_test}(object, \dots)
\method{as.data.frame}{raffle_test}(x, row.names = NULL, optional = FALSE, \dots)
\method{coef}{raffle_test}(object, \dots)
\method{vcov}{raffle_test}(object, \dots)
\method{logLik}{raffle_test}(object, \dots)
\method{nobs}{raffle_test}(object, \dots)
\method{confint}{raffle_test}(object, parm, level = 0.95, \dots)
\method{fitted}{raffle_test}(object, \dots)
\method{residuals}{raffle_test}(object, type = c("deviance", "pearson", "response"), \dots)
\method{predict}{raffle_test}(object, newdata = NULL, \dots)
\method{plot}{raffle_test}(x, file = NULL, \dots)
}
\arguments{
  \item{x, object}{a result of \code{\link{raffle_test}}.}
  \item{digits}{significant digits of the numbers shown.}
  \item{row.names}{row names of the data frame, or \code{NULL}.}
  \item{optional}{not used.}
  \item{parm}{\code{"r"}, \code{"t"} or both; all when missing.}
  \item{level}{the intervals' level, between 0 and 1.}
  \item{type}{the kind of residual.}
  \item{newdata}{a data frame with the columns of \code{x} and \code{y} (as
    named when the test was run); \code{NULL}: the data's rows.}
  \item{file}{a file to write the program's picture to as well, as SVG,
    byte for byte as \command{raffletest --plot} writes it; \code{NULL}: none.}
  \item{\dots}{not used.}
}
\details{
  \code{print} shows p as \code{\link{format.pval}} does, and a count of 0,
  whose p of 0 no run of \eqn{B} replicates tells apart from a p below its
  resolution, as below \eqn{1 / (B + 1)}. Each p is one-sided: the share of
  replicates at or beyond the estimate in the tail named.

  \code{logLik} is the binomial log-likelihood of the counts at the
  estimates, the binomial coefficients included, with 2 degrees of freedom
  and the rows with trials as its observations (\code{nobs}); \code{AIC}
  and \code{BIC} follow from it.

  \code{vcov} is the inverse of the observed information at the estimates,
  on the scale of \eqn{(r, t)}. With \eqn{\beta = (-\ln r, t)}{beta = (-ln r, t)}
  and each row's \eqn{z = (1, \ln(x / y))}{z = (1, ln(x / y))}, the
  information of \eqn{\beta}{beta} is
  \eqn{I = \sum n p (1 - p) z z'}{I = sum n p (1 - p) z z'} (the logit is
  the canonical link, so the observed information is the expected); as
  \eqn{dr / d\beta_1 = -r}{dr / dbeta_1 = -r}, the covariance of
  \eqn{(r, t)} is \eqn{J I^{-1} J}{J I^-1 J} with \eqn{J = diag(-r, 1)},
  which at the maximum is the inverse of the observed information of
  \eqn{(r, t)} (the delta method of the \code{glm}'s covariance).

  \code{confint} gives the profile-likelihood intervals: the values where
  twice the drop of the profile log-likelihood from its maximum reaches the
  chi-square distribution's point of the level for one degree of freedom
  (\eqn{r} profiled over \eqn{t \ge 0}, \eqn{t} over \eqn{r > 0}), found to
  a relative 1e-7. At 0.95 they are the run's own, the program's; at any
  other level they are computed again by the same code. They equal the
  profile of the \code{glm} (\code{MASS}'s \code{profile} on a fine grid)
  where \eqn{t}'s interval does not reach 0. An end of t's interval at 0
  (the interval reaches the edge of \eqn{t}'s range) is 0; an end not
  found (the likelihood stays within the threshold as far as it was
  followed) is \code{NA}; where rows have a zero quantity there are no
  intervals.

  \code{fitted} and \code{predict} give the model's success probability
  \eqn{p} of each row at the estimates; \code{residuals} the deviance,
  Pearson or response residuals of the counts, as \code{glm}'s.
}
\value{
  \code{summary}: an object whose print is the \option{--summary} block, in
  \code{$text}.
  \code{as.data.frame}: the tests, as the component \code{tests} of the
  result (\code{\link{raffle_test}}).
  \code{coef}: the named estimates of \code{r} and \code{t}; \code{vcov}
  their covariance matrix.
  \code{confint}: a matrix with a row for each parameter and the columns
  of the ends, named as \code{\link[stats]{confint}} names them.
  \code{print} and \code{plot} return \code{x} invisibly.
}
\seealso{\code{\link{raffle_test}}, \code{\link{tidy.raffle_test}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
result <- raffle_test(data, seed = 42, replicates = 2000)
summary(result)
coef(result)
vcov(result)
logLik(result)
AIC(result)
confint(result, level = 0.9)
residuals(result, type = "pearson")
predict(result, data.frame(x = c(10, 20), y = c(20, 10)))
plot(result)
}
