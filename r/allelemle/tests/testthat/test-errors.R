# Data that cannot be right is an R error naming the argument or row.

good <- data.frame(population = "P", marker = "m", allele = c("a", "b"), count = c(3, 4),
                   infected = 5)

with_column <- function(data, column, value) {
  data[[column]] <- value
  data
}

test_that("fit_marker refuses bad arguments by name", {
  cases <- list(
    list(quote(fit_marker(c(3, -1), 10)), "count 2 is -1"),
    list(quote(fit_marker(c(3, 1.5), 10)), "whole numbers"),
    list(quote(fit_marker(c(3, NA), 10)), "count 2 is NA"),
    list(quote(fit_marker("3", 10)), "'counts' must be a numeric"),
    list(quote(fit_marker(c(3, 11), 10)), "count 2 is 11, above n = 10"),
    list(quote(fit_marker(c(3, 4), 10)), "add up to 7, less than N = 10"),
    list(quote(fit_marker(c(3, 4), 0)), "'n' must be one whole number from 1 to 2\\^53"),
    list(quote(fit_marker(c(3, 4), 2^53 + 2, "complete")), "'n' must be"),
    list(quote(fit_marker(c(3, 4), c(10, 11))), "'n' must be"),
    list(quote(fit_marker(c(3, 4), 10, "whole")), "'arg' should be one of"),
    list(quote(fit_marker(c(3, 4), 10, "complete", level = 0.5)), "'level' must be one number"),
    list(quote(fit_marker(c(3, 4), 10, "complete", level = 1)), "'level' must be one number"),
    list(quote(fit_marker(c(3, 4), 10, "complete", level = NA_real_)), "'level' must be"),
    # Whole numbers in full, however large.
    list(quote(fit_marker(c(a = 2^53 + 2, b = 3), n = 2^53)),
         "count 1 is 9007199254740994, above n = 9007199254740992"),
    list(quote(fit_marker(c(a = 2, a = 3), n = 4)), "allele \"a\" is repeated: counts 1 and 2"),
    list(quote(fit_marker(c(a = 2, 3, `2` = 3), hosts = 4)), "allele \"2\" is repeated"),
    # The design: hosts = or infected =, or n = (with model =), one of them.
    list(quote(fit_marker(c(3, 4))), "give 'hosts' \\(.*complete sample\\) or 'infected'"),
    list(quote(fit_marker(c(3, 4), hosts = 10, infected = 10)),
         "give one of 'hosts', 'infected' and 'n', not 'hosts' and 'infected'"),
    list(quote(fit_marker(c(3, 4), 10, infected = 10)), "not 'n' and 'infected'"),
    list(quote(fit_marker(c(3, 4), hosts = 10, model = "partial")),
         "'model = \"partial\"' contradicts 'hosts', which gives a complete sample"),
    list(quote(fit_marker(c(3, 11), hosts = 10)), "count 2 is 11, above hosts = 10"),
    list(quote(fit_marker(c(3, 4), infected = 0)), "'infected' must be one whole number"),
    list(quote(fit_marker(list(P = c(3, 4), Q = c(3, 11)), hosts = 10)),
         "data set \"Q\": count 2 is 11, above hosts = 10"),
    list(quote(fit_marker(list(c(3, 4), c(5, 6)), hosts = c(10, 11, 12))),
         "'hosts' must give one number, or one per data set \\(2\\)"),
    list(quote(fit_marker(data.frame(a = 3, b = 4), hosts = 10)), "fit_counts\\(\\) fits a table")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
  }
})

test_that("fit_counts refuses bad tables, naming the row, as the batch program does", {
  two_n <- good
  two_n$hosts <- 5
  cases <- list(
    list(good[c("marker", "allele", "infected")], "^data: column \"count\" is missing"),
    list(good[c("marker", "allele", "count")], "column \"hosts\" or \"infected\" is missing"),
    list(two_n, "both \"hosts\" and \"infected\""),
    list(with_column(good, "count", c(3, NA)), "row 2: count \"NA\" is not a whole number"),
    list(with_column(good, "count", c(3, 4.5)), "row 2: count \"4.5\" is not a whole number"),
    list(with_column(good, "count", c(-1, 4)), "row 1: count \"-1\" is not a whole number"),
    list(with_column(good, "count", c(3, 6)), "row 2: count 6 is above infected 5"),
    list(with_column(good, "infected", c(5, 6)), "row 2: population \"P\", marker \"m\": infected is 6 here but 5 at row 1"),
    list(with_column(good, "infected", c(0, 0)), "row 1: infected is 0; it must be at least 1\nrow 2: "),
    list(with_column(good, "infected", 2^53 + 2), "above 9007199254740992 \\(2\\^53\\)"),
    list(with_column(good, "allele", c("a", "a")), "row 2: .*allele \"a\" is repeated; it is first given at row 1"),
    list(with_column(good, "marker", c("m", NA)), "row 2: marker is NA"),
    list(with_column(good, "allele", c("a", "")), "row 2: allele is empty"),
    list(with_column(good, "allele", c(" ", "b")), "row 1: allele \" \" is blank"),
    list(with_column(good, "allele", c("a", "K1/MAD20")), "row 2: allele \"K1/MAD20\" holds several names"),
    list(with_column(good, "marker", c("m", "\t")), "row 2: marker \"\\\\t\" is blank; every row names its marker"),
    list(with_column(good, "count", c(1, 2)), "row 1: population \"P\", marker \"m\": the counts add up to 3, less than N = 5"),
    list(list(marker = "m"), "must be a data frame")
  )
  for (case in cases) {
    expect_error(fit_counts(case[[1]]), case[[2]], label = case[[2]])
  }
  # Numbers written as text read as the same numbers, as in a CSV file.
  expect_identical(fit_counts(with_column(good, "count", c("3", "4"))), fit_counts(good))
  expect_error(fit_counts(good, level = 0.3), "'level' must be one number above 0.5")
  expect_error(fit_counts(good, bias_corrected = NA), "'bias_corrected' must be TRUE or FALSE")
  for (threads in list(0, 1.5, 257, NA, "2", c(1, 2))) {
    expect_error(fit_counts(good, threads = threads), "'threads' must be NULL (one per core)",
                 fixed = TRUE)
  }
})

test_that("fit_samples refuses bad tables, naming the row, as the batch program does", {
  samples <- data.frame(sample = c("s1", "s2", "s3"), marker = "m", allele = c("a", "b", "a"))
  cases <- list(
    list(samples[c("sample", "allele")], "column \"marker\" is missing"),
    list(with_column(samples, "sample", c("s1", NA, "s3")), "row 2: sample is NA"),
    list(with_column(samples, "sample", c("s1", "  ", "s3")), "row 2: sample \"  \" is blank"),
    list(with_column(samples, "sample", c("s1", "NA", "s3")), "row 2: sample is NA"),
    list(with_column(samples, "marker", c("m", "m", "")), "row 3: marker is empty"),
    list(with_column(samples, "allele", c("a", "none", "a")), NA),
    list(with_column(samples, "sample", c("s1", "s2", "s2")) |>
           with_column("allele", c("a", "none", "a")),
         "row 3: marker \"m\": sample \"s2\" has allele \"a\" here but is \"none\" \\(nothing found\\) at row 2")
  )
  for (case in cases) {
    if (is.na(case[[2]])) {
      expect_no_error(fit_samples(case[[1]]))
    } else {
      expect_error(fit_samples(case[[1]]), case[[2]], label = case[[2]])
    }
  }
  # Alleles that read.csv made numbers are their text.
  expect_identical(fit_samples(with_column(samples, "allele", c(152, 154, 152))),
                   fit_samples(with_column(samples, "allele", c("152", "154", "152"))))
  expect_error(fit_samples(samples, none = ""), "'none' must be one word")
  expect_error(fit_samples(samples, none = "NA"), "'none': .*must not be blank or NA")
})

test_that("a failure inside the C++ fit is an R error, and the session goes on", {
  expect_error(allelemle:::.fit_one(c(3, 4), 5, FALSE, 1.5), "level")
  expect_error(allelemle:::.fit_one(c(3, 0.5), 5, FALSE, 0.95), "whole number")
  expect_error(allelemle:::.fit_many(c(1, 2), c(0, 2), 5, FALSE, "marker \"m\"", 0.95, TRUE,
                                    2L),
               "marker \"m\": .*less than")
  expect_identical(fit_marker(c(40, 30), infected = 58)$status, "ok")
})
