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
\title{Fit one marker's allele counts}
\description{
  The exact maximum-likelihood estimates of \eqn{\Lambda}, \eqn{\psi} and
  every allele frequency of one marker, with profile-likelihood intervals
  and a status for data whose optimum is not interior.
}
\usage{
fit_marker(counts, n, model = c("partial", "complete"), level = 0.95)

\method{print}{allele_mle_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{allele_mle_fit}(object, ...)
\method{print}{summary.allele_mle_fit}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{coef}{allele_mle_fit}(object, bias_corrected = FALSE, ...)
\method{confint}{allele_mle_fit}(object, parm, level = 0.95, ...)
\method{logLik}{allele_mle_fit}(object, ...)
\method{nobs}{allele_mle_fit}(object, ...)
\method{as.data.frame}{allele_mle_fit}(x, row.names = NULL, optional = FALSE, ...,
  population = "", marker = "", bias_corrected = FALSE)
}
\arguments{
  \item{counts}{a numeric vector of \eqn{z_j}, whole numbers from 0 to
    \code{n}, named by allele or not (then the alleles are
    \code{"1"}, \code{"2"}, \ldots).}
  \item{n}{\eqn{N}, the number of infected hosts (\code{model = "partial"}),
    or \eqn{M}, the number of hosts sampled (\code{"complete"}): a whole
    number from 1 to \eqn{2^{53}}. Partial counts must add up to at least
    \eqn{N}: every infected host carries an allele.}
  \item{model}{\code{"partial"} or \code{"complete"}.}
  \item{level}{the confidence level of the intervals, above 0.5 and below 1.}
  \item{x, object}{a fit from \code{fit_marker}, or its summary.}
  \item{digits}{significant digits to print.}
  \item{parm}{the parameters, by name (\code{"lambda"}, \code{"psi"}, an
    allele) or position; all of them if missing.}
  \item{row.names, optional}{ignored; there for the generic.}
  \item{population, marker}{the names written in those columns.}
  \item{bias_corrected}{\code{TRUE} for the first-order bias-corrected
    estimates: \code{coef} gives them instead of the estimates,
    \code{as.data.frame} adds them as a column \code{corrected} after
    \code{estimate}.}
  \item{...}{unused.}
}
\details{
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

  \code{coef} gives the estimates, named \code{lambda}, \code{psi} and the
  alleles. \code{confint} gives a matrix of interval ends, one row per
  parameter; at a level other than the fit's the intervals are computed
  anew. \code{logLik} is the log-likelihood at the optimum (its supremum
  where \eqn{\Lambda} is 0 or infinite), with \code{df} the number of
  alleles and \code{nobs} \eqn{n}. \code{as.data.frame} gives the rows
  that \code{\link{fit_counts}} gives for the same data set.
}
\seealso{\code{\link{fit_counts}}, \code{\link{profile_loglik}}}
\examples{
fit <- fit_marker(c(cp26 = 123, cp27 = 181, cp28 = 21, cp29 = 73), n = 305)
fit
coef(fit)
confint(fit, "lambda", level = 0.99)
as.data.frame(fit, population = "Mali", marker = "cp")

# Every infected host carries one allele: the optimum is Lambda = 0.
fit_marker(c(6, 4), n = 10)$status
}
