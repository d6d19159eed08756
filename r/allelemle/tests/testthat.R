library(testthat)
library(allelemle)

test_check("allelemle")
