\name{fit_counts}
\alias{fit_counts}
\alias{fit_samples}
\title{Fit every marker and population of a table}
\description{
  Gathers the rows of a data frame into data sets, one per population and
  marker, and fits each, as the command line program \code{allele-mle-batch}
  does: the same rules, the same rows out, the same numbers to the last bit.
}
\usage{
fit_counts(data, level = 0.95, bias_corrected = FALSE,
           population_column = "population", threads = NULL)
fit_samples(data, level = 0.95, none = "none", bias_corrected = FALSE,
            missing_words = c("NA", "N/A", "#N/A", "-", "."), split_alleles = "",
            population_column = "population", threads = NULL)
}
\arguments{
  \item{data}{a data frame, or a list of data frames read one after the
    other as \code{allele-mle-batch} reads several files (rows are then named
    \code{"data[[i]] row r"}). For \code{fit_counts}, the counts form: columns
    \code{marker}, \code{allele}, \code{count} and exactly one of
    \code{hosts} (\eqn{M}: a complete sample) or \code{infected} (\eqn{N}: a
    partial one); optionally \code{population}. For \code{fit_samples}, the
    samples form: columns \code{sample}, \code{marker}, \code{allele};
    optionally \code{population}. Other columns are ignored. Columns may be
    character, factors, numbers or logical: each cell is read as the text a
    CSV file would hold (a number in full, \code{152} not \code{1.52e+02},
    and \code{NA} as \code{"NA"}), so that allele names that
    \code{read.csv} made numbers, such as fragment sizes, are their text.}
  \item{level}{the confidence level of the intervals, above 0.5 and below 1.}
  \item{bias_corrected}{\code{TRUE} to add the column \code{corrected}, the
    first-order bias-corrected estimates (see \code{\link{fit_marker}}), as
    \code{allele-mle-batch --bias-corrected} does.}
  \item{none}{the allele that stands for a sample typed at a marker in which
    nothing was found, matched ignoring letter case and white space at
    either end; not blank nor \code{"NA"}.}
  \item{missing_words}{the words that, like a blank cell, mean that a sample
    was not typed, matched ignoring letter case and white space at either
    end; \code{character()} for blank alone. Give it for a sheet whose
    allele is really called \code{"-"}, say.}
  \item{split_alleles}{characters, such as \code{"/+"}, that separate
    several alleles of one sample in one cell; \code{""} (the default)
    makes such a cell an error.}
  \item{population_column}{the column that names each row's population.}
  \item{threads}{how many data sets are fitted at once, each on a thread of
    its own: \code{NULL} (the default) for one per core, or a whole number
    from 1 to 256. The results do not depend on it, to the last bit.}
}
\details{
  \strong{Counts form.} One row per allele of a data set; rows with the same
  population and marker form one data set wherever they stand. Every row of
  a data set gives the same \code{hosts} or \code{infected}, a whole number
  from 1 to \eqn{2^{53}}; each allele appears once; a count is a whole number
  from 0 to that value; partial counts add up to at least \eqn{N}. An
  allele may not be \code{NA} or blank (empty or white space alone).

  \strong{Samples form.} One row per allele found in a sample at a marker; a
  repeated row counts once, and \eqn{z_j} is the number of distinct samples
  in which allele \eqn{j} was found. An allele that is \code{NA} (or the
  text \code{"NA"}), empty or white space alone means the sample was not
  typed at that marker: the row counts nowhere. A sample typed with nothing found has the allele
  \code{none}; a sample cannot have both \code{none} and an allele at one
  marker. A marker in a population with at least one such sample is a
  complete sample, with \eqn{M} the number of distinct samples typed there;
  otherwise it is partial, with \eqn{N} the number of distinct samples with
  an allele. Sample names may not be \code{NA}, \code{"NA"} or blank.

  In both forms marker names may not be \code{NA}, \code{"NA"} or blank;
  population names are taken as they are, but not \code{NA}.

  Data sets come in the order first met, and so do the alleles of each.

  The rows are read by the C++ code that reads the files of
  \code{allele-mle-batch} (its manual page gives every rule), so the rules,
  the warnings and the errors are the same: missing values spelt \code{N/A},
  \code{-} or \code{na} (summed up in one warning), \code{None} as the
  none word, a cell of several alleles such as \code{"K1/MAD20"} (an error),
  an unused column such as \code{site} whose values are pooled into one
  population (a warning), \code{none} for a sample with an allele at
  another marker (a warning; the sample is taken as not typed there), and
  names that differ only by letter case or white space at either end (a
  warning per pair, for populations, markers, alleles and samples). Each
  warning is one R warning naming its row (\code{"row 3: ..."}, or
  \code{"data: ..."} for the columns); the data that cannot be right are one R error naming every
  offending row (up to 100).

  The fit can be stopped with Ctrl-C (or Esc in the R GUIs): it stops once
  the data sets being fitted at that moment are done, usually within a
  fraction of a second, and returns nothing.
}
\value{
  A data frame with columns \code{population} (\code{""} without that
  column), \code{marker}, \code{model} (\code{"complete"} or
  \code{"partial"}), \code{n}, \code{alleles}, \code{parameter}
  (\code{"lambda"}, \code{"psi"}, \code{"frequency"}), \code{allele}
  (\code{""} for lambda and psi), \code{estimate}, \code{lower},
  \code{upper} and \code{status} (see \code{\link{fit_marker}}): per data
  set a row for lambda, one for psi, then one for each allele. \code{n}
  and \code{alleles} are integers, as \code{read.csv} reads the batch
  program's output (\code{n} stays double where some \eqn{n} exceeds
  \code{.Machine$integer.max}); the estimates and ends are doubles,
  \code{Inf} for infinity and \code{NA} where the fit gives none.
  With \code{bias_corrected = TRUE} a column \code{corrected} follows
  \code{estimate}.
}
\seealso{\code{\link{fit_marker}}, \code{\link{compare_counts}} to test one Lambda across populations,
  \code{\link{fit_joint}} for one Lambda from samples typed at several markers}
\examples{
survey <- data.frame(
  population = c("Coast", "Coast", "Lake", "Lake"),
  marker = "msp1", allele = c("K1", "MAD20", "K1", "MAD20"),
  count = c(40, 30, 40, 12), hosts = c(100, 100, 40, 40))
fit_counts(survey)

# Complete and partial samples in two tables, as two files.
river <- data.frame(population = "River", marker = "msp1",
  allele = c("K1", "MAD20"), count = c(30, 25), infected = 48)
fit_counts(list(survey, river))

typed <- data.frame(
  sample = c("s1", "s1", "s2", "s3", "s4"), marker = "msp2",
  allele = c("3D7", "FC27", "FC27", "none", NA))
fit_samples(typed)
}
