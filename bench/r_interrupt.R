# How long the R package takes to stop after an interrupt: a forked R process
# (parallel::mcparallel) runs raffle_test on a data set with many replicates,
# gets SIGINT (as from Ctrl-C) a second after it started, and the time from
# the signal to the interrupt's arrival back in this process is taken. Each
# data set is tried REPEATS times; the median and the largest time are
# printed with every try's.
#
# The data sets: the example, the 1000 x 1000 fixture, and four rows of 2^29
# trials under the classic source (one replicate draws 2^32 trials, about
# 0.3 s on one core).
#
# Usage (from the source directory, with the package installed, e.g. by
# R CMD INSTALL -l LIBRARY build/r/raffletest_*.tar.gz after
# scripts/make-r-package.sh):
#     R_LIBS=LIBRARY Rscript bench/r_interrupt.R [REPEATS [THREADS]]
# THREADS is the test's threads (default: one per processor).
library(raffletest)

arguments <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(arguments) >= 1) as.integer(arguments[1]) else 5L
threads <- if (length(arguments) >= 2) as.integer(arguments[2]) else NULL

half <- 2^28
data_sets <- list(
    example = list(data = read_raffle_data("examples/raffledata.txt"), replicates = 5e6, generator = NULL),
    fair1000 = list(data = read_raffle_data("tests/fixtures/fair_1000_by_1000/raffledata.txt"),
                    replicates = 4e5, generator = NULL),
    "rows of 2^29, classic" = list(data = data.frame(x = c(1, 2, 3, 4), y = c(2, 1, 3, 5),
                                                     a = rep(half, 4), b = rep(half, 4)),
                                   replicates = 1000, generator = "classic"))

stop_seconds <- function(set) {
    job <- parallel::mcparallel(silent = TRUE, tryCatch({
        raffle_test(set$data, seed = 1, replicates = set$replicates, threads = threads,
                    generator = set$generator)
        "finished"
    }, interrupt = function(condition) "interrupted"))
    Sys.sleep(1)
    signalled <- Sys.time()
    tools::pskill(job$pid, tools::SIGINT)
    outcome <- parallel::mccollect(job, wait = FALSE, timeout = 600)
    stopped <- as.numeric(difftime(Sys.time(), signalled, units = "secs"))
    if (!identical(unname(unlist(outcome)), "interrupted")) stop("the test was not interrupted")
    stopped
}

for (name in names(data_sets)) {
    times <- vapply(seq_len(repeats), function(i) stop_seconds(data_sets[[name]]), 0)
    cat(sprintf("%s: interrupt to its arrival, median %.3f s, largest %.3f s (%s)\n", name, stats::median(times),
                max(times), paste(sprintf("%.3f", times), collapse = ", ")))
}
