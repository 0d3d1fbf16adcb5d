library(testthat)
library(raffletest)

test_check("raffletest")
