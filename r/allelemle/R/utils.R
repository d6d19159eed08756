# Checks of arguments shared by the exported functions.

# The largest n the fit takes: every count up to it is exact in a double.
.max_hosts <- 2^53

.is_scalar_number <- function(x) {
  is.numeric(x) && length(x) == 1L && !is.na(x)
}

.check_level <- function(level) {
  if (!.is_scalar_number(level) || !(level > 0.5 && level < 1)) {
    stop("'level' must be one number above 0.5 and below 1", call. = FALSE)
  }
  as.double(level)
}

.is_whole <- function(x) {
  is.finite(x) & x == floor(x)
}

# A number as messages show it: a whole number in full (9007199254740994,
# never 9.007199e+15), anything else to 15 significant digits.
.number_text <- function(x) {
  vapply(x, function(v) {
    if (isTRUE(.is_whole(v))) format(v, scientific = FALSE) else format(v, digits = 15)
  }, "")
}

# Columns that hold whole numbers (n, alleles, populations, df) as R
# integers, as read.csv reads them; a column with a value beyond R's
# integers stays double.
.integer_columns <- function(table, columns) {
  for (column in intersect(columns, names(table))) {
    x <- table[[column]]
    if (is.double(x) && all(is.na(x) | abs(x) <= .Machine$integer.max)) {
      table[[column]] <- as.integer(x)
    }
  }
  table
}

# Rows named in messages: "row 3", or "rows 3, 7 and 9" (at most five).
.rows <- function(rows) {
  shown <- utils::head(rows, 5L)
  more <- length(rows) - length(shown)
  text <- if (length(shown) == 1L) {
    paste("row", shown)
  } else {
    paste0("rows ", paste(shown[-length(shown)], collapse = ", "), " and ",
           shown[length(shown)])
  }
  if (more > 0L) paste0(text, " (and ", more, " more)") else text
}

# `population "A", marker "m1"`, or `marker "m1"` when the population is
# empty: how messages and the batch program name a data set.
.describe <- function(population, marker) {
  paste0(ifelse(nzchar(population), paste0("population \"", population, "\", "), ""),
         "marker \"", marker, "\"")
}

# A column of names as character: factors become their labels.
.names_column <- function(x) {
  if (is.factor(x)) as.character(x) else x
}

# A named list of fits (of several data sets or populations): printed one
# after the other under its name, and subset keeping its class.
.print_named <- function(x, ...) {
  for (i in seq_along(x)) {
    cat(if (i > 1L) "\n", "$`", names(x)[i], "`\n", sep = "")
    print(x[[i]], ...)
  }
  invisible(x)
}

.subset_named <- function(x, i) {
  structure(unclass(x)[i], class = class(x))
}
