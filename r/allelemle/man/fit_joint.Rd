\name{fit_joint}
\alias{fit_joint}
\alias{allele_mle_joint}
\alias{print.allele_mle_joint}
\alias{summary.allele_mle_joint}
\alias{print.summary.allele_mle_joint}
\alias{coef.allele_mle_joint}
\alias{confint.allele_mle_joint}
\alias{logLik.allele_mle_joint}
\alias{nobs.allele_mle_joint}
\alias{as.data.frame.allele_mle_joint}
\alias{profile.allele_mle_joint}
\alias{plot.allele_mle_joint}
\alias{allele_mle_joints}
\alias{print.allele_mle_joints}
\alias{[.allele_mle_joints}
\alias{as.data.frame.allele_mle_joints}
\alias{plot.allele_mle_joints}
\alias{moi_per_sample}
\alias{fit_check}
\title{One Lambda from samples typed at several markers}
\description{
  The exact maximum-likelihood fit of samples typed at several markers:
  one \eqn{\Lambda} from every marker at once, each marker's allele
  frequencies, profile-likelihood intervals for all of them, each sample's
  number of infections, and a check of the Poisson model. The rows, the
  per-sample table and the check are those of \code{allele-mle-batch
  --joint} with \code{--per-sample} and \code{--fit-check}, number for
  number.
}
\usage{
fit_joint(samples, level = 0.95, none = "none",
          missing_words = c("NA", "N/A", "#N/A", "-", "."), split_alleles = "",
          population_column = "population", threads = NULL)

moi_per_sample(fit, level = NULL)
fit_check(fit, simulations = 200, seed = 20261212, threads = NULL)

\method{print}{allele_mle_joint}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{allele_mle_joint}(object, ...)
\method{print}{summary.allele_mle_joint}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{coef}{allele_mle_joint}(object, ...)
\method{confint}{allele_mle_joint}(object, parm, level = 0.95, ...)
\method{logLik}{allele_mle_joint}(object, ...)
\method{nobs}{allele_mle_joint}(object, ...)
\method{as.data.frame}{allele_mle_joint}(x, row.names = NULL, optional = FALSE, ...)
\method{profile}{allele_mle_joint}(fitted, values = NULL, points = 101L, ...)
\method{plot}{allele_mle_joint}(x, y = c("lambda", "moi"), points = 101L, xlab = NULL,
  ylab = NULL, main = NULL, ...)

\method{print}{allele_mle_joints}(x, ...)
\method{[}{allele_mle_joints}(x, i)
\method{as.data.frame}{allele_mle_joints}(x, row.names = NULL, optional = FALSE, ...)
\method{plot}{allele_mle_joints}(x, y = c("lambda", "moi"), points = 101L, main = names(x), ...)
}
\arguments{
  \item{samples}{the samples form, as \code{\link{fit_samples}} takes it:
    a data frame (or a list of them) with columns \code{sample},
    \code{marker}, \code{allele} and optionally \code{population}, one row
    per allele found in a sample at a marker. The counts form is refused:
    counts lose which alleles each sample shows at each marker.}
  \item{level}{the confidence level of the intervals (and, for
    \code{moi_per_sample}, of each sample's interval for \eqn{m}; the fit's
    when \code{NULL}), above 0.5 and below 1.}
  \item{none, missing_words, split_alleles, population_column}{as for
    \code{\link{fit_samples}}.}
  \item{fit, x, object, fitted}{a fit from \code{fit_joint}: one
    population's, or, where the functions take it, several.}
  \item{simulations}{how many data sets the parametric bootstrap draws
    from the fit, a whole number from 1 to 1000000.}
  \item{seed}{the bootstrap's seed, a whole number from 0 to \eqn{2^{53}};
    the default is \code{allele-mle-batch}'s.}
  \item{threads}{how many threads search for the interval ends
    (\code{fit_joint}) or refit the simulated data sets
    (\code{fit_check}) at once: \code{NULL} (the default) for one per
    core, or a whole number from 1 to 256. The result does not depend on
    it, to the last bit. Either stops within moments of an interrupt
    (Ctrl-C).}
  \item{digits}{significant digits to print.}
  \item{parm}{the parameters, by name (\code{"lambda"}, \code{"psi"},
    \code{"marker:allele"}) or position; all of them if missing.}
  \item{row.names, optional}{ignored; there for the generic.}
  \item{values}{the values of \eqn{\Lambda} at which to take the profile
    (above 0, at least the smallest normal double); a grid around the
    interval unless given.}
  \item{points}{how many values the grid has.}
  \item{y}{what to draw: \code{"lambda"}, the profile of \eqn{\Lambda}, or
    \code{"moi"}, each sample's number of infections.}
  \item{xlab, ylab, main}{the axes' labels and the title; for several
    populations, the titles, the populations' names by default.}
  \item{i}{which populations.}
  \item{...}{for \code{plot}, passed to \code{\link[graphics]{plot}} or
    \code{\link[graphics]{barplot}}; otherwise unused.}
}
\details{
  \strong{The model.} Host \eqn{i} carries \eqn{m_i} infections,
  \eqn{m_i \sim \mathrm{Poisson}(\Lambda)}{m_i ~ Poisson(Lambda)}, given
  \eqn{m_i \ge 1} in a partial sample (infected hosts alone). Each
  infection carries at each marker one allele, drawn from that marker's
  frequencies, independently across infections and markers (unlinked
  markers). What is seen at a typed marker is the set of distinct alleles
  found; a marker not typed for a sample tells nothing. A sample's
  likelihood sums over \eqn{m} the Poisson probability times, over its
  typed markers, the chance that \eqn{m} draws show exactly its set. The
  parameters are \eqn{\Lambda} and the frequencies: \eqn{\sum_l (K_l - 1)
  + 1}{sum(K_l - 1) + 1} in all. With every sample typed at one marker
  this is the fit of \code{\link{fit_samples}}.

  \strong{Populations and samples.} Rows are read as
  \code{\link{fit_samples}} reads them, with the same warnings and errors;
  each population is fitted over every marker typed there. A population
  with a sample typed \code{none} at every marker typed for it is a
  complete sample (such a sample is an uninfected host); otherwise it is
  partial. A sample with \code{none} at one marker and alleles at another
  contradicts the model: a warning names it, and that marker is taken as
  not typed for that sample.

  \strong{Statuses.} \code{ok}: an interior optimum. \code{lambda_zero}: a
  complete sample with nothing found anywhere, or a partial sample in which
  every sample shows one allele at each of its typed markers.
  \code{lambda_infinite}: at every marker an allele was found in every
  sample typed there, and no finite \eqn{\Lambda} does better.
  \code{unidentifiable}: a partial sample in which every marker shows one
  allele only. The intervals of \eqn{\Lambda} and \eqn{\psi} are then
  one-sided, as for \code{\link{fit_marker}}.

  \strong{Each sample's number of infections.} \code{moi_per_sample}
  works out, for each sample, the posterior of \eqn{m} given its alleles at
  the population's estimates, \eqn{P(m \mid \mathrm{data}) \propto
  \mathrm{Pois}(m; \Lambda) \prod_l P(S_l \mid m)}{P(m | data) ~ Pois(m;
  Lambda) prod_l P(S_l | m)}. It is conditional on the estimates
  (empirical Bayes): their own uncertainty is not carried into it. A
  \code{none} sample of a complete population has \eqn{m = 0}.

  \strong{The check of the model.} \code{fit_check} compares, at each
  marker, the observed and expected numbers of samples by the number of
  alleles found there (categories whose expected count is below 1 pooled
  into their neighbour), with Pearson's \eqn{X^2} over all of a
  population's markers and its p-value by a parametric bootstrap: the data
  are drawn \code{simulations} times from the fit, each sample typed at the
  same markers, and refitted. A small p-value says that the Poisson model
  does not fit: too many single-allele and too many many-allele samples for
  a Poisson number of infections (hosts differ in exposure:
  overdispersion), or minority clones that the typing missed. Simulation
  \eqn{b} draws from its own stream of (\code{seed}, \eqn{b}), so the result
  is the same on any number of threads.
}
\value{
  \code{fit_joint} returns, for one population, an object of class
  \code{allele_mle_joint}: a list with \code{population}, \code{model},
  \code{n} (the samples), \code{markers} and \code{alleles} (each marker's,
  in the order first met), \code{status}, \code{level}, \code{table} (a
  matrix with rows \code{lambda}, \code{psi} and \code{"marker:allele"}
  for every frequency, and columns \code{estimate}, \code{lower} and
  \code{upper}; \code{Inf} for infinity and \code{NA} where the data give
  none), \code{loglik}, and the samples it was fitted to. For several
  populations it returns an object of class \code{allele_mle_joints}, a
  list of fits named by population, which prints each fit, is subset with
  \code{[}, plots one panel per population, and whose \code{as.data.frame},
  \code{moi_per_sample} and \code{fit_check} bind the populations' rows.

  \code{coef} gives the estimates, named as the table's rows;
  \code{confint} the intervals, labelled as for \code{\link{fit_marker}}
  (at a level other than the fit's they are computed anew); \code{logLik}
  the largest log-likelihood the data reach (its supremum where
  \eqn{\Lambda} is 0 or infinite), with \code{df} the number of free
  parameters, \eqn{\sum_l (K_l - 1) + 1}{sum(K_l - 1) + 1}, and \code{nobs}
  the samples. \code{as.data.frame} gives the rows of \code{allele-mle-batch
  --joint}: \code{population}, \code{model}, \code{n}, \code{markers},
  \code{parameter} (\code{lambda}, \code{psi}, then \code{frequency} per
  marker and allele in the order first met), \code{marker}, \code{allele},
  \code{estimate}, \code{lower}, \code{upper} and \code{status}.

  \code{moi_per_sample} returns a data frame of \code{population},
  \code{sample}, \code{markers} (typed), \code{alleles_max} (the most
  alleles found at one marker, the usual count-based MOI), \code{moi_mean},
  \code{moi_mode}, \code{moi_lower} and \code{moi_upper} (the smallest
  \eqn{m} whose cumulative probability reaches \eqn{(1 - level)/2}, and
  \eqn{(1 + level)/2}) and \code{p_single}, \eqn{P(m = 1)}, the chance that
  the sample is a single infection; the posterior columns are \code{NA}
  where the fit has no finite \eqn{\Lambda} and frequencies.

  \code{fit_check} returns a data frame of \code{population},
  \code{marker}, \code{alleles_found} (\code{"2"}, a pooled
  \code{"2-3"}, or \code{"5+"} for the last), \code{observed},
  \code{expected}, and the population's \code{statistic} and
  \code{p_value} on each of its rows (\code{NA} where the fit has no
  expected counts, or no simulated data set could be fitted).

  \code{plot} draws the profile of \eqn{\Lambda} as for
  \code{\link{plot.allele_mle_fit}} and returns the curve drawn; with
  \code{"moi"} it draws one bar per sample, ordered by posterior mean,
  stacking the posterior probabilities of \eqn{m = 1, 2, 3, \ldots}
  (\eqn{m = 0} too in a complete sample), up to the largest \eqn{m} that
  some sample reaches with probability 0.01, at most 8, whose colour holds
  every larger \eqn{m} too; it returns those probabilities, a row per
  colour and a column per sample.
}
\seealso{\code{\link{fit_samples}} for each marker alone,
  \code{\link{fit_marker}}}
\examples{
# A simulated survey: 150 infected hosts typed at msp1, msp2 and glurp,
# drawn with Lambda = 1.3.
survey <- read.csv(system.file("extdata", "joint_survey.csv", package = "allelemle"))
fit <- fit_joint(survey)
fit
confint(fit, c("lambda", "psi"))
logLik(fit)
head(moi_per_sample(fit))
fit_check(fit, simulations = 20)
plot(fit, "moi")
}
