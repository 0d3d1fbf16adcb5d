# An interrupt (SIGINT, as from Ctrl-C) stops a test whose single replicate
# takes long: four rows of 2^29 trials under the classic source draw 2^32
# trials a replicate (about 0.3 s on one core), and the 1000 replicates take
# minutes. The test runs in a forked R process (parallel::mcparallel), which
# needs no terminal; the interrupt reaches R there as an interrupt condition.
# bench/r_interrupt.R measures the time the stop takes.

test_that("an interrupt stops a test of long replicates within two seconds", {
    skip_on_os("windows")
    half <- 2^28
    rows <- data.frame(x = c(1, 2, 3, 4), y = c(2, 1, 3, 5), a = rep(half, 4), b = rep(half, 4))
    job <- parallel::mcparallel(silent = TRUE, tryCatch({
        raffle_test(rows, seed = 1, replicates = 1000, threads = 2, generator = "classic")
        "finished"
    }, interrupt = function(condition) "interrupted"))
    Sys.sleep(1)
    signalled <- Sys.time()
    tools::pskill(job$pid, tools::SIGINT)
    # Far less than the test takes: a bound against waiting for all of it.
    outcome <- parallel::mccollect(job, wait = FALSE, timeout = 90)
    elapsed <- as.numeric(difftime(Sys.time(), signalled, units = "secs"))
    if (is.null(outcome)) tools::pskill(job$pid, tools::SIGKILL)
    expect_identical(unname(unlist(outcome)), "interrupted")
    expect_lt(elapsed, 2)
})
