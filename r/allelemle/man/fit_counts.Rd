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
fit_counts(data, level = 0.95, bias_corrected = FALSE, threads = NULL)
fit_samples(data, level = 0.95, none = "none", bias_corrected = FALSE,
            threads = NULL)
}
\arguments{
  \item{data}{a data frame. For \code{fit_counts}, the counts form: columns
    \code{marker}, \code{allele}, \code{count} and exactly one of
    \code{hosts} (\eqn{M}: a complete sample) or \code{infected} (\eqn{N}: a
    partial one); optionally \code{population}. For \code{fit_samples}, the
    samples form: columns \code{sample}, \code{marker}, \code{allele};
    optionally \code{population}. Other columns are ignored; names may be
    character or factors.}
  \item{level}{the confidence level of the intervals, above 0.5 and below 1.}
  \item{bias_corrected}{\code{TRUE} to add the column \code{corrected}, the
    first-order bias-corrected estimates (see \code{\link{fit_marker}}), as
    \code{allele-mle-batch --bias-corrected} does.}
  \item{none}{the allele that stands for a sample typed at a marker in which
    nothing was found.}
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
  Data that cannot be right is an error naming the first offending row
  (rows are numbered as in \code{data}).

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
  set a row for lambda, one for psi, then one for each allele. Numbers are
  doubles, \code{Inf} for infinity and \code{NA} where the fit gives none.
  With \code{bias_corrected = TRUE} a column \code{corrected} follows
  \code{estimate}.
}
\seealso{\code{\link{fit_marker}}, \code{\link{compare_counts}} to test one Lambda across populations}
\examples{
survey <- data.frame(
  population = c("Coast", "Coast", "Lake", "Lake"),
  marker = "msp1", allele = c("K1", "MAD20", "K1", "MAD20"),
  count = c(40, 30, 40, 12), hosts = c(100, 100, 40, 40))
fit_counts(survey)

typed <- data.frame(
  sample = c("s1", "s1", "s2", "s3", "s4"), marker = "msp2",
  allele = c("3D7", "FC27", "FC27", "none", NA))
fit_samples(typed)
}
