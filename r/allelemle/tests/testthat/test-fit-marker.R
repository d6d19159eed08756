# One marker: the statuses, and the methods an R user expects of a fit.

mali <- c(cp26 = 123, cp27 = 181, cp28 = 21, cp29 = 73)

test_that("every status comes with the estimates it allows", {
  cases <- list(
    # counts, n, model, status, Lambda, frequencies given
    list(c(40, 30), 58, "partial", "ok", "finite", TRUE),
    list(c(6, 4), 10, "partial", "lambda_zero", "zero", TRUE),
    list(c(0, 0), 100, "complete", "lambda_zero", "zero", FALSE),
    list(c(10, 3), 10, "partial", "lambda_infinite", "infinite", FALSE),
    list(c(40, 12), 40, "complete", "lambda_infinite", "infinite", FALSE),
    list(c(25, 0), 25, "partial", "unidentifiable", "none", TRUE)
  )
  for (case in cases) {
    fit <- fit_marker(case[[1]], case[[2]], case[[3]])
    label <- paste(case[[4]], case[[3]])
    expect_identical(fit$status, case[[4]], label = label)
    lambda <- coef(fit)[["lambda"]]
    kind <- if (is.na(lambda)) "none" else if (lambda == 0) "zero" else
      if (is.finite(lambda)) "finite" else "infinite"
    expect_identical(kind, case[[5]], label = label)
    expect_identical(all(!is.na(coef(fit)[-(1:2)])), case[[6]], label = label)
  }
})

test_that("coef, confint, nobs and as.data.frame have R's usual shapes", {
  fit <- fit_marker(mali, 305)
  expect_identical(names(coef(fit)), c("lambda", "psi", names(mali)))
  expect_identical(nobs(fit), 305)

  ci <- confint(fit)
  expect_identical(dimnames(ci), list(names(coef(fit)), c("2.5 %", "97.5 %")))
  expect_true(all(ci[, 1] < coef(fit) & coef(fit) < ci[, 2]))
  expect_identical(confint(fit, "cp28"), ci["cp28", , drop = FALSE])
  expect_identical(confint(fit, 1:2), ci[1:2, ])

  # Another level is fitted anew, not scaled.
  ci90 <- confint(fit, level = 0.9)
  expect_identical(colnames(ci90), c("5 %", "95 %"))
  expect_identical(ci90, confint(fit_marker(mali, 305, level = 0.9), level = 0.9))
  expect_true(all(ci[, 1] < ci90[, 1] & ci90[, 2] < ci[, 2]))

  table <- as.data.frame(fit, population = "Mali", marker = "cp")
  data <- data.frame(population = "Mali", marker = "cp", allele = names(mali),
                     count = unname(mali), infected = 305)
  expect_identical(table, fit_counts(data))
})

test_that("the bias-corrected estimates are the batch program's, where the fit has them", {
  fit <- fit_marker(mali, 305)
  data <- data.frame(population = "Mali", marker = "cp", allele = names(mali),
                     count = unname(mali), infected = 305)
  table <- fit_counts(data, bias_corrected = TRUE)
  expect_identical(names(table)[8:10], c("estimate", "corrected", "lower"))
  expect_identical(unname(coef(fit, bias_corrected = TRUE)), table$corrected)
  expect_identical(as.data.frame(fit, population = "Mali", marker = "cp",
                                 bias_corrected = TRUE), table)
  # The correction moves Lambda down here, and keeps the frequencies' sum 1.
  corrected <- coef(fit, bias_corrected = TRUE)
  expect_lt(corrected[["lambda"]], coef(fit)[["lambda"]])
  expect_equal(sum(corrected[names(mali)]), 1)
  # Only an interior optimum has them.
  expect_true(all(is.na(coef(fit_marker(c(6, 4), 10), bias_corrected = TRUE))))
})

test_that("unnamed counts are alleles 1, 2, ...", {
  fit <- fit_marker(c(40, 30), 100, "complete")
  expect_identical(names(coef(fit)), c("lambda", "psi", "1", "2"))
  expect_identical(as.data.frame(fit)$allele, c("", "", "1", "2"))
})

# The model's log-likelihood, written out for the test.
loglik <- function(theta, z, n, model) {
  l <- sum(z * log(-expm1(-theta)) - (n - z) * theta)
  if (model == "partial") l - n * log(-expm1(-sum(theta))) else l
}

test_that("logLik is the maximum of the likelihood, with df and nobs", {
  for (model in c("partial", "complete")) {
    fit <- fit_marker(mali, 400 - 95 * (model == "partial"), model)
    n <- nobs(fit)
    theta <- coef(fit)[["lambda"]] * coef(fit)[names(mali)]
    value <- logLik(fit)
    expect_equal(as.numeric(value), loglik(theta, mali, n, model), tolerance = 1e-12)
    expect_identical(attr(value, "df"), 4L)
    expect_identical(attr(value, "nobs"), n)
    for (step in c(-0.01, 0.01)) {
      for (j in seq_along(theta)) {
        moved <- theta
        moved[j] <- moved[j] + step
        expect_lt(loglik(moved, mali, n, model), as.numeric(value))
      }
    }
  }
  # On a boundary it is the supremum: counts adding up to N at Lambda near 0.
  edge <- fit_marker(c(6, 4), 10)
  near <- loglik(1e-7 * c(0.6, 0.4), c(6, 4), 10, "partial")
  expect_equal(as.numeric(logLik(edge)), near, tolerance = 1e-6)
})

test_that("print and summary show the status and every estimate", {
  fit <- fit_marker(c(10, 3), 10)
  shown <- capture.output(print(fit))
  expect_match(shown[1], "partial sample of N = 10 infected hosts, 2 alleles")
  expect_match(shown[2], "Status: lambda_infinite")
  expect_true(any(grepl("^lambda +Inf", shown)))
  expect_true(any(grepl("one-sided", shown)))

  summary_shown <- capture.output(summary(fit_marker(mali, 305)))
  expect_true(any(grepl("^cp28 +21 ", summary_shown)))
  expect_true(any(grepl("log-likelihood -566.8 \\(df = 4, nobs = 305\\)", summary_shown)))
})
