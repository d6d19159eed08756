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
  ok <- profile(fit_marker(mali, infected = 305))
  expect_equal(attr(ok, "cutoff"), qchisq(0.95, 1) / 2)
  zero <- fit_marker(c(6, 4), infected = 10)
  expect_equal(attr(profile(zero), "cutoff"), qchisq(0.9, 1) / 2)
  expect_equal(attr(profile(zero, 1L), "cutoff"), qchisq(0.95, 1) / 2)
})

test_that("profiles refuse values and frequencies they cannot have", {
  fit <- fit_marker(mali, infected = 305)
  expect_error(profile_loglik(fit, c(1, 0)), "above 0 for Lambda")
  expect_error(profile_loglik(fit, 1.2, "cp27"), "above 0 and below 1")
  expect_error(profile_loglik(fit, 0.2, "cp99"), "one of the alleles")
  expect_error(profile_loglik(unclass(fit), 1), "'fit' must be a fit")
  expect_error(profile(fit_marker(c(25, 0), infected = 25), "1"), "has no profile")
  expect_error(profile(fit_marker(c(10, 3), infected = 10), 2L), "status lambda_infinite")
  expect_error(profile(fit_marker(c(x = 7), 50, "complete"), "x"), "single allele")
})

test_that("plot draws Lambda's profile and returns it with the cut-off and ends", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- fit_marker(mali, infected = 305)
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

  infinite <- plot(fit_marker(c(10, 3), infected = 10))
  expect_true(all(is.finite(infinite$drop)))
  expect_identical(attr(infinite, "interval")[["upper"]], Inf)
})

test_that("plot draws the profile of any parameter, marking the estimate", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- fit_marker(mali, infected = 305)
  cases <- list(
    # fit, which, the estimate marked
    list(fit, "lambda", coef(fit)[["lambda"]]),
    list(fit, "cp28", coef(fit)[["cp28"]]),
    list(fit, 4L, coef(fit)[["cp29"]]),
    list(fit_marker(c(a = 6, b = 4), infected = 10), "b", 0.4),
    list(fit_marker(c(a = 6, b = 4), infected = 10), "lambda", 0)
  )
  for (case in cases) {
    drawn <- plot(case[[1]], which = case[[2]], points = 21)
    label <- paste(case[[2]])
    expect_identical(attr(drawn, "estimate"), case[[3]], label = label)
    expect_identical(attr(drawn, "parameter"),
                     if (is.numeric(case[[2]])) names(mali)[case[[2]]] else case[[2]])
    expect_identical(drawn$value, profile(case[[1]], case[[2]], points = 21)$value)
    # The estimate lies on the plot, and the interval's ends within the curve.
    usr <- par("usr")
    expect_true(usr[1] <= case[[3]] && case[[3]] <= usr[2], label = label)
  }
  expect_error(plot(fit, which = "cp99"), "one of the alleles")
})

test_that("several data sets are drawn one panel each", {
  pdf(NULL)
  on.exit(dev.off())
  fits <- fit_marker(list(Kalabakan = c(`3D7` = 12, FC27 = 18),
                          `Kota Marudu` = c(`3D7` = 19, FC27 = 4),
                          Mali = mali[1:2]), infected = c(25, 22, 250))
  par(mfrow = c(1, 1))
  drawn <- plot(fits, which = "lambda", points = 11)
  expect_identical(names(drawn), names(fits))
  expect_identical(drawn[["Mali"]], plot(fits[["Mali"]], points = 11))
  # The device's layout is restored after drawing.
  expect_identical(par("mfrow"), c(1L, 1L))
  expect_error(plot(fits, which = "FC27"), "data set \"Mali\": .*one of the alleles")
  expect_identical(names(plot(fits[1:2], which = "FC27", points = 5)),
                   c("Kalabakan", "Kota Marudu"))
})

test_that("profiles give a number or say why not, never NaN", {
  fit <- fit_marker(mali, infected = 305)
  expect_error(profile_loglik(fit, 5e-324),
               "'values' must be at least 2.225073858507201.e-308 .*value 1 is 4.94")
  expect_error(profile_loglik(fit, c(0.5, 1e-310), "cp28"), "value 2 is")
  tiny <- profile_loglik(fit, .Machine$double.xmin)
  expect_true(is.finite(tiny$drop) && tiny$drop > 6e4)
  # The counts add up to N: the profile rises to its supremum as Lambda falls.
  zero <- profile_loglik(fit_marker(c(6, 4), infected = 10), c(.Machine$double.xmin, 1e-3))
  expect_equal(zero$drop[1], 0, tolerance = 1e-12)
  expect_false(anyNA(zero$drop))
})
