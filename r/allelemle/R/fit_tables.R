# Tables of many markers and populations, in the two forms of the batch
# program, read into data sets by the batch program's own C++ (src/sheets)
# and fitted with one call into C++: the rules, the warnings and the output
# are those of allele-mle-batch, row for row.

.output_columns <- c("population", "marker", "model", "n", "alleles", "parameter", "allele",
                     "estimate", "lower", "upper", "status")

# The column of bias-corrected estimates goes after the estimates, where
# allele-mle-batch --bias-corrected writes it.
.with_corrected <- function(out, corrected) {
  out$corrected <- corrected
  out[c(.output_columns[1:8], "corrected", .output_columns[9:11])]
}

.check_bias_corrected <- function(bias_corrected) {
  if (!is.logical(bias_corrected) || length(bias_corrected) != 1L || is.na(bias_corrected)) {
    stop("'bias_corrected' must be TRUE or FALSE", call. = FALSE)
  }
  bias_corrected
}

# The default words that, besides a blank cell, mean "not typed".
.missing_words <- c("NA", "N/A", "#N/A", "-", ".")

.check_word <- function(x, name, allow_empty = FALSE) {
  if (!is.character(x) || length(x) != 1L || is.na(x) || (!allow_empty && !nzchar(trimws(x)))) {
    stop("'", name, "' must be one ", if (allow_empty) "text" else "word, not blank",
         call. = FALSE)
  }
  x
}

# Tables of either form read into data sets by the C++ the batch program
# reads its CSV files with (src/sheets): the same rules for rows, and the
# same warnings and errors, each raised here with its row. `data` is a data
# frame, or a list of them read one after the other as the batch program
# reads several files (rows are then named "data[[i]] row r"); `argument`
# is its name for messages. Returns, per data set, population, marker,
# complete and n, and the alleles and counts of data set i at starts[i] + 1
# to starts[i + 1]; with `joint`, all that .read_tables gives, the samples
# of each population among it.
.read_sets <- function(data, none = "none", missing_words = .missing_words,
                       split_alleles = "", population_column = "population", joint = FALSE,
                       argument = "data") {
  if (is.data.frame(data)) {
    tables <- list(data)
    names <- "data"
  } else {
    if (!is.list(data) || length(data) == 0L) {
      stop("'", argument, "' must be a data frame or a list of data frames", call. = FALSE)
    }
    names <- paste0("data[[", seq_along(data), "]]")
    for (i in seq_along(data)) {
      if (!is.data.frame(data[[i]])) {
        stop(names[i], " must be a data frame", call. = FALSE)
      }
    }
    tables <- data
  }
  tables <- lapply(tables, function(table) {
    columns <- lapply(table, function(x) if (is.factor(x)) as.character(x) else x)
    names(columns) <- names(table)
    columns
  })
  none <- .check_word(none, "none")
  if (!is.character(missing_words) || anyNA(missing_words)) {
    stop("'missing_words' must be a character vector without NA", call. = FALSE)
  }
  split_alleles <- .check_word(split_alleles, "split_alleles", allow_empty = TRUE)
  if (grepl("[[:alnum:][:space:]\"]", split_alleles)) {
    stop("'split_alleles' must be punctuation, such as \"/\" or \"+\"", call. = FALSE)
  }
  population_column <- .check_word(population_column, "population_column")
  read <- .read_tables(tables, names, none, missing_words, split_alleles, population_column,
                       joint)
  for (message in read$message[read$warning]) {
    warning(message, call. = FALSE)
  }
  errors <- read$message[!read$warning]
  if (length(errors) > 0L) {
    stop(paste(errors, collapse = "\n"), call. = FALSE)
  }
  if (joint) read else read[c("population", "marker", "complete", "n", "starts", "allele", "count")]
}

# Fits data sets as .read_sets gives them.
.fit_sets <- function(sets, level, bias_corrected, threads = 0L) {
  if (length(sets$n) == 0L) {
    return(.empty_output(bias_corrected))
  }
  population <- sets$population
  marker <- sets$marker
  n <- sets$n
  complete <- sets$complete
  starts <- sets$starts
  k <- diff(starts)
  fitted <- .fit_many(sets$count, starts, n, complete, .describe(population, marker), level,
                      bias_corrected, threads)
  rows <- k + 2
  # Each data set's output rows: lambda, psi, then its alleles.
  index <- rep(seq_along(n), rows)
  kind <- sequence(rows)
  allele_out <- character(length(index))
  allele_out[kind > 2L] <- sets$allele
  out <- data.frame(
    population = population[index], marker = marker[index],
    model = ifelse(complete, "complete", "partial")[index], n = n[index],
    alleles = as.double(k)[index],
    parameter = ifelse(kind == 1L, "lambda", ifelse(kind == 2L, "psi", "frequency")),
    allele = allele_out, estimate = fitted$estimate, lower = fitted$lower,
    upper = fitted$upper, status = fitted$status[index], stringsAsFactors = FALSE)
  if (bias_corrected) .with_corrected(out, fitted$corrected) else out
}

.empty_output <- function(bias_corrected) {
  out <- data.frame(population = character(), marker = character(), model = character(),
             n = double(), alleles = double(), parameter = character(), allele = character(),
             estimate = double(), lower = double(), upper = double(), status = character(),
             stringsAsFactors = FALSE)
  if (bias_corrected) .with_corrected(out, double()) else out
}

# The threads that fit at once: NULL for one per core (0 to the C++), or a
# whole number from 1 to 256.
.check_threads <- function(threads) {
  if (is.null(threads)) {
    return(0L)
  }
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads != round(threads) || threads < 1 || threads > 256) {
    stop("'threads' must be NULL (one per core) or a whole number from 1 to 256", call. = FALSE)
  }
  as.integer(threads)
}

fit_counts <- function(data, level = 0.95, bias_corrected = FALSE,
                       population_column = "population", threads = NULL) {
  level <- .check_level(level)
  bias_corrected <- .check_bias_corrected(bias_corrected)
  threads <- .check_threads(threads)
  sets <- .read_sets(data, population_column = population_column)
  .integer_columns(.fit_sets(sets, level, bias_corrected, threads), c("n", "alleles"))
}

fit_samples <- function(data, level = 0.95, none = "none", bias_corrected = FALSE,
                        missing_words = c("NA", "N/A", "#N/A", "-", "."), split_alleles = "",
                        population_column = "population", threads = NULL) {
  level <- .check_level(level)
  bias_corrected <- .check_bias_corrected(bias_corrected)
  threads <- .check_threads(threads)
  sets <- .read_sets(data, none, missing_words, split_alleles, population_column)
  .integer_columns(.fit_sets(sets, level, bias_corrected, threads), c("n", "alleles"))
}
