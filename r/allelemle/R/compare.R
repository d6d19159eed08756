# One Lambda across populations: every marker typed in two or more
# populations, the likelihood-ratio test of one Lambda shared by all of them
# against a Lambda for each, with the rules and rows of
# allele-mle-batch --compare.

.empty_comparison <- function() {
  data.frame(marker = character(), populations = double(), lambda = double(),
             lower = double(), upper = double(), statistic = double(), df = double(),
             p_value = double(), status = character(), stringsAsFactors = FALSE)
}

# The comparison of data sets gathered as .counts_sets gives them (NULL for
# none): markers in the order first met, each with its populations in the
# order first met; a marker in one population only gets no row.
.compare_sets <- function(sets, level) {
  if (is.null(sets)) {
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
  k <- tabulate(sets$set, length(sets$n))
  starts <- c(0, cumsum(as.double(k)))
  count <- sets$count[order(sets$set)]  # stable: alleles stay in order
  marker <- sets$marker[match(compared, group)]
  result <- .compare_many(count, starts, sets$n, sets$complete, members - 1, groups,
                          .describe("", marker), level)
  data.frame(marker = marker, populations = as.double(size[compared]),
             lambda = result$lambda, lower = result$lower, upper = result$upper,
             statistic = result$statistic, df = result$df, p_value = result$p_value,
             status = result$status, stringsAsFactors = FALSE)
}

# The data sets of one table in the counts form, or of several put end to
# end as the batch program reads several files: rows are then named
# "data[[i]] row r".
.counts_list_sets <- function(data) {
  if (is.data.frame(data)) {
    return(.counts_table_sets(data))
  }
  if (!is.list(data) || length(data) == 0L) {
    stop("'data' must be a data frame or a list of data frames", call. = FALSE)
  }
  rows <- list()
  where <- list()
  for (i in seq_along(data)) {
    table <- paste0("data[[", i, "]]")
    if (!is.data.frame(data[[i]])) {
      stop(table, " must be a data frame", call. = FALSE)
    }
    read <- tryCatch(.counts_rows(data[[i]]), error = function(e) {
      stop(table, ": ", conditionMessage(e), call. = FALSE)
    })
    if (!is.null(read)) {
      rows[[length(rows) + 1L]] <- read
      where[[length(where) + 1L]] <- paste0(table, " row ", seq_len(nrow(data[[i]])))
    }
  }
  if (length(rows) == 0L) {
    return(NULL)
  }
  joined <- lapply(stats::setNames(nm = names(rows[[1L]])), function(column) {
    unlist(lapply(rows, `[[`, column), use.names = FALSE)
  })
  .counts_sets(joined, unlist(where))
}

compare_counts <- function(data, level = 0.95) {
  level <- .check_level(level)
  .integer_columns(.compare_sets(.counts_list_sets(data), level), c("populations", "df"))
}

compare_samples <- function(data, level = 0.95, none = "none") {
  level <- .check_level(level)
  .integer_columns(.compare_sets(.samples_table_sets(data, .check_none(none)), level),
                   c("populations", "df"))
}
