\name{profile_loglik}
\alias{profile_loglik}
\alias{profile.allele_mle_fit}
\alias{plot.allele_mle_fit}
\title{Profile log-likelihoods of Lambda and of a frequency}
\description{
  The profile log-likelihood of \eqn{\Lambda}, or of one allele's
  frequency, at given values, and the plot of \eqn{\Lambda}'s profile with
  the cut-off that defines its interval.
}
\usage{
profile_loglik(fit, values, parameter = "lambda")

\method{profile}{allele_mle_fit}(fitted, which = "lambda", values = NULL, points = 101L, ...)

\method{plot}{allele_mle_fit}(x, y, points = 101L, xlab = expression(Lambda),
  ylab = "log-likelihood below the maximum", main = NULL, ...)
}
\arguments{
  \item{fit, fitted, x}{a fit from \code{\link{fit_marker}}.}
  \item{values}{where to evaluate: \eqn{\Lambda > 0}, or a frequency above 0
    and below 1. For \code{profile}, a grid around the interval unless
    given.}
  \item{parameter, which}{\code{"lambda"}, or an allele by name or position.
    A frequency has a profile where the fit gives it an interval: two
    alleles or more and a status of \code{ok}, or \code{lambda_zero} in a
    partial sample.}
  \item{points}{the number of grid points.}
  \item{y}{unused.}
  \item{xlab, ylab, main, ...}{passed to \code{\link[graphics]{plot}}.}
}
\details{
  The profile of \eqn{\Lambda} is the largest log-likelihood over the
  frequencies at that \eqn{\Lambda}; the profile of \eqn{p_j} the largest
  over \eqn{\Lambda} with \eqn{p_j} fixed. The interval of
  \code{\link{fit_marker}} holds the values whose profile lies less than the
  cut-off below the maximum, so the profile falls by exactly the cut-off at
  its finite ends.
}
\value{
  \code{profile_loglik} returns a data frame with columns \code{value},
  \code{loglik} (the profile log-likelihood) and \code{drop} (how far it
  lies below the maximum, \code{logLik(fit)}). \code{profile} returns the
  same, of class \code{allele_mle_profile}, with attributes
  \code{parameter}, \code{estimate}, \code{interval} (lower and upper end)
  and \code{cutoff}.

  \code{plot} draws \eqn{-}\code{drop} against \eqn{\Lambda}, a dashed line
  at the cut-off and dotted lines at the interval's finite ends, and returns
  invisibly the data frame of \code{value} and \code{drop} drawn, with
  attributes \code{cutoff} and \code{interval}.
}
\examples{
fit <- fit_marker(c(cp26 = 123, cp27 = 181, cp28 = 21, cp29 = 73), n = 305)
profile_loglik(fit, c(0.8, 0.9, 1))
profile_loglik(fit, c(0.03, 0.05), parameter = "cp28")
plot(fit)
}
