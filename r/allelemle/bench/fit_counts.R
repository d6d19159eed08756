# How long fit_counts() takes beside allele-mle-batch on the same file of the
# counts form, every interval computed: by default build/batch-bench/
# counts_hosts.csv, which build/batch_bench writes (10,000 data sets of 20
# alleles). Prints the best of three runs of each, in CPU and wall-clock
# seconds: the batch program reading the file and fitting; read.csv alone;
# fit_counts() on the data frame; and their ratio.
#
# usage (from the repository's root, with the package installed):
#   Rscript r/allelemle/bench/fit_counts.R [FILE] [PROGRAM]
library(allelemle)

args <- commandArgs(trailingOnly = TRUE)
file <- if (length(args) >= 1) args[[1]] else "build/batch-bench/counts_hosts.csv"
program <- if (length(args) >= 2) args[[2]] else "build/allele-mle-batch"
stopifnot(file.exists(file), file.exists(program))

best_of_three <- function(run) {
  runs <- replicate(3, {
    gc()
    t <- system.time(run())
    c(cpu = t[["user.self"]] + t[["sys.self"]] + t[["user.child"]] + t[["sys.child"]],
      wall = t[["elapsed"]])
  })
  apply(runs, 1, min)
}

batch <- best_of_three(function() system2(program, shQuote(file), stdout = FALSE))
data <- read.csv(file, stringsAsFactors = FALSE)
reading <- best_of_three(function() read.csv(file, stringsAsFactors = FALSE))
fitting <- best_of_three(function() fit_counts(data))
sets <- nrow(unique(data[c(intersect("population", names(data)), "marker")]))

cat(sprintf("%s: %d rows, %d data sets\n", file, nrow(data), sets))
cat(sprintf("%-28s %8s %8s\n", "", "CPU s", "wall s"))
show <- function(name, t) cat(sprintf("%-28s %8.2f %8.2f\n", name, t[["cpu"]], t[["wall"]]))
show("allele-mle-batch", batch)
show("read.csv", reading)
show("fit_counts", fitting)
show("read.csv + fit_counts", reading + fitting)
cat(sprintf("fit_counts / allele-mle-batch: %.2f (CPU), %.2f with read.csv\n",
            fitting[["cpu"]] / batch[["cpu"]], (reading + fitting)[["cpu"]] / batch[["cpu"]]))
