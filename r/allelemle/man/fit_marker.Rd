\name{fit_marker}
\alias{fit_marker}
\alias{allele_mle_fit}
\alias{print.allele_mle_fit}
\alias{summary.allele_mle_fit}
\alias{print.summary.allele_mle_fit}
\alias{coef.allele_mle_fit}
\alias{confint.allele_mle_fit}
\alias{logLik.allele_mle_fit}
\alias{nobs.allele_mle_fit}
\alias{as.data.frame.allele_mle_fit}
\alias{allele_mle_fits}
\alias{print.allele_mle_fits}
\alias{[.allele_mle_fits}
\alias{as.data.frame.allele_mle_fits}
\alias{print.allele_mle_confint}
\title{Fit one marker's allele counts}
\description{
  The exact maximum-likelihood estimates of \eqn{\Lambda}, \eqn{\psi} and
  every allele frequency of one marker, with profile-likelihood intervals
  and a status for data whose optimum is not interior; or of several data
  sets at once.
}
\usage{
fit_marker(counts, n, model = c("partial", "complete"), level = 0.95, hosts,
  infected)

\method{print}{allele_mle_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{allele_mle_fit}(object, ...)
\method{print}{summary.allele_mle_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{coef}{allele_mle_fit}(object, bias_corrected = FALSE, ...)
\method{confint}{allele_mle_fit}(object, parm, level = 0.95, ...)
\method{logLik}{allele_mle_fit}(object, ...)
\method{nobs}{allele_mle_fit}(object, ...)
\method{as.data.frame}{allele_mle_fit}(x, row.names = NULL, optional = FALSE, ...,
  population = "", marker = "", bias_corrected = FALSE)

\method{print}{allele_mle_fits}(x, ...)
\method{[}{allele_mle_fits}(x, i)
\method{as.data.frame}{allele_mle_fits}(x, row.names = NULL, optional = FALSE, ...,
  names_as = c("population", "marker"), bias_corrected = FALSE)
\method{print}{allele_mle_confint}(x, ...)
}
\arguments{
  \item{counts}{a numeric vector of \eqn{z_j}, whole numbers from 0 to the
    number of hosts, named by allele or not (an allele without a name is
    named by its position: \code{"1"}, \code{"2"}, \ldots); no allele may
    be named twice. Or a list of such vectors, one per data set.}
  \item{hosts}{\eqn{M}, the number of hosts sampled, infected or not: a
    \emph{complete} sample. As the column \code{hosts} of
    \code{\link{fit_counts}}.}
  \item{infected}{\eqn{N}, the number of infected hosts alone: a
    \emph{partial} sample, whose counts add up to at least \eqn{N} (every
    infected host carries an allele). As the column \code{infected}.}
  \item{n, model}{the same, as \code{n} with \code{model = "complete"}
    (\code{hosts}) or \code{"partial"} (\code{infected}). \code{n}
    without \code{model} is taken as \code{infected}, with a message saying
    so.}
  \item{level}{the confidence level of the intervals, above 0.5 and below 1.}
  \item{x, object}{a fit from \code{fit_marker}, or its summary.}
  \item{digits}{significant digits to print.}
  \item{parm}{the parameters, by name (\code{"lambda"}, \code{"psi"}, an
    allele) or position; all of them if missing.}
  \item{row.names, optional}{ignored; there for the generic.}
  \item{population, marker}{the names written in those columns.}
  \item{names_as}{the column that names each data set of several.}
  \item{i}{which data sets.}
  \item{bias_corrected}{\code{TRUE} for the first-order bias-corrected
    estimates: \code{coef} gives them instead of the estimates,
    \code{as.data.frame} adds them as a column \code{corrected} after
    \code{estimate}.}
  \item{...}{unused.}
}
\details{
  Exactly one of \code{hosts}, \code{infected} and \code{n} gives the
  number of hosts, whole, from 1 to \eqn{2^{53}}; for several data sets, one
  number for all or one per data set. Giving none of them, or two, is an
  error, and so is a \code{model} that contradicts \code{hosts} or
  \code{infected}.

  The status tells what the data allow:
  \describe{
    \item{\code{ok}}{an interior optimum: every estimate and interval is given.}
    \item{\code{lambda_zero}}{the optimum is \eqn{\Lambda = 0}: in a complete
      sample no allele was found, and no frequency can be estimated; in a
      partial sample the counts add up to \eqn{N}, and the frequencies are
      \eqn{z_j / N}, with intervals.}
    \item{\code{lambda_infinite}}{an allele was found in every host:
      \eqn{\Lambda} and \eqn{\psi} are infinite, with a finite lower end, and
      no frequency can be estimated.}
    \item{\code{unidentifiable}}{a partial sample in which one allele alone
      was found: \eqn{\Lambda} has no estimate (interval 0 to \code{Inf}),
      the frequencies are 1 and 0, without intervals.}
  }
  An interval holds every value whose profile log-likelihood lies within
  half the \eqn{\chi^2_1}{chi-squared(1)} quantile of the maximum.
  Where \eqn{\Lambda} is on a boundary (any status but \code{ok}) its
  interval is one-sided, with the quantile at \eqn{2\,level - 1}{2 level - 1};
  frequency intervals are two-sided.
}
\value{
  \code{fit_marker} returns an object of class \code{allele_mle_fit}: a list
  with \code{status}, \code{model}, \code{n}, \code{counts} (named),
  \code{level} and \code{table}, a matrix with one row each for
  \code{lambda}, \code{psi} and every allele, and columns \code{estimate},
  \code{lower}, \code{upper} and \code{corrected} (\code{Inf} for
  infinity, \code{NA} where the data give none).

  The bias-corrected estimates are the estimates less their first-order
  (\eqn{O(1/n)}) bias, worked out at the estimate (Cox and Snell 1968);
  only a status of \code{ok} has them. The intervals are not corrected.
  The correction is first-order: in small samples with a large
  \eqn{\Lambda} it can overshoot, and the corrected values need not respect
  the bounds of the parameters.

  Given a list of counts, \code{fit_marker} returns an object of class
  \code{allele_mle_fits}: a list of fits named as \code{counts} is (data
  sets without a name are numbered), each as \code{fit_marker} would give
  it alone. It prints each fit under its name, is subset with \code{[},
  plots one panel per data set (\code{\link{plot.allele_mle_fits}}), and
  \code{as.data.frame} gives the rows of each fit with its name in
  \code{population} (or \code{marker}).

  \code{coef} gives the estimates, named \code{lambda}, \code{psi} and the
  alleles. \code{confint} gives a matrix of interval ends, one row per
  parameter, its columns labelled by the percentage points of the ends; at
  a level other than the fit's the intervals are computed anew. Where
  \eqn{\Lambda} lies on a boundary, the intervals of \code{lambda} and
  \code{psi} are one-sided: asked for alone, their columns are labelled
  \code{"0 \%"} and the level (Lambda zero), the level's complement and
  \code{"100 \%"} (Lambda infinite), or \code{"0 \%"} and
  \code{"100 \%"} (unidentifiable); beside two-sided rows, the matrix is of
  class \code{allele_mle_confint}, names its one-sided rows in the
  attribute \code{one_sided}, and prints a line saying so.
  \code{logLik} is the log-likelihood at the optimum (its supremum
  where \eqn{\Lambda} is 0 or infinite), with \code{df} the number of
  alleles and \code{nobs} \eqn{n}. \code{as.data.frame} gives the rows
  that \code{\link{fit_counts}} gives for the same data set.
}
\seealso{\code{\link{fit_counts}}, \code{\link{profile_loglik}}}
\examples{
# 305 infected children typed (a partial sample).
fit <- fit_marker(c(cp26 = 123, cp27 = 181, cp28 = 21, cp29 = 73), infected = 305)
fit
coef(fit)
confint(fit, "lambda", level = 0.99)
as.data.frame(fit, population = "Mali", marker = "cp")

# 100 hosts sampled, infected or not (a complete sample).
fit_marker(c(K1 = 60, MAD20 = 50), hosts = 100)

# Every infected host carries one allele: the optimum is Lambda = 0, and
# the intervals of Lambda and psi are one-sided.
zero <- fit_marker(c(6, 4), infected = 10)
zero$status
confint(zero)

# Two populations at once.
fits <- fit_marker(list(Kalabakan = c(`3D7` = 12, FC27 = 18),
                        `Kota Marudu` = c(`3D7` = 19, FC27 = 4)),
                   infected = c(25, 22))
as.data.frame(fits)
}
