# R's side of bench/newton_glm.sh: the fit of one data set by glm.fit, the
# binomial regression logit p = b0 + b1 log(x / y) whose b0 = -log r and
# b1 = t, on the rows as the program holds them (ROWS: "x y a b", the
# quantities printed exactly), to convergence (epsilon 1e-15) and with glm's
# default control (epsilon 1e-8); then the time per fit of glm.fit with the
# default control over REPLICATES count sets drawn under the converged fit
# (a parametric bootstrap), the best of three rounds.
#
# Usage: Rscript bench/newton_glm.R ROWS REPLICATES
args <- commandArgs(TRUE)
rows <- read.table(args[1], col.names = c("x", "y", "a", "b"))
replicates <- as.integer(args[2])
X <- cbind(1, log(rows$x / rows$y))
counts <- cbind(rows$a, rows$b)
family <- binomial()
estimates <- function(fit) c(exp(-fit$coefficients[[1]]), fit$coefficients[[2]], fit$iter)
tight <- glm.fit(X, counts, family = family, control = glm.control(epsilon = 1e-15, maxit = 100))
default <- glm.fit(X, counts, family = family)
cat(sprintf("glm_tight %.17g %.17g %d\n", estimates(tight)[1], estimates(tight)[2], tight$iter))
cat(sprintf("glm_default %.17g %.17g %d\n", estimates(default)[1], estimates(default)[2], default$iter))

trials <- rows$a + rows$b
p <- tight$fitted.values
set.seed(1)
sets <- lapply(seq_len(replicates), function(i) {
    a <- rbinom(length(trials), trials, p)
    cbind(a, trials - a)
})
best <- Inf
iterations <- 0
for (round in 1:3) {
    start <- proc.time()[["elapsed"]]
    for (i in seq_len(replicates)) iterations <- iterations + glm.fit(X, sets[[i]], family = family)$iter
    best <- min(best, proc.time()[["elapsed"]] - start)
}
cat(sprintf("glm_time %.4g %.3g\n", 1e6 * best / replicates, iterations / (3 * replicates)))
