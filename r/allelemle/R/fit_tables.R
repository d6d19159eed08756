# Tables of many markers and populations, in the two forms of the batch
# program, gathered into data sets and fitted with one call into C++. The
# rules are those of allele-mle-batch, and so is the output, row for row.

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

.check_frame <- function(data, required, form) {
  if (!is.data.frame(data)) {
    stop("'data' must be a data frame", call. = FALSE)
  }
  missing <- setdiff(required, names(data))
  if (length(missing) > 0L) {
    stop("'data' lacks column", if (length(missing) > 1L) "s" else "", " ",
         paste0("\"", missing, "\"", collapse = ", "), "; the ", form, " form has ",
         paste0("\"", required, "\"", collapse = ", "), call. = FALSE)
  }
}

# Blank: empty or ASCII white space alone.
.is_blank <- function(x) {
  grepl("^[ \t\n\r\v\f]*$", x)
}

# A missing name, as the batch program reads one: NA (also the text "NA",
# as a CSV file writes it) or blank.
.is_missing <- function(x) {
  is.na(x) | x == "NA" | .is_blank(x)
}

# A column of names: character (or factor) without NA. Where `rule` says so,
# no row may leave the name missing (NA, "NA" or blank: `rule` ends the
# message) or, for "blank", blank alone.
.name_column <- function(data, column, refuse = c("na", "missing", "blank"), rule = "") {
  refuse <- match.arg(refuse)
  x <- .names_column(data[[column]])
  if (!is.character(x)) {
    stop("column \"", column, "\" must be character (or a factor)", call. = FALSE)
  }
  bad <- switch(refuse, na = is.na(x), missing = .is_missing(x), blank = is.na(x) | .is_blank(x))
  bad <- which(bad)
  if (length(bad) > 0L) {
    r <- bad[1L]
    what <- if (is.na(x[r]) || x[r] == "NA") "is NA" else if (!nzchar(x[r])) "is empty" else
      paste0("\"", x[r], "\" is blank")
    stop(.rows(bad), ": ", column, " ", what, rule, call. = FALSE)
  }
  x
}

.number_column <- function(data, column) {
  x <- data[[column]]
  if (!is.numeric(x)) {
    stop("column \"", column, "\" must be numeric", call. = FALSE)
  }
  bad <- which(is.na(x))
  if (length(bad) > 0L) {
    stop(.rows(bad), ": ", column, " is NA; a whole number is expected", call. = FALSE)
  }
  bad <- which(!.is_whole(x))
  if (length(bad) > 0L) {
    stop(.rows(bad), ": ", column, " ", format(x[bad[1L]]), " is not a whole number",
         call. = FALSE)
  }
  as.double(x)
}

# Data set keys: the population's length first keeps every pair of names
# apart. Returns each row's data set, numbered in the order first met.
.data_set_of <- function(population, marker) {
  key <- paste0(nchar(population, type = "bytes"), ":", population, marker)
  match(key, unique(key))
}

# Fits data sets given as an allele per row: row r has data set set[r]
# (1, 2, ... in the order first met), allele name allele[r] and count
# count[r]; n and complete are per data set.
.fit_sets <- function(set, allele, count, population, marker, n, complete, level,
                      bias_corrected, threads = 0L) {
  sets <- length(n)
  order <- order(set)  # stable: alleles stay in the order first met
  set <- set[order]
  allele <- allele[order]
  count <- count[order]
  k <- tabulate(set, sets)
  starts <- c(0, cumsum(as.double(k)))
  fitted <- .fit_many(count, starts, n, complete, .describe(population, marker), level,
                      bias_corrected, threads)
  rows <- k + 2L
  first <- starts[-length(starts)] + 1
  # Each data set's output rows: lambda, psi, then its alleles.
  allele_at <- rep(first - 1, k) + sequence(k)
  index <- rep(seq_len(sets), rows)
  kind <- sequence(rows)
  allele_out <- character(length(index))
  allele_out[kind > 2L] <- allele[allele_at]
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

# The rows of one table in the counts form, each checked on its own: names,
# counts and n as the batch program reads them, and complete (TRUE for
# "hosts", FALSE for "infected"); NULL for a table without rows.
.counts_rows <- function(data) {
  .check_frame(data, c("marker", "allele", "count"), "counts")
  has <- c(hosts = "hosts" %in% names(data), infected = "infected" %in% names(data))
  if (all(has)) {
    stop("'data' has both \"hosts\" and \"infected\"; the counts form has one of them",
         call. = FALSE)
  }
  if (!any(has)) {
    stop("'data' lacks column \"hosts\" or \"infected\"", call. = FALSE)
  }
  n_column <- names(has)[has]
  if (nrow(data) == 0L) {
    return(NULL)
  }
  population <- if ("population" %in% names(data)) .name_column(data, "population") else
    rep("", nrow(data))
  marker <- .name_column(data, "marker", "missing", "; every row names its marker")
  allele <- .name_column(data, "allele", "blank",
                         "; every row of the counts form names an allele")
  count <- .number_column(data, "count")
  n <- .number_column(data, n_column)

  bad <- which(n < 1 | n > .max_hosts)
  if (length(bad) > 0L) {
    stop(.rows(bad), ": ", n_column, " ", format(n[bad[1L]], scientific = FALSE),
         " is out of range; it must be from 1 to 2^53", call. = FALSE)
  }
  bad <- which(count < 0)
  if (length(bad) > 0L) {
    stop(.rows(bad), ": count ", format(count[bad[1L]]), " is negative", call. = FALSE)
  }
  bad <- which(count > n)
  if (length(bad) > 0L) {
    stop(.rows(bad), ": count ", format(count[bad[1L]], scientific = FALSE), " is above ",
         n_column, " = ", format(n[bad[1L]], scientific = FALSE), call. = FALSE)
  }
  list(population = population, marker = marker, allele = allele, count = count, n = n,
       complete = rep(n_column == "hosts", nrow(data)))
}

# The data sets of rows read by .counts_rows (from one table or several, put
# end to end), with the checks of a whole data set; where[r] names row r in
# messages. Returns, per row, its data set (numbered in the order first met),
# allele and count, and per data set its population, marker, n and model.
.counts_sets <- function(rows, where) {
  population <- rows$population
  marker <- rows$marker
  allele <- rows$allele
  n <- rows$n
  complete <- rows$complete
  column <- ifelse(complete, "hosts", "infected")
  set <- .data_set_of(population, marker)
  first <- match(seq_len(max(set)), set)
  bad <- which(complete != complete[first][set])
  if (length(bad) > 0L) {
    r <- bad[1L]
    stop(where[r], ": ", .describe(population[r], marker[r]), ": given as ", column[r],
         " here but as ", column[first[set[r]]], " at ", where[first[set[r]]], call. = FALSE)
  }
  bad <- which(n != n[first][set])
  if (length(bad) > 0L) {
    r <- bad[1L]
    stop(where[r], ": ", .describe(population[r], marker[r]), ": ", column[r], " is ",
         format(n[r], scientific = FALSE), " here but ",
         format(n[first[set[r]]], scientific = FALSE), " at ", where[first[set[r]]],
         "; every row of a data set must give the same", call. = FALSE)
  }
  allele_key <- paste0(set, ":", allele)
  bad <- which(duplicated(allele_key))
  if (length(bad) > 0L) {
    r <- bad[1L]
    stop(where[r], ": ", .describe(population[r], marker[r]), ": allele \"", allele[r],
         "\" is repeated; it is first given at ", where[match(allele_key[r], allele_key)],
         call. = FALSE)
  }
  n_set <- n[first]
  complete_set <- complete[first]
  sums <- as.vector(rowsum(rows$count, set, reorder = TRUE))
  bad <- which(!complete_set & sums < n_set)
  if (length(bad) > 0L) {
    s <- bad[1L]
    stop(where[first[s]], ": ", .describe(population[first[s]], marker[first[s]]),
         ": the counts add up to ", format(sums[s], scientific = FALSE), ", less than N = ",
         format(n_set[s], scientific = FALSE),
         ": every infected host carries at least one allele", call. = FALSE)
  }
  list(set = set, allele = allele, count = rows$count, population = population[first],
       marker = marker[first], n = n_set, complete = complete_set)
}

.fit_gathered <- function(sets, level, bias_corrected, threads = 0L) {
  .fit_sets(sets$set, sets$allele, sets$count, sets$population, sets$marker, sets$n,
            sets$complete, level, bias_corrected, threads)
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

# The data sets of a table in the counts form, or NULL for a table without rows.
.counts_table_sets <- function(data) {
  if (!is.data.frame(data)) {
    stop("'data' must be a data frame", call. = FALSE)
  }
  rows <- .counts_rows(data)
  if (is.null(rows)) {
    return(NULL)
  }
  .counts_sets(rows, paste("row", seq_len(nrow(data))))
}

fit_counts <- function(data, level = 0.95, bias_corrected = FALSE, threads = NULL) {
  level <- .check_level(level)
  bias_corrected <- .check_bias_corrected(bias_corrected)
  threads <- .check_threads(threads)
  sets <- .counts_table_sets(data)
  if (is.null(sets)) {
    return(.empty_output(bias_corrected))
  }
  .fit_gathered(sets, level, bias_corrected, threads)
}

.check_none <- function(none) {
  if (!is.character(none) || length(none) != 1L || is.na(none) ||
      .is_blank(none)) {
    stop("'none' must be one word, not blank", call. = FALSE)
  }
  none
}

# The data sets of a table in the samples form, as .counts_sets gives them,
# or NULL where no sample is typed.
.samples_table_sets <- function(data, none) {
  .check_frame(data, c("sample", "marker", "allele"), "samples")
  if (nrow(data) == 0L) {
    return(NULL)
  }
  population <- if ("population" %in% names(data)) .name_column(data, "population") else
    rep("", nrow(data))
  marker <- .name_column(data, "marker", "missing", "; every row names its marker")
  sample <- .name_column(data, "sample", "missing",
                         "; every row of the samples form names its sample")
  allele <- .names_column(data$allele)
  if (is.logical(allele) && all(is.na(allele))) {
    allele <- as.character(allele)
  }
  if (!is.character(allele)) {
    stop("column \"allele\" must be character (or a factor)", call. = FALSE)
  }
  # An allele that is NA ("NA") or blank: the sample was not typed at that marker.
  typed <- which(!.is_missing(allele))
  if (length(typed) == 0L) {
    return(NULL)
  }
  population <- population[typed]
  sample <- sample[typed]
  marker <- marker[typed]
  allele <- allele[typed]
  set <- .data_set_of(population, marker)
  sets <- max(set)
  first <- match(seq_len(sets), set)
  sample_id <- match(sample, unique(sample))
  nothing <- allele == none

  # A sample with both nothing found and an allele at one marker.
  typed_key <- paste(set, sample_id)
  with_allele <- unique(typed_key[!nothing])
  bad <- which(nothing & typed_key %in% with_allele)
  if (length(bad) > 0L) {
    r <- bad[1L]
    other <- which(typed_key == typed_key[r] & !nothing)[1L]
    stop("row ", typed[max(r, other)], ": ", .describe(population[r], marker[r]),
         ": sample \"", sample[r], "\" has \"", none, "\" at row ", typed[r],
         " but allele \"", allele[other], "\" at row ", typed[other],
         "; a sample cannot have both at one marker", call. = FALSE)
  }
  # n: distinct samples typed there, where any has nothing found (a
  # complete sample); else distinct samples with an allele (partial).
  distinct_sample <- !duplicated(typed_key)
  complete <- tabulate(set[nothing], sets) > 0L
  n <- as.double(tabulate(set[distinct_sample], sets))
  # z_j: distinct samples with allele j; a repeated row counts once.
  found <- which(!nothing)
  pair <- paste(typed_key[found], allele[found], sep = ":")
  found <- found[!duplicated(pair)]
  allele_key <- paste0(set[found], ":", allele[found])
  allele_id <- match(allele_key, unique(allele_key))
  first_row <- found[!duplicated(allele_id)]
  count <- as.double(tabulate(allele_id))
  list(set = set[first_row], allele = allele[first_row], count = count,
       population = population[first], marker = marker[first], n = n, complete = complete)
}

fit_samples <- function(data, level = 0.95, none = "none", bias_corrected = FALSE,
                        threads = NULL) {
  level <- .check_level(level)
  bias_corrected <- .check_bias_corrected(bias_corrected)
  threads <- .check_threads(threads)
  sets <- .samples_table_sets(data, .check_none(none))
  if (is.null(sets)) {
    return(.empty_output(bias_corrected))
  }
  .fit_gathered(sets, level, bias_corrected, threads)
}
