# fit_counts() and fit_samples() give allele-mle-batch's rows, every number
# the same double: both call the same C++ fit.

test_that("the tables equal the batch program's stored output to the last bit", {
  cases <- list(
    # function, input, level, bias_corrected, the program's output
    list(fit_counts, "counts_hosts.csv", 0.95, FALSE, "counts_hosts.out.csv"),
    list(fit_counts, "counts_hosts.csv", 0.95, TRUE, "counts_hosts_corrected.out.csv"),
    list(fit_counts, "counts_infected.csv", 0.95, FALSE, "counts_infected.out.csv"),
    list(fit_counts, "counts_infected.csv", 0.9, FALSE, "counts_infected_0.9.out.csv"),
    list(fit_samples, "samples.csv", 0.95, FALSE, "samples.out.csv"),
    list(fit_samples, "samples.csv", 0.95, TRUE, "samples_corrected.out.csv"),
    list(fit_samples, "samples_none.csv", 0.95, FALSE, "samples_none.out.csv")
  )
  for (case in cases) {
    result <- case[[1]](counts_input(case[[2]]), level = case[[3]], bias_corrected = case[[4]])
    expect_identical(result, read_batch_output(case[[5]]), label = case[[5]])
  }
})

test_that("complete samples: 'none', untyped rows and repeats give the counts' fit", {
  k1 <- paste0("s", 1:40)
  mad20 <- paste0("s", 31:60)
  nothing <- paste0("s", 61:100)
  coast <- data.frame(
    population = "Coast", marker = "msp1",
    sample = c(k1, mad20, nothing, "s5", "s70", "s101", "s102"),
    allele = c(rep("K1", 40), rep("MAD20", 30), rep("none", 40), "K1", "none", NA, " "))
  hill <- data.frame(population = "Hill", marker = "single",
                     sample = paste0("h", 1:50), allele = rep(c("x", "none"), c(7, 43)))
  result <- fit_samples(rbind(coast, hill))
  expected <- read_batch_output("counts_hosts.out.csv")
  expected <- expected[expected$marker %in% c("msp1", "single") &
                         expected$population %in% c("Coast", "Hill"), ]
  expected <- as_integers(expected, "n")  # the whole file holds an n beyond R's integers
  rownames(expected) <- NULL
  expect_identical(result, expected)
})

test_that("another word for nothing found is taken from 'none'", {
  data <- data.frame(sample = c("a", "b", "c", "c"), marker = "m",
                     allele = c("x", "-", "-", "-"))
  result <- fit_samples(data, none = "-")
  expect_identical(unique(result$model), "complete")
  expect_identical(result$n[1], 3L)
  expect_identical(result$allele, c("", "", "x"))
  # Otherwise "-" means not typed, with a warning, unless the missing words
  # leave it out: then it is an allele and the sample partial.
  expect_warning(untyped <- fit_samples(data), "3 rows have an allele read as missing")
  expect_identical(untyped$allele, c("", "", "x"))
  expect_identical(fit_samples(data, missing_words = "NA")$allele, c("", "", "x", "-"))
  expect_identical(result, run_batch(data, c("--none-word", "-")))
})

test_that("a table without rows, or with no sample typed, gives no rows, with the columns", {
  counts <- data.frame(marker = character(), allele = character(), count = double(),
                       hosts = double())
  columns <- names(read_batch_output("counts_hosts.out.csv"))
  expect_warning(empty <- fit_counts(counts), "^data: no data: the header is followed by no row")
  expect_identical(names(empty), columns)
  expect_identical(nrow(empty), 0L)
  untyped <- data.frame(sample = c("a", "b"), marker = "m", allele = c(NA, " "))
  expect_warning(none_typed <- fit_samples(untyped), "every row's allele is missing")
  expect_identical(none_typed, empty)
  expect_identical(names(suppressWarnings(fit_samples(untyped, bias_corrected = TRUE))),
                   names(read_batch_output("counts_hosts_corrected.out.csv")))
})

test_that("data sets and alleles keep the order first met, wherever the rows stand", {
  data <- data.frame(marker = c("m2", "m1", "m2", "m1"), allele = c("b", "z", "a", "y"),
                     count = c(3, 4, 5, 6), infected = c(7, 9, 7, 9))
  result <- fit_counts(data)
  expect_identical(result$marker, rep(c("m2", "m1"), each = 4))
  expect_identical(result$allele, c("", "", "b", "a", "", "", "z", "y"))
  expect_identical(result$population, rep("", 8))
})

test_that("the batch program, run now, agrees on data made here", {
  set.seed(20240601)
  sets <- expand.grid(allele = paste0("a", 1:6), marker = paste0("m", 1:4),
                      population = c("P", "Q"), stringsAsFactors = FALSE)
  n <- rep(sample(20:400, 8), each = 6)
  sets$hosts <- n
  sets$count <- rbinom(nrow(sets), n, runif(nrow(sets), 0, 0.6))
  sets <- sets[c("population", "marker", "allele", "count", "hosts")]
  expect_identical(fit_counts(sets), run_batch(sets))

  partial <- sets
  names(partial)[5] <- "infected"
  partial$infected <- ave(partial$count, partial$population, partial$marker, FUN = max) + 1
  expect_identical(fit_counts(partial, level = 0.99), run_batch(partial, c("--level", "0.99")))
  expect_identical(fit_counts(partial, bias_corrected = TRUE),
                   run_batch(partial, "--bias-corrected"))

  for (name in c("samples.csv", "samples_none.csv")) {
    samples <- read_fixture(name)
    expect_identical(fit_samples(samples), run_batch(samples), label = name)
  }
})

test_that("fit_samples warns as the batch program does, row for line", {
  # A sheet as field labs keep one: the populations in a column "site",
  # which is not used, an allele spelt two ways, a missing value spelt N/A,
  # a sample name in two cases, and "none" at a marker where the sample has
  # an allele at another.
  data <- data.frame(
    site = c("S1", "S1", "S1", "S2", "S2", "S2", "S2"),
    sample = c("h1", "h2", "h3", "H1", "h1", "h4", "h5"),
    marker = c("msp1", "msp1", "msp1", "msp1", "msp2", "msp1", "msp1"),
    allele = c("K1", "k1", "K1", "MAD20", "none", "N/A", "none"))
  found <- warnings_of(result <- fit_samples(data))
  expect_length(found, 5L)
  expect_match(found[1], "^data: column \"site\" is not used; .*population_column = \"site\"")
  expect_match(found[2], "^row 2: marker \"msp1\": allele \"k1\" and \"K1\" at row 1")
  expect_match(found[3], "^row 4: sample \"H1\" and \"h1\" at row 1 differ only by letter case")
  expect_match(found[4], "^data: 1 row has an allele read as missing.*\"N/A\" \\(1 row, first at row 6\\)")
  expect_match(found[5], "^row 5: .*sample \"h1\" is \"none\" .* at row 1, so it is infected")
  expect_identical(result, run_batch(data))
  # The batch program says the same; only the options' names differ.
  batch <- batch_warnings(data)
  batch <- sub("--population-column", "population_column =", batch, fixed = TRUE)
  batch <- sub("--missing-words", "'missing_words'", batch, fixed = TRUE)
  expect_identical(found, batch)
})

test_that("numeric allele names, as read.csv gives fragment sizes, read as their text", {
  sizes <- data.frame(marker = "glurp", allele = c(152, 154, 1e6), count = c(3, 4, 1),
                      hosts = 10)
  named <- transform(sizes, allele = c("152", "154", "1000000"))
  expect_identical(fit_counts(sizes), fit_counts(named))
  expect_identical(fit_counts(sizes)$allele[3:5], c("152", "154", "1000000"))
})

test_that("one thread and two give the same table, to the last bit", {
  counts <- rbind(counts_input("counts_infected.csv"), counts_input("counts_infected.csv"))
  counts$population <- paste(counts$population,
                             rep(c("first", "second"), each = nrow(counts) / 2))
  one <- fit_counts(counts, bias_corrected = TRUE, threads = 1)
  expect_identical(fit_counts(counts, bias_corrected = TRUE, threads = 2), one)
  expect_identical(fit_counts(counts, bias_corrected = TRUE), one)
  samples <- counts_input("samples.csv")
  expect_identical(fit_samples(samples, threads = 2), fit_samples(samples, threads = 1))
})

test_that("the joint fit, each sample's MOI and the check equal allele-mle-batch --joint's", {
  # Populations made here: A partial, B complete (h9 uninfected), with a
  # marker missing for some samples, a "none" beside an allele (a warning,
  # the marker not typed there), and a population typed at one marker.
  set.seed(19)
  rows <- function(population, samples, marker, alleles) {
    data.frame(population = population, sample = samples, marker = marker, allele = alleles)
  }
  made <- rbind(
    rows("A", paste0("a", 1:30), "m1", sample(c("x", "y", "z"), 30, TRUE)),
    rows("A", paste0("a", 1:12), "m1", sample(c("x", "y", "z"), 12, TRUE)),
    rows("A", paste0("a", 3:30), "m2", sample(c("p", "q"), 28, TRUE)),
    rows("A", paste0("a", 1:9), "m2", sample(c("q", "r"), 9, TRUE)),
    rows("A", "a1", "m3", "none"),
    rows("A", paste0("a", 2:20), "m3", sample(c("s", "t", "u", "v"), 19, TRUE)),
    rows("B", paste0("h", 1:8), "m1", sample(c("x", "y"), 8, TRUE)),
    rows("B", paste0("h", 1:8), "m2", sample(c("p", "q", "r"), 8, TRUE)),
    rows("B", paste0("h", 3:8), "m2", sample(c("p", "q", "r"), 6, TRUE)),
    rows("B", "h9", c("m1", "m2"), "none"),
    rows("C", paste0("c", 1:10), "only", c("k", "k", "l", "l", "l", "k", "l", "k", "k", "l")),
    rows("C", paste0("c", 1:4), "only", c("l", "l", "k", "k")))
  cases <- list(
    # data, fit_joint's level, fit_check's simulations, the program's options
    list(joint_survey(), 0.95, 40, c("--simulations", "40")),
    list(made, 0.9, 25, c("--level", "0.9", "--simulations", "25", "--seed", "7")))
  for (case in cases) {
    batch <- run_batch_joint(case[[1]], case[[4]])
    found <- warnings_of(fit <- fit_joint(case[[1]], level = case[[2]]))
    expect_identical(as.data.frame(fit), batch$rows)
    expect_identical(moi_per_sample(fit), batch$per_sample)
    # The survey with fit_check()'s own seed, which must be the program's.
    check <- if ("--seed" %in% case[[4]]) fit_check(fit, case[[3]], seed = 7) else
      fit_check(fit, case[[3]])
    expect_identical(check, batch$check)
    expect_identical(found, batch_warnings(case[[1]], "--joint"))
  }
})
