# fit_joint(): one Lambda from samples typed at several markers, its
# methods, each sample's MOI and the check of the model. Its agreement with
# allele-mle-batch --joint is in test-batch-agreement.R.

survey_fit <- function() fit_joint(joint_survey())

test_that("a fit of one population: its methods agree with its table", {
  fit <- survey_fit()
  expect_s3_class(fit, "allele_mle_joint")
  expect_identical(fit$status, "ok")
  # msp1, msp2 and glurp have 6, 8 and 5 alleles: 5 + 7 + 4 frequencies
  # free, and Lambda.
  loglik <- logLik(fit)
  expect_identical(attr(loglik, "df"), 17L)
  expect_identical(attr(loglik, "nobs"), 150L)
  expect_identical(nobs(fit), 150L)
  expect_identical(names(coef(fit))[c(1:3, 21)], c("lambda", "psi", "msp1:MAD20", "glurp:G5"))
  expect_identical(unname(coef(fit)), as.data.frame(fit)$estimate)
  interval <- confint(fit, c("lambda", "glurp:G5"), level = 0.95)
  expect_identical(colnames(interval), c("2.5 %", "97.5 %"))
  expect_identical(unname(interval["lambda", ]), unname(fit$table["lambda", 2:3]))
  # Another level is fitted anew: a narrower interval.
  narrower <- confint(fit, "lambda", level = 0.9)
  expect_true(narrower[1] > interval[1, 1] && narrower[2] < interval[1, 2])
  expect_error(confint(fit, "msp1:none"), "'parm' msp1:none is none of lambda, psi")
  expect_output(print(fit), "partial sample of N = 150 infected hosts typed at 3 markers")
  expect_output(print(summary(fit)), "log-likelihood -1146.* \\(df = 17, nobs = 150\\)")
})

test_that("one marker alone is the single-marker fit", {
  samples <- data.frame(sample = c(paste0("s", 1:40), paste0("s", 1:15), paste0("s", 41:50)),
                        marker = "m", allele = c(rep(c("a", "b", "c", "d"), 10),
                                                 rep(c("b", "c", "d"), 5), rep("none", 10)))
  joint <- fit_joint(samples)
  single <- fit_samples(samples)
  expect_identical(joint$model, "complete")
  expect_equal(as.data.frame(joint)$estimate, single$estimate, tolerance = 1e-12)
  expect_equal(as.data.frame(joint)$lower, single$lower, tolerance = 1e-12)
  expect_equal(as.data.frame(joint)$upper, single$upper, tolerance = 1e-12)
  counts <- vapply(c("a", "b", "c", "d"),
                   function(a) length(unique(samples$sample[samples$allele == a])), 0)
  expect_equal(as.numeric(logLik(joint)),
               as.numeric(logLik(fit_marker(counts, hosts = 50))), tolerance = 1e-12)
})

test_that("the order of the rows changes no bit of any number", {
  survey <- joint_survey()
  fit <- survey_fit()
  set.seed(3)
  shuffled <- fit_joint(survey[sample(nrow(survey)), ])
  rows <- sort(rownames(fit$table))
  expect_identical(shuffled$table[rows, ], fit$table[rows, ])
  expect_identical(shuffled$loglik, fit$loglik)
  moi <- moi_per_sample(fit)
  again <- moi_per_sample(shuffled)
  again <- again[match(moi$sample, again$sample), ]
  rownames(again) <- NULL
  expect_identical(again, moi)
})

test_that("a sample with one allele at every marker: p_single is x / (e^x - 1)", {
  # P(m | data) is proportional to Lambda^m / m! prod_l p_l^m for m >= 1,
  # so with x = Lambda prod_l p_l, P(m = 1) = x / (e^x - 1).
  fit <- survey_fit()
  moi <- moi_per_sample(fit)
  survey <- joint_survey()
  s001 <- survey[survey$sample == "S001", ]
  x <- coef(fit)[["lambda"]] * prod(coef(fit)[paste(s001$marker, s001$allele, sep = ":")])
  expect_equal(moi$p_single[moi$sample == "S001"], x / expm1(x), tolerance = 1e-12)
  expect_identical(moi$alleles_max[moi$sample == "S005"], 5L)
  expect_true(moi$moi_lower[moi$sample == "S005"] >= 5L)
})

test_that("several populations: a list of the fits each would get alone", {
  survey <- joint_survey()
  two <- rbind(transform(survey, population = "first"),
               transform(survey[survey$marker != "glurp", ], population = "second"))
  fits <- fit_joint(two)
  expect_s3_class(fits, "allele_mle_joints")
  expect_identical(names(fits), c("first", "second"))
  alone <- fit_joint(two[two$population == "second", ])
  expect_identical(fits[["second"]]$table, alone$table)
  expect_identical(attr(logLik(fits[["second"]]), "df"), 13L)
  rows <- as.data.frame(fits)
  expect_identical(rows, rbind(as.data.frame(fits[["first"]]), as.data.frame(alone)))
  expect_identical(unique(rows$markers), c(3L, 2L))
  expect_identical(moi_per_sample(fits)$population, rep(c("first", "second"), each = 150))
  expect_identical(class(fits[2]), "allele_mle_joints")
  expect_output(print(fits), "\\$`second`\nJoint exact fit of second")
})

test_that("data on a boundary: the statuses, one-sided intervals and MOI", {
  one_each <- data.frame(sample = rep(paste0("s", 1:6), 2), marker = rep(c("m1", "m2"), each = 6),
                         allele = c("a", "b", "a", "b", "a", "a", "c", "c", "d", "c", "d", "c"))
  cases <- list(
    # data, status, the columns of confint(fit, "lambda")
    list(one_each, "lambda_zero", c("0 %", "95 %")),
    list(transform(one_each, allele = ifelse(marker == "m1", "a", "c")), "unidentifiable",
         c("0 %", "100 %")))
  for (case in cases) {
    fit <- fit_joint(case[[1]])
    expect_identical(fit$status, case[[2]])
    expect_identical(colnames(confint(fit, "lambda")), case[[3]])
  }
  zero <- fit_joint(one_each)
  expect_identical(moi_per_sample(zero)$p_single, rep(1, 6))
  unknown <- fit_joint(cases[[2]][[1]])
  expect_true(all(is.na(moi_per_sample(unknown)$moi_mean)))
  expect_error(plot(unknown, "moi"), "no posterior: the fit has no finite Lambda")
})

test_that("the plots: Lambda's profile and the samples' stacked posteriors", {
  fit <- survey_fit()
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  curve <- plot(fit)
  expect_identical(attr(curve, "interval"), fit$table["lambda", c("lower", "upper")])
  # The profile crosses the cut-off at the interval's ends.
  ends <- profile(fit, values = fit$table["lambda", c("lower", "upper")])
  expect_equal(ends$drop, rep(attr(curve, "cutoff"), 2), tolerance = 1e-6)
  bars <- plot(fit, "moi")
  expect_equal(unname(colSums(bars)), rep(1, 150), tolerance = 1e-12)
  moi <- moi_per_sample(fit)
  expect_identical(colnames(bars), moi$sample[order(moi$moi_mean, seq_len(150))])
  expect_identical(rownames(bars)[1], "m = 1")
})

test_that("the fit: the same intervals on one thread and on two", {
  survey <- joint_survey()
  expect_identical(fit_joint(survey, threads = 2), fit_joint(survey, threads = 1))
})

test_that("the check: the same p-value on one thread and on two", {
  fit <- survey_fit()
  one <- fit_check(fit, simulations = 30, threads = 1)
  expect_identical(fit_check(fit, simulations = 30, threads = 2), one)
  expect_identical(unique(one$marker), c("msp1", "msp2", "glurp"))
  expect_identical(sum(one$observed[one$marker == "glurp"]), 142L)
  expect_equal(sum(one$expected[one$marker == "glurp"]), 142, tolerance = 1e-9)
})

test_that("fit_joint, moi_per_sample and fit_check refuse bad arguments by name", {
  survey <- joint_survey()
  counts <- data.frame(marker = "m", allele = c("a", "b"), count = c(3, 4), infected = 5)
  fit <- survey_fit()
  # More alleles in one sample at one marker than the joint fit takes: the
  # error names the population at its first row, as the batch program does.
  many <- data.frame(population = "P", sample = c(rep("a", 101), "b", "b"),
                     marker = c(rep("m", 102), "n"), allele = c(paste0("x", 1:101), "x1", "y"))
  cases <- list(
    list(quote(fit_joint(many)),
         "^row 1: population \"P\": sample 1 shows 101 alleles at one marker; .* up to 100$"),
    list(quote(fit_joint(survey, level = 0.5)), "'level' must be one number above 0.5"),
    list(quote(fit_joint(survey, level = NA_real_)), "'level' must be one number"),
    list(quote(fit_joint("survey")), "'samples' must be a data frame or a list of data frames"),
    list(quote(fit_joint(counts)),
         "takes the samples form only .*; row 1: marker \"m\" is given as counts"),
    list(quote(fit_joint(survey[0, ])), "no sample is typed at any marker: nothing to fit"),
    list(quote(fit_joint(transform(survey, allele = NA))), "nothing to fit"),
    list(quote(fit_joint(survey, none = "")), "'none' must be one word"),
    list(quote(moi_per_sample(fit_marker(c(3, 4), infected = 5))),
         "'fit' must be a fit from fit_joint\\(\\)"),
    list(quote(moi_per_sample(fit, level = 1)), "'level' must be one number"),
    list(quote(fit_check(fit, simulations = 0)), "'simulations' must be one whole number from 1"),
    list(quote(fit_check(fit, simulations = 2.5)), "'simulations' must be"),
    list(quote(fit_check(fit, seed = -1)), "'seed' must be one whole number from 0 to 2\\^53"),
    list(quote(fit_check(fit, threads = 0)), "'threads' must be NULL"),
    list(quote(fit_joint(survey, threads = 1.5)), "'threads' must be NULL"),
    list(quote(plot(fit, "frequencies")), "'arg' should be one of"))
  for (case in cases) {
    expect_error(suppressWarnings(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})
