# Reading allele-mle-batch's output, and running the program where the build
# has made it (the environment variable ALLELE_MLE_BATCH names it).

fixture <- function(name) test_path("fixtures", name)

read_fixture <- function(name) {
  read.csv(fixture(name), stringsAsFactors = FALSE, check.names = FALSE,
           colClasses = "character", na.strings = character())
}

# The batch program's CSV as fit_counts() returns it: its numbers are the
# shortest decimal that reads back as the same double, "inf" is infinity and
# an empty field is NA; whole-number columns are integers, as read.csv reads
# them.
as_batch_result <- function(table) {
  for (column in intersect(c("estimate", "corrected", "lower", "upper"), names(table))) {
    table[[column]] <- as.numeric(table[[column]])
  }
  as_integers(table, c("n", "alleles"))
}

as_integers <- function(table, columns) {
  for (column in columns) {
    x <- table[[column]]
    table[[column]] <- if (is.character(x)) type.convert(x, as.is = TRUE) else
      if (all(abs(x) <= .Machine$integer.max)) as.integer(x) else x
  }
  table
}

read_batch_output <- function(name) as_batch_result(read_fixture(name))

counts_input <- function(name) {
  data <- read_fixture(name)
  for (column in intersect(c("count", "hosts", "infected"), names(data))) {
    data[[column]] <- as.numeric(data[[column]])
  }
  data
}

batch_program <- function() {
  program <- Sys.getenv("ALLELE_MLE_BATCH")
  if (!nzchar(program) || !file.exists(program)) {
    skip("allele-mle-batch is not built (ALLELE_MLE_BATCH)")
  }
  program
}

run_batch <- function(data, args = character()) {
  program <- batch_program()
  input <- tempfile(fileext = ".csv")
  output <- tempfile(fileext = ".csv")
  on.exit(unlink(c(input, output)))
  write.csv(data, input, row.names = FALSE, na = "")
  status <- system2(program, c(args, shQuote(input)), stdout = output, stderr = FALSE)
  expect_identical(status, 0L)
  as_batch_result(read.csv(output, stringsAsFactors = FALSE, colClasses = "character",
                           na.strings = character()))
}

# The batch program's --compare CSV as compare_counts() returns it.
as_comparison <- function(table) {
  for (column in c("lambda", "lower", "upper", "statistic", "p_value")) {
    table[[column]] <- as.numeric(table[[column]])
  }
  as_integers(table, c("populations", "df"))
}

# Runs allele-mle-batch --compare on the tables, one file each, in order.
run_batch_compare <- function(tables, args = character()) {
  program <- batch_program()
  inputs <- vapply(seq_along(tables), function(i) tempfile(fileext = ".csv"), "")
  output <- tempfile(fileext = ".csv")
  on.exit(unlink(c(inputs, output)))
  for (i in seq_along(tables)) {
    write.csv(tables[[i]], inputs[i], row.names = FALSE, na = "")
  }
  status <- system2(program, c("--compare", args, shQuote(inputs)), stdout = output,
                    stderr = FALSE)
  expect_identical(status, 0L)
  as_comparison(read.csv(output, stringsAsFactors = FALSE, colClasses = "character",
                         na.strings = character()))
}

# The warnings allele-mle-batch writes for `data`, written to a file, as R
# names their places: line l of the file is row l - 1 of `data`, and the
# file itself, and its header, "data".
batch_warnings <- function(data, args = character()) {
  program <- batch_program()
  input <- tempfile(fileext = ".csv")
  on.exit(unlink(input))
  write.csv(data, input, row.names = FALSE, na = "")
  lines <- suppressWarnings(system2(program, c(args, shQuote(input)), stdout = FALSE,
                                    stderr = TRUE))
  lines <- lines[grepl(": warning: ", lines, fixed = TRUE)]
  file <- gsub("([][{}()+*^$|\\\\?.])", "\\\\\\1", input)
  lines <- sub(paste0("^", file, ": warning: "), "data: ", lines)
  places <- gregexpr(paste0(file, ":[0-9]+"), lines)
  regmatches(lines, places) <- lapply(regmatches(lines, places), function(found) {
    row <- as.numeric(sub(".*:", "", found)) - 1
    ifelse(row == 0, "data", paste("row", row))
  })
  sub("^(row [0-9]+|data): warning: ", "\\1: ", lines)
}

# The warnings of evaluating `expr`, each message once, in order.
warnings_of <- function(expr) {
  found <- character()
  withCallingHandlers(expr, warning = function(w) {
    found <<- c(found, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  found
}

# The simulated survey that the package ships (docs/examples/joint_survey.csv).
joint_survey <- function() {
  read.csv(system.file("extdata", "joint_survey.csv", package = "allelemle"),
           stringsAsFactors = FALSE)
}

# Runs allele-mle-batch --joint with --per-sample and --fit-check on `data`,
# and returns its three tables as fit_joint's as.data.frame(),
# moi_per_sample() and fit_check() give them.
run_batch_joint <- function(data, args = character()) {
  program <- batch_program()
  files <- vapply(1:4, function(i) tempfile(fileext = ".csv"), "")
  on.exit(unlink(files))
  write.csv(data, files[1], row.names = FALSE, na = "")
  status <- system2(program, c("--joint", "--per-sample", files[3], "--fit-check", files[4],
                               args, shQuote(files[1])), stdout = files[2], stderr = FALSE)
  expect_identical(status, 0L)
  read <- function(file) {
    read.csv(file, stringsAsFactors = FALSE, colClasses = "character",
             na.strings = character())
  }
  convert <- function(table, numbers, integers) {
    for (column in numbers) {
      table[[column]] <- as.numeric(ifelse(table[[column]] == "", NA, table[[column]]))
    }
    for (column in integers) {
      table[[column]] <- as.integer(ifelse(table[[column]] == "", NA, table[[column]]))
    }
    table
  }
  list(rows = convert(read(files[2]), c("estimate", "lower", "upper"), c("n", "markers")),
       per_sample = convert(read(files[3]), c("moi_mean", "p_single"),
                            c("markers", "alleles_max", "moi_mode", "moi_lower", "moi_upper")),
       check = convert(read(files[4]), c("expected", "statistic", "p_value"), "observed"))
}
