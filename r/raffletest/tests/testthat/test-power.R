# raffle_power(): bad alternatives and levels are refused; the plot draws.
# (test-command-line.R holds it against the program's --power.)

test_that("alternatives outside the model's range and levels outside (0, 1) are refused", {
    data <- read_raffle_data(example_file())
    expect_error(raffle_power(data, r1 = -1, t1 = 1, seed = 1, replicates = 10), "outside the model's range")
    expect_error(raffle_power(data, r1 = 1, t1 = Inf, seed = 1, replicates = 10), "outside the model's range")
    expect_error(raffle_power(data, r1 = 1, t1 = NA_real_, seed = 1, replicates = 10), "outside the model's range")
    expect_error(raffle_power(data, r1 = c(1, 2), t1 = c(1, 2, 3), seed = 1, replicates = 10), "one length")
    for (alpha in c(0, 1, -0.5, 2))
        expect_error(raffle_power(data, r1 = 1, t1 = 1, alpha = alpha, seed = 1, replicates = 10), "alpha")
})

test_that("the plot draws power against the varying parameter", {
    data <- read_raffle_data(example_file())
    table <- raffle_power(data, r1 = 1, t1 = c(0.8, 1, 1.2), seed = 2, replicates = 300, power_replicates = 200)
    file <- tempfile(fileext = ".pdf")
    grDevices::pdf(file)
    on.exit(unlink(file))
    expect_identical(plot(table), table)
    grDevices::dev.off()
    expect_gt(file.size(file), 0)
})
