# Profiles of Lambda and of a frequency, and the plot of Lambda's profile.

mali <- c(cp26 = 123, cp27 = 181, cp28 = 21, cp29 = 73)

test_that("the profile falls by the cut-off exactly at the interval's ends", {
  cases <- list(
    list(mali, 305, "partial", 0.95),
    list(mali, 400, "complete", 0.9),
    list(c(6, 4), 10, "partial", 0.95)  # lambda_zero: one-sided
  )
  for (case in cases) {
    fit <- fit_marker(case[[1]], case[[2]], case[[3]], level = case[[4]])
    for (parameter in list("lambda", 1L, names(fit$counts)[2])) {
      curve <- profile(fit, parameter)
      ends <- attr(curve, "interval")
      inside <- ends[ends > 0 & is.finite(ends) & (identical(parameter, "lambda") | ends < 1)]
      at_ends <- profile_loglik(fit, inside, parameter)
      expect_equal(at_ends$drop, rep(attr(curve, "cutoff"), length(inside)), tolerance = 1e-8)
      expect_equal(at_ends$loglik, as.numeric(logLik(fit)) - at_ends$drop)
      if (fit$status == "ok") {
        at_top <- profile_loglik(fit, attr(curve, "estimate"), parameter)
        expect_equal(at_top$drop, 0, tolerance = 1e-9)
      }
      expect_true(all(curve$drop >= -1e-9))
    }
  }
})

test_that("the cut-off is half the chi-squared quantile, one-sided on a boundary", {
  ok <- profile(fit_marker(mali, 305))
  expect_equal(attr(ok, "cutoff"), qchisq(0.95, 1) / 2)
  zero <- fit_marker(c(6, 4), 10)
  expect_equal(attr(profile(zero), "cutoff"), qchisq(0.9, 1) / 2)
  expect_equal(attr(profile(zero, 1L), "cutoff"), qchisq(0.95, 1) / 2)
})

test_that("profiles refuse values and frequencies they cannot have", {
  fit <- fit_marker(mali, 305)
  expect_error(profile_loglik(fit, c(1, 0)), "above 0 for Lambda")
  expect_error(profile_loglik(fit, 1.2, "cp27"), "above 0 and below 1")
  expect_error(profile_loglik(fit, 0.2, "cp99"), "one of the alleles")
  expect_error(profile_loglik(unclass(fit), 1), "'fit' must be a fit")
  expect_error(profile(fit_marker(c(25, 0), 25), "1"), "has no profile")
  expect_error(profile(fit_marker(c(10, 3), 10), 2L), "status lambda_infinite")
  expect_error(profile(fit_marker(c(x = 7), 50, "complete"), "x"), "single allele")
})

test_that("plot draws Lambda's profile and returns it with the cut-off and ends", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- fit_marker(mali, 305)
  shown <- withVisible(plot(fit, points = 41))
  expect_false(shown$visible)
  drawn <- shown$value
  expect_identical(nrow(drawn), 41L)
  expect_identical(attr(drawn, "interval"), c(lower = fit$table[["lambda", "lower"]],
                                              upper = fit$table[["lambda", "upper"]]))
  expect_true(min(drawn$value) < confint(fit)["lambda", 1])
  expect_true(max(drawn$value) > confint(fit)["lambda", 2])
  expect_equal(attr(drawn, "cutoff"), qchisq(0.95, 1) / 2)
  # The axes span the curve: something was drawn on this device.
  expect_equal(par("usr")[1:2], range(drawn$value) + c(-0.04, 0.04) * diff(range(drawn$value)))

  infinite <- plot(fit_marker(c(10, 3), 10))
  expect_true(all(is.finite(infinite$drop)))
  expect_identical(attr(infinite, "interval")[["upper"]], Inf)
})
