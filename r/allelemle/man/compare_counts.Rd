\name{compare_counts}
\alias{compare_counts}
\alias{compare_samples}
\title{Test one Lambda across populations}
\description{
  For every marker typed in two or more populations, the likelihood-ratio
  test of one Lambda shared by all of them against a Lambda for each, every
  population keeping its own allele frequencies, as the command line program
  \code{allele-mle-batch --compare} writes it: the same rules, the same rows,
  the same numbers to the last bit.
}
\usage{
compare_counts(data, level = 0.95, population_column = "population")
compare_samples(data, level = 0.95, none = "none",
                missing_words = c("NA", "N/A", "#N/A", "-", "."), split_alleles = "",
                population_column = "population")
}
\arguments{
  \item{data}{for \code{compare_counts}, a data frame in the counts form of
    \code{\link{fit_counts}}, or a list of such data frames, read one after
    the other as the batch program reads several files: a list mixes tables
    with \code{hosts} (complete samples) and tables with \code{infected}
    (partial ones), and rows of one population and marker form one data set
    wherever they stand. For \code{compare_samples}, a data frame (or a list
    of them) in the samples form of \code{\link{fit_samples}}, where each
    population and marker is complete or partial by its own rows.}
  \item{level}{the confidence level of the common Lambda's interval, above
    0.5 and below 1.}
  \item{none, missing_words, split_alleles, population_column}{as for
    \code{\link{fit_samples}}.}
}
\details{
  The data are gathered into data sets, one per population and marker, and
  checked by the rules of \code{\link{fit_counts}} and
  \code{\link{fit_samples}}, with their warnings; data that cannot be right
  is an error naming every offending row (\code{"data[[2]] row 3"} in a
  list of tables).

  The common Lambda maximises the sum of the populations' profile
  log-likelihoods of Lambda; its interval is where that sum lies within half
  the chi-squared(1) quantile at \code{level} of its maximum (one-sided, the
  quantile at \code{2 * level - 1}, when the common Lambda is 0 or
  infinite). The statistic is twice the difference between the sum of the
  populations' own maxima and the common maximum, referred to chi-squared
  with the number of populations less one degrees of freedom.

  A small \code{p_value} says that the populations do not share one Lambda;
  a large one that the data are consistent with one, which the common
  Lambda and its interval then sum up. Where an estimate sits at 0 or
  infinity (a population's own or the common one) the statistic does not
  follow its chi-squared reference even in large samples, and the p-value
  is only approximate. A population whose status is \code{unidentifiable}
  adds nothing to the statistic but counts in \code{populations} and
  \code{df}. The test rests on the populations being independent samples:
  markers typed in the same hosts are not independent of one another, so
  the rows of different markers must not be combined.
}
\value{
  A data frame with one row per marker typed in two or more populations,
  markers in the order first met (a marker typed in one population only
  gets no row), and columns \code{marker}, \code{populations} (the number
  of populations in which it was typed), \code{lambda} (the common Lambda),
  \code{lower} and \code{upper} (its interval), \code{statistic}, \code{df},
  \code{p_value} (the upper tail of chi-squared(\code{df}) at the statistic)
  and \code{status}: \code{"ok"} for an interior common Lambda,
  \code{"lambda_zero"} or \code{"lambda_infinite"} when every population's
  own Lambda is 0, or every one infinite (the statistic is then 0), and
  \code{"unidentifiable"} when no population informs Lambda (\code{lambda}
  is \code{NA}, the interval 0 to \code{Inf}). \code{populations} and
  \code{df} are integers; the other numbers are doubles, \code{Inf} for
  infinity and \code{NA} where there is none.
}
\seealso{\code{\link{fit_counts}}, \code{\link{fit_marker}}}
\examples{
coast <- data.frame(
  population = c("Coast", "Coast", "Lake", "Lake"),
  marker = "msp1", allele = c("K1", "MAD20", "K1", "MAD20"),
  count = c(40, 30, 40, 12), hosts = c(100, 100, 40, 40))
river <- data.frame(population = "River", marker = "msp1",
                    allele = c("K1", "MAD20"), count = c(40, 30), infected = 58)
compare_counts(list(coast, river))

typed <- data.frame(
  population = rep(c("North", "South"), each = 4),
  sample = c("n1", "n1", "n2", "n3", "s1", "s2", "s3", "s3"), marker = "msp2",
  allele = c("3D7", "FC27", "FC27", "none", "3D7", "3D7", "FC27", "3D7"))
compare_samples(typed)
}
