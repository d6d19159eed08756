# One Lambda across populations: every marker typed in two or more
# populations, the likelihood-ratio test of one Lambda shared by all of them
# against a Lambda for each, with the rules and rows of
# allele-mle-batch --compare.

.empty_comparison <- function() {
  data.frame(marker = character(), populations = double(), lambda = double(),
             lower = double(), upper = double(), statistic = double(), df = double(),
             p_value = double(), status = character(), stringsAsFactors = FALSE)
}

# The comparison of data sets as .read_sets gives them: markers in the order
# first met, each with its populations in the order first met; a marker in
# one population only gets no row.
.compare_sets <- function(sets, level) {
  if (length(sets$n) == 0L) {
    return(.empty_comparison())
  }
  group <- match(sets$marker, unique(sets$marker))
  size <- tabulate(group)
  compared <- which(size >= 2L)
  if (length(compared) == 0L) {
    return(.empty_comparison())
  }
  members <- which(size[group] >= 2L)
  members <- members[order(group[members])]  # stable: populations stay in order
  groups <- c(0, cumsum(as.double(size[compared])))
  marker <- sets$marker[match(compared, group)]
  result <- .compare_many(sets$count, sets$starts, sets$n, sets$complete, members - 1, groups,
                          .describe("", marker), level)
  data.frame(marker = marker, populations = as.double(size[compared]),
             lambda = result$lambda, lower = result$lower, upper = result$upper,
             statistic = result$statistic, df = result$df, p_value = result$p_value,
             status = result$status, stringsAsFactors = FALSE)
}

compare_counts <- function(data, level = 0.95, population_column = "population") {
  level <- .check_level(level)
  sets <- .read_sets(data, population_column = population_column)
  .integer_columns(.compare_sets(sets, level), c("populations", "df"))
}

compare_samples <- function(data, level = 0.95, none = "none",
                            missing_words = c("NA", "N/A", "#N/A", "-", "."), split_alleles = "",
                            population_column = "population") {
  level <- .check_level(level)
  sets <- .read_sets(data, none, missing_words, split_alleles, population_column)
  .integer_columns(.compare_sets(sets, level), c("populations", "df"))
}
