\name{profile_loglik}
\alias{profile_loglik}
\alias{profile.allele_mle_fit}
\alias{plot.allele_mle_fit}
\alias{plot.allele_mle_fits}
\title{Profile log-likelihoods of Lambda and of a frequency}
\description{
  The profile log-likelihood of \eqn{\Lambda}, or of one allele's
  frequency, at given values, and the plot of a profile with its estimate
  and the cut-off that defines its interval, one panel per data set.
}
\usage{
profile_loglik(fit, values, parameter = "lambda")

\method{profile}{allele_mle_fit}(fitted, which = "lambda", values = NULL, points = 101L, ...)

\method{plot}{allele_mle_fit}(x, y, which = "lambda", points = 101L, xlab = NULL,
  ylab = "log-likelihood below the maximum", main = NULL, ...)

\method{plot}{allele_mle_fits}(x, y, which = "lambda", points = 101L, main = names(x), ...)
}
\arguments{
  \item{fit, fitted, x}{a fit from \code{\link{fit_marker}}; for
    \code{plot}, also the fits of several data sets.}
  \item{values}{where to evaluate: \eqn{\Lambda > 0}, or a frequency above 0
    and below 1, in either case at least the smallest normal double
    (\code{.Machine$double.xmin}, about \eqn{2.2 \times 10^{-308}}{2.2e-308}).
    For \code{profile}, a grid around the interval unless given.}
  \item{parameter, which}{\code{"lambda"}, or an allele by name or position.
    A frequency has a profile where the fit gives it an interval: two
    alleles or more and a status of \code{ok}, or \code{lambda_zero} in a
    partial sample.}
  \item{points}{the number of grid points.}
  \item{y}{unused.}
  \item{xlab, ylab, main, ...}{passed to \code{\link[graphics]{plot}};
    \code{xlab} is \eqn{\Lambda} or \eqn{p_j} unless given. For several
    data sets, \code{main} gives each panel's title.}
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

  A value the double arithmetic cannot carry (below the smallest normal
  double, or where the profile cannot be computed in double precision) is
  an error naming it, never \code{NaN}.

  \code{plot} draws \eqn{-}\code{drop} against the parameter
  \code{which}, a dashed line at the cut-off, dotted lines at the
  interval's ends within the range, and a point at the estimate where it is
  finite (at \eqn{\Lambda = 0} the curve rises towards it). It returns
  invisibly the data frame of \code{value} and \code{drop} drawn, with
  attributes \code{parameter}, \code{estimate}, \code{cutoff} and
  \code{interval}. For several data sets (\code{fit_marker} given a list
  of counts) it draws one panel per data set, in a grid, the same
  parameter in each (an allele must then be one of every data set's),
  restores the device's layout, and returns the curves as a list named by
  data set.
}
\examples{
fit <- fit_marker(c(cp26 = 123, cp27 = 181, cp28 = 21, cp29 = 73), infected = 305)
profile_loglik(fit, c(0.8, 0.9, 1))
profile_loglik(fit, c(0.03, 0.05), parameter = "cp28")
plot(fit)
plot(fit, which = "cp28")

fits <- fit_marker(list(Kalabakan = c(`3D7` = 12, FC27 = 18),
                        `Kota Marudu` = c(`3D7` = 19, FC27 = 4)),
                   infected = c(25, 22))
plot(fits, which = "FC27")

}
