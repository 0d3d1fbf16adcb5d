\name{raffle_test}
\alias{raffle_test}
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
raffle_test(data, y = NULL, a = NULL, b = NULL, null = NULL, replicates = 1e5,
            seed = NULL, threads = NULL, generator = NULL, free_r_test = FALSE,
            columns = NULL, by = NULL, r0 = NULL, t0 = NULL, fit = "simplex")
}
\arguments{
  \item{data}{a data frame with a row per data row (any number) and the
    columns \code{x}, \code{y}, \code{a} and \code{b} (or those named by
    \code{columns}); or the vector \code{x}, with \code{y}, \code{a} and
    \code{b} after it.}
  \item{y, a, b}{the other three columns, when \code{data} is the vector
    \code{x}. The four vectors must have the same length: a shorter one is
    refused, not recycled.}
  \item{null}{the null hypothesis \code{c(r0, t0)}, each rounded to single
    precision as a data file's header is. When not given: the data file's
    own for a data frame read by \code{\link{read_raffle_data}}, else
    \code{c(1, 1)}, the fair raffle.}
  \item{replicates}{simulated data sets under each null, from 1 to
    2147483647.}
  \item{seed}{the random seed, a whole number from 0 to 4294967295, as the
    program's \option{--seed}. \code{NULL}: one drawn from R's random number
    generator, so that \code{\link{set.seed}} repeats a run; the seed used is
    kept in the result.}
  \item{threads}{threads for the replicates, from 1 to 4096; \code{NULL}: one
    for each processor the process may run on (its affinity mask, as
    \code{parallel::mcaffinity} sets it, and its control group's CPU quota
    count, as the program's \option{--threads}). The results do not depend on
    it.}
  \item{generator}{the random source, \code{"classic"} or \code{"precise"};
    \code{NULL}: the classic source where it is sound on the data, else the
    precise one, with a message saying why.}
  \item{free_r_test}{\code{TRUE} for a fourth test, of \eqn{t = 0} with
    \eqn{r} left free (the program's \option{--free-r-test}): replicates
    drawn under \code{(r~, 0)}, \code{r~} the maximum-likelihood \eqn{r}
    when \eqn{t = 0}.}
  \item{columns}{for a data frame, its columns of \code{x}, \code{y},
    \code{a} and \code{b}: four names, named \code{x}, \code{y}, \code{a}
    and \code{b} (\code{c(x = "left", y = "right", a = "wins", b =
    "losses")}) or in that order.}
  \item{by}{for a data frame, a column whose values split its rows into
    groups, each tested alone (the program's \option{--by}).}
  \item{r0, t0}{the null hypothesis given as two numbers, as \code{null}
    (not both).}
  \item{fit}{how the estimates of each count set, the observed one and every
    replicate's, are found (the program's \option{--fit}): \code{"simplex"},
    the classic downhill simplex search to its tolerance, which reproduces the
    classic results bit for bit and is therefore the default; or
    \code{"newton"}, Newton's method on the model written as a binomial
    regression, \eqn{logit p = t \ln(x/y) - \ln r}{logit p = t ln(x/y) - ln r},
    which finds the maximum itself in a few passes over the rows, several times
    faster. The estimates then differ in their last digits and the p-values
    within their Monte Carlo error on regular data; at the boundaries Newton's
    method is exact: \eqn{t = 0} exactly when the likelihood does not rise
    from \eqn{t = 0}, and \eqn{t = }\code{Inf} for counts separated by the
    ratio \eqn{x/y}. The fit with \eqn{t} free of sign and the goodness of
    fit are the same under both.}
}
\details{
  Every option is a named argument: a misspelt one is an error
  (\code{unused argument (relicates = 50)}).

  The values are read by the data file's rules, by the program's own
  readers: quantities and null values numbers of at least zero within the
  range of single precision, held in single precision; counts whole numbers
  from 0 to 2147483647, with \code{a + b} no more than 2147483647. A value
  outside these rules is refused with the reader's message naming the row
  and the column, as
  \code{raffle_test: data, row 2, column a: expected a count of zero or more, found -1}.

  The run's warnings (fits stopped by their limit where they could move a
  p by more than its Monte Carlo standard error, rows with a zero quantity,
  parameters that cannot both be estimated, an estimate at the edge of the
  range, counts more dispersed than the model allows, \dots) are given as R
  warnings and kept in the result.

  An interrupt (Ctrl-C, Esc) stops the replicates within a fraction of a
  second, also where a single replicate takes longer (rows of many trials
  under the classic source): R asks for it every 50 ms while the test runs
  on a thread of its own.
}
\value{
  An object of class \code{c("raffle_test", "htest")}. As an
  \code{"htest"}, it holds its main test, the joint likelihood-ratio test
  of \eqn{(r, t) = (r_0, t_0)}{(r, t) = (r0, t0)} (one test of both
  values, with no side chosen after seeing the estimates):
  \item{statistic}{the likelihood ratio \code{LR}, \eqn{2 (\ln L(\hat r,
    \hat t) - \ln L(r_0, t_0))}{2 (ln L(r, t) - ln L(r0, t0))} at the
    estimates.}
  \item{p.value}{its Monte Carlo p: the share of the replicates under
    \code{(r0, t0)} whose statistic is at least as large.}
  \item{estimate}{the estimates of \code{r} and \code{t}.}
  \item{null.value}{\code{r0} and \code{t0}.}
  \item{alternative, method, data.name}{\code{"two.sided"}, the test's name
    and the data's.}
  Every test is kept in the components
  \item{tests}{a data frame with one row per test: the tests of \code{r}
    and \code{t} under \code{(r0, t0)} and of \code{t} under \code{(r0, 0)}
    (\code{"t_zero"}), and with \code{free_r_test} of \code{t} under
    \code{(r~, 0)} (\code{"t_zero_free_r"}); each with its null
    (\code{null_r}, \code{null_t}), the estimate tested, the tail
    (one-sided, in the direction of the estimate; the tests of \eqn{t = 0}
    upper), the count of replicates in the tail (where the likelihood of
    the observed counts is highest at \eqn{t = 0}, or rises without end as
    \eqn{t} grows, the tests of \eqn{t} count the replicates whose maximum
    lies at the same edge as ties, in the tail), \code{p} (the count over
    the replicates), \code{p_plus_one} (the count plus one over the
    replicates plus one), the standard error \code{se} of \code{p} and
    Wilson's 95 percent interval of \code{p}, \code{p_lower} and
    \code{p_upper}.}
  \item{joint}{the joint test: its statistic, count, p, Monte Carlo error
    and its chi-square p with 2 degrees of freedom (\code{NA} where the
    expected counts under the null do not support it, with the reason in
    \code{chi_square_reason}).}
  and with, among others,
  \item{estimates, confint}{the estimates and their 95 percent
    profile-likelihood intervals (see \code{\link{confint.raffle_test}}).}
  \item{log_likelihood, goodness_of_fit, profile}{the log-likelihood at the
    estimates, the goodness of fit (the deviance and Pearson's \eqn{X^2}
    with their Monte Carlo p-values \code{deviance_monte_carlo_p} and
    \code{pearson_monte_carlo_p}, and their chi-square p-values, \code{NA}
    with the reason in \code{chi_square_reason} where the expected counts do
    not support them), the profile computation's details.}
  \item{reference_quantiles}{quantiles of each test's reference sample.}
  \item{warnings}{the run's warnings, named by their kind.}
  \item{notes}{what the run found and did not warn of, named by kind as
    the warnings are: fits stopped by the evaluation limit that move no p
    by more than its Monte Carlo standard error. Not given as R warnings.}
  \item{seed, replicates, threads, blocks, generator, fit, version}{how the run
    was made.}
  \item{evaluations, passes, stopped_by_limit}{what the observed fit took: the
    simplex's likelihood evaluations or Newton's passes over the rows (the
    other \code{NA}), and whether it stopped at its limit.}
  \item{samples}{the sorted reference samples.}
  \item{summary_text, picture}{the program's \option{--summary} block and
    \option{--plot} picture (SVG) of the run.}
  See \code{\link{print.raffle_test}} for its methods.

  With \code{by}: the program's \option{--table} of the groups as a data
  frame, its columns those of the table (listed in the program's user guide),
  a row per group in the order the groups' values first appear, the row
  names those values. Each row is the group's rows tested alone with the
  same seed and options, and is named in the column \code{file} as the
  program names a group, \code{data[by=value]}; the groups' results are in
  the attribute \code{"results"}, named by the values.
}
\seealso{\code{\link{read_raffle_data}}, \code{\link{print.raffle_test}}}
\examples{
data <- read_raffle_data(system.file("extdata", "raffledata.txt", package = "raffletest"))
result <- raffle_test(data, seed = 42, replicates = 2000)
result
result$p.value
as.data.frame(result)

# Other column names; the four columns as vectors, with a null of their own.
games <- data.frame(stake = c(20, 35, 10, 50), other = c(20, 15, 30, 25),
                    wins = c(14, 25, 6, 31), losses = c(16, 9, 22, 14),
                    site = c("north", "north", "south", "south"))
raffle_test(games, columns = c(x = "stake", y = "other", a = "wins", b = "losses"),
            seed = 1, replicates = 1000)
raffle_test(games$stake, games$other, games$wins, games$losses, null = c(1, 0.5),
            seed = 1, replicates = 1000)

# A test per group: the program's table.
raffle_test(games, columns = c(x = "stake", y = "other", a = "wins", b = "losses"),
            by = "site", seed = 1, replicates = 1000)[c("file", "r", "t", "r_p", "t_p")]
}
\keyword{htest}
\keyword{models}
