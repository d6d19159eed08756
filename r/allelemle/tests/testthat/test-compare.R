# compare_counts() and compare_samples() give allele-mle-batch --compare's
# rows, every number the same double, and refuse what the program refuses.

test_that("the comparison equals the batch program's stored output to the last bit", {
  # Mixed complete and partial populations; the markers' statuses are ok,
  # ok, lambda_infinite, lambda_zero and unidentifiable, and glurp, typed in
  # one population only, has no row.
  tables <- list(counts_input("compare_hosts.csv"), counts_input("compare_infected.csv"))
  expected <- as_comparison(read_fixture("compare.out.csv"))
  result <- compare_counts(tables)
  expect_identical(result, expected)
  expect_identical(result$status,
                   c("ok", "ok", "lambda_infinite", "lambda_zero", "unidentifiable"))
  # The same data as one table of each form in turn gives the markers in the
  # order first met, and every number as before.
  swapped <- compare_counts(rev(tables))
  expect_identical(swapped$marker, c("msp1", "msp2", "ta109", "csp", "pfmdr1"))
  expect_identical(swapped[match(expected$marker, swapped$marker), ], expected,
                   ignore_attr = "row.names")
})

test_that("the samples form gives the comparison of its counts", {
  # Coast: a complete sample of 6 hosts, two with nothing found; River: a
  # partial sample of 4 infected hosts. Marker single is typed in Coast only.
  samples <- data.frame(
    population = c(rep("Coast", 8), rep("River", 5), "Coast"),
    sample = c("c1", "c1", "c2", "c3", "c4", "c5", "c6", "c4", "r1", "r2", "r2", "r3", "r4",
               "c1"),
    marker = c(rep("m", 13), "single"),
    allele = c("a", "b", "a", "b", "a", "none", "none", "a", "a", "a", "b", "b", "a", "a"))
  counts <- list(
    data.frame(population = "Coast", marker = "m", allele = c("a", "b"), count = c(3, 2),
               hosts = 6),
    data.frame(population = "River", marker = "m", allele = c("a", "b"), count = c(3, 2),
               infected = 4))
  result <- compare_samples(samples)
  expect_identical(result, compare_counts(counts))
  expect_identical(result$populations, 2L)
  expect_identical(compare_samples(samples, level = 0.8), compare_counts(counts, level = 0.8))
})

test_that("a table with no marker in two populations gives no rows, with the columns", {
  columns <- names(read_fixture("compare.out.csv"))
  one <- data.frame(population = "P", marker = c("m", "m", "n"), allele = c("a", "b", "a"),
                    count = c(3, 4, 2), hosts = 9)
  empty <- one[0, ]
  untyped <- data.frame(sample = "s", marker = "m", allele = NA)
  # A table without data gets the batch program's warning.
  expect_warning(compare_counts(empty), "no data")
  for (result in suppressWarnings(list(compare_counts(one), compare_counts(empty),
                                       compare_counts(list(empty)), compare_samples(untyped)))) {
    expect_identical(names(result), columns)
    expect_identical(nrow(result), 0L)
  }
})

test_that("the batch program, run now, agrees on data made here", {
  set.seed(20240615)
  made <- function(populations, n_column) {
    sets <- expand.grid(allele = paste0("a", 1:5), marker = paste0("m", 1:6),
                        population = populations, stringsAsFactors = FALSE)
    n <- rep(sample(10:300, length(populations) * 6), each = 5)
    sets$count <- rbinom(nrow(sets), n, runif(nrow(sets), 0, 0.7))
    sets$n <- if (n_column == "hosts") n else
      pmax(ave(sets$count, sets$population, sets$marker, FUN = max), 1)
    names(sets)[names(sets) == "n"] <- n_column
    sets[c("population", "marker", "allele", "count", n_column)]
  }
  tables <- list(made(c("A", "B", "C"), "hosts"), made(c("D", "E"), "infected"))
  expect_identical(compare_counts(tables), run_batch_compare(tables))
  expect_identical(compare_counts(tables, level = 0.9),
                   run_batch_compare(tables, c("--level", "0.9")))
  for (name in c("samples.csv", "samples_none.csv")) {
    samples <- read_fixture(name)
    expect_identical(compare_samples(samples), run_batch_compare(list(samples)), label = name)
  }
})

test_that("a data set split over two tables is one data set", {
  first <- data.frame(population = c("P", "Q"), marker = "m", allele = "a", count = c(5, 2),
                      infected = c(8, 6))
  second <- data.frame(population = c("P", "Q"), marker = "m", allele = "b", count = c(4, 5),
                       infected = c(8, 6))
  expect_identical(compare_counts(list(first, second)), compare_counts(rbind(first, second)))
})

test_that("compare_counts and compare_samples refuse bad input, naming the table and row", {
  hosts <- data.frame(population = "P", marker = "m", allele = c("a", "b"), count = c(3, 4),
                      hosts = 10)
  infected <- data.frame(population = c("P", "Q"), marker = "m", allele = "a",
                         count = c(3, 5), infected = 5)
  cases <- list(
    list(hosts[c("marker", "allele", "hosts")], "^data: column \"count\" is missing"),
    list(list(hosts, hosts[c("marker", "allele", "count")]),
         "data\\[\\[2\\]\\]: column \"hosts\" or \"infected\" is missing"),
    list(list(hosts, "m"), "data\\[\\[2\\]\\] must be a data frame"),
    list(list(), "'data' must be a data frame or a list of data frames"),
    list("m", "'data' must be a data frame or a list of data frames"),
    list(list(hosts, infected),
         "data\\[\\[2\\]\\] row 1: population \"P\", marker \"m\": given as counts with infected here but as counts with hosts at data\\[\\[1\\]\\] row 1"),
    list(list(hosts, transform(hosts, hosts = 11)),
         "data\\[\\[2\\]\\] row 1: .*hosts is 11 here but 10 at data\\[\\[1\\]\\] row 1"),
    list(list(hosts, hosts[2, ]),
         "data\\[\\[2\\]\\] row 1: .*allele \"b\" is repeated; it is first given at data\\[\\[1\\]\\] row 2"),
    list(list(hosts, transform(infected, count = c(3, -1))),
         "data\\[\\[2\\]\\] row 2: count \"-1\" is not a whole number"),
    list(infected[1, ], "row 1: .*the counts add up to 3, less than N = 5")
  )
  for (case in cases) {
    expect_error(compare_counts(case[[1]]), case[[2]], label = case[[2]])
  }
  for (level in list(0.5, 1, NA_real_, c(0.9, 0.95), "0.95")) {
    expect_error(compare_counts(hosts, level = level), "'level' must be one number above 0.5")
    expect_error(compare_samples(data.frame(sample = "s", marker = "m", allele = "a"),
                                 level = level), "'level' must be one number above 0.5")
  }
  expect_error(compare_samples(data.frame(sample = "s", marker = "m")),
               "column \"allele\" is missing")
  expect_error(compare_samples(data.frame(sample = "s", marker = "m", allele = "a"),
                               none = " "), "'none' must be one word")
})

test_that("4,000 populations that agree give a p-value of 1", {
  # The chi-squared tail at a statistic of 0 and 3,999 degrees of freedom,
  # which once overflowed Gamma(df / 2) and stopped the comparison.
  same <- data.frame(population = sprintf("P%d", 1:4000), marker = "m", allele = "a",
                     count = 3, hosts = 10)
  result <- compare_counts(same)
  expect_identical(result$p_value, 1)
  expect_identical(result$statistic, 0)
  expect_equal(result$df, 3999)
  expect_identical(result$status, "ok")
})
