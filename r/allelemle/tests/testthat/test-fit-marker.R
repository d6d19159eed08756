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
  fit <- fit_marker(mali, infected = 305)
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
  expect_identical(ci90, confint(fit_marker(mali, infected = 305, level = 0.9), level = 0.9))
  expect_true(all(ci[, 1] < ci90[, 1] & ci90[, 2] < ci[, 2]))

  table <- as.data.frame(fit, population = "Mali", marker = "cp")
  data <- data.frame(population = "Mali", marker = "cp", allele = names(mali),
                     count = unname(mali), infected = 305)
  expect_identical(table, fit_counts(data))
})

test_that("the bias-corrected estimates are the batch program's, where the fit has them", {
  fit <- fit_marker(mali, infected = 305)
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
  expect_true(all(is.na(coef(fit_marker(c(6, 4), infected = 10), bias_corrected = TRUE))))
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
  edge <- fit_marker(c(6, 4), infected = 10)
  near <- loglik(1e-7 * c(0.6, 0.4), c(6, 4), 10, "partial")
  expect_equal(as.numeric(logLik(edge)), near, tolerance = 1e-6)
})

test_that("print and summary show the status and every estimate", {
  fit <- fit_marker(c(10, 3), infected = 10)
  shown <- capture.output(print(fit))
  expect_match(shown[1], "partial sample of N = 10 infected hosts, 2 alleles")
  expect_match(shown[2], "Status: lambda_infinite")
  expect_true(any(grepl("^lambda +Inf", shown)))
  expect_true(any(grepl("one-sided", shown)))

  summary_shown <- capture.output(summary(fit_marker(mali, infected = 305)))
  expect_true(any(grepl("^cp28 +21 ", summary_shown)))
  expect_true(any(grepl("log-likelihood -566.8 \\(df = 4, nobs = 305\\)", summary_shown)))
})

test_that("hosts = and infected = name the design; n alone says which it took", {
  counts <- c(a = 60, b = 50)
  complete <- fit_marker(counts, hosts = 100)
  expect_identical(complete$model, "complete")
  # Complete: each allele a binomial, Lambda = -log((1 - 0.6)(1 - 0.5)).
  expect_equal(coef(complete)[["lambda"]], log(5), tolerance = 1e-12)
  expect_identical(complete, fit_marker(counts, 100, "complete"))
  expect_identical(fit_marker(counts, hosts = 100, model = "complete"), complete)

  partial <- fit_marker(counts, infected = 100)
  expect_identical(partial$model, "partial")
  expect_identical(partial, fit_marker(counts, 100, "partial"))
  # Today's callers keep their results, and are told which design was taken.
  expect_message(assumed <- fit_marker(counts, 100),
                 "n = 100 taken as the number of infected hosts \\(a partial sample\\).*'hosts ='")
  expect_identical(assumed, partial)
  expect_no_message(fit_marker(counts, 100, "partial"))
  expect_no_message(fit_marker(counts, infected = 100))
})

test_that("a list of counts is several data sets, each fitted as it would be alone", {
  counts <- list(Kalabakan = c(`3D7` = 12, FC27 = 18), `Kota Marudu` = c(`3D7` = 19, FC27 = 4))
  fits <- fit_marker(counts, infected = c(25, 22))
  expect_s3_class(fits, "allele_mle_fits")
  expect_identical(names(fits), names(counts))
  expect_identical(fits[["Kota Marudu"]], fit_marker(counts[[2]], infected = 22))
  expect_identical(fits[2], fit_marker(counts[2], infected = 22))
  # One number for all, and unnamed data sets numbered.
  same <- fit_marker(unname(counts), hosts = 40)
  expect_identical(names(same), c("1", "2"))
  expect_identical(same[[1]], fit_marker(counts[[1]], hosts = 40))
  # The rows of fit_counts on the same table.
  table <- data.frame(marker = rep(names(counts), each = 2), allele = c("3D7", "FC27"),
                      count = unlist(counts, use.names = FALSE),
                      infected = rep(c(25, 22), each = 2))
  expect_identical(as.data.frame(fits, names_as = "marker"), fit_counts(table))
  shown <- capture.output(print(fits))
  expect_identical(grep("^\\$", shown, value = TRUE), c("$`Kalabakan`", "$`Kota Marudu`"))
})

test_that("confint labels a one-sided interval by its percentage points", {
  cases <- list(
    # counts, infected, parm, column labels, rows named one-sided
    list(c(6, 4), 10, "lambda", c("0 %", "95 %"), "lambda"),
    list(c(6, 4), 10, c("lambda", "psi"), c("0 %", "95 %"), c("lambda", "psi")),
    list(c(10, 3), 10, "lambda", c("5 %", "100 %"), "lambda"),
    list(c(25, 0), 25, "psi", c("0 %", "100 %"), "psi"),
    # Mixed with two-sided rows: the two-sided labels, the one-sided rows named.
    list(c(6, 4), 10, NULL, c("2.5 %", "97.5 %"), c("lambda", "psi")),
    list(c(40, 30), 58, NULL, c("2.5 %", "97.5 %"), NULL)
  )
  for (case in cases) {
    fit <- fit_marker(case[[1]], infected = case[[2]])
    ci <- if (is.null(case[[3]])) confint(fit) else confint(fit, case[[3]])
    label <- paste(case[[1]], collapse = ",")
    expect_identical(colnames(ci), case[[4]], label = label)
    expect_identical(attr(ci, "one_sided"), case[[5]], label = label)
  }
  zero <- confint(fit_marker(c(6, 4), infected = 10), level = 0.9)
  expect_identical(colnames(zero), c("5 %", "95 %"))
  expect_identical(zero[["lambda", 1]], 0)
  shown <- capture.output(print(zero))
  expect_identical(shown[length(shown)],
                   "lambda and psi: one-sided 90 % intervals, Lambda lying on a boundary")
  # The ends themselves are the fit's, and subsetting gives a plain matrix.
  expect_identical(unname(zero[, 2]), unname(fit_marker(c(6, 4), infected = 10,
                                                        level = 0.9)$table[, "upper"]))
  expect_identical(class(zero[1:2, ]), c("matrix", "array"))
})

test_that("whole-number columns are integers, as read.csv reads them", {
  data <- data.frame(marker = "m", allele = c("a", "b"), count = c(3L, 4L), hosts = 10L)
  table <- fit_counts(data)
  expect_type(table$n, "integer")
  expect_type(table$alleles, "integer")
  expect_type(as.data.frame(fit_marker(c(3, 4), hosts = 10))$n, "integer")
  expect_type(fit_samples(data.frame(sample = "s", marker = "m", allele = "a"))$n, "integer")
  # An n beyond R's integers stays a double, whole.
  expect_identical(fit_counts(transform(data, hosts = 2^40))$n[1], 2^40)
  two <- list(transform(data, hosts = 10L), data.frame(population = "Q", marker = "m",
                                                       allele = "a", count = 2, hosts = 9))
  compared <- compare_counts(two)
  expect_type(compared$populations, "integer")
  expect_type(compared$df, "integer")
})

test_that("fit_counts takes a list of tables, as compare_counts does", {
  hosts <- data.frame(population = "P", marker = "m", allele = c("a", "b"), count = c(3, 4),
                      hosts = 10)
  infected <- data.frame(population = "Q", marker = "m", allele = c("a", "b"),
                         count = c(3, 4), infected = 5)
  both <- fit_counts(list(hosts, infected))
  expect_identical(both, rbind(fit_counts(hosts), fit_counts(infected)))
  expect_identical(fit_counts(list(hosts)), fit_counts(hosts))
  expect_error(fit_counts(list(hosts, hosts)),
               "data\\[\\[2\\]\\] row 1: .*allele \"a\" is repeated; it is first given at data\\[\\[1\\]\\] row 1")
})

test_that("the citation names the allele-mle developers, as CITATION.cff does", {
  cited <- citation("allelemle")
  expect_identical(format(cited$author), "allele-mle developers")
  expect_identical(cited$author[[1]]$given, "allele-mle developers")
  expect_null(cited$author[[1]]$family)
  # The project's CITATION.cff, beside the build that scripts/r-package
  # names, gives the same author and title.
  cff <- file.path(dirname(dirname(Sys.getenv("ALLELE_MLE_BATCH"))), "CITATION.cff")
  skip_if_not(file.exists(cff), "CITATION.cff is not at hand (ALLELE_MLE_BATCH)")
  lines <- readLines(cff)
  expect_true("  - name: \"allele-mle developers\"" %in% lines)
  expect_true(paste0("title: \"", cited$title, "\"") %in% lines)
})
