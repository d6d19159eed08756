\name{allelemle-package}
\alias{allelemle-package}
\alias{allelemle}
\docType{package}
\title{Exact maximum-likelihood allele frequencies and Lambda}
\description{
  From \eqn{z_j}, the number of infected hosts that carry allele \eqn{j} of
  a marker, the package estimates every allele frequency \eqn{p_j} and
  \eqn{\Lambda}, the mean number of infections per host, by the exact
  maximum of the likelihood, with profile-likelihood intervals.

  A host carries allele \eqn{j} with probability
  \eqn{1 - \exp(-\Lambda p_j)}{1 - exp(-Lambda p_j)}, independently of the
  other alleles. In a \emph{complete} sample \eqn{n = M} is the number of
  hosts sampled, infected or not; in a \emph{partial} sample \eqn{n = N} is
  the number of infected hosts alone. \eqn{\psi = \Lambda / (1 - e^{-\Lambda})}{psi = Lambda / (1 - exp(-Lambda))}
  is the mean number of infections per infected host.

  \code{\link{fit_marker}} fits one marker; \code{\link{fit_counts}} and
  \code{\link{fit_samples}} fit every marker and population of a table of
  counts or of typed samples, with the rules and the output of the command
  line program \code{allele-mle-batch}, built from the same C++ sources;
  \code{\link{compare_counts}} and \code{\link{compare_samples}} test one
  Lambda across the populations of each marker, as
  \code{allele-mle-batch --compare} does;
  \code{\link{profile_loglik}} gives the profile log-likelihoods.
  \code{vignette("allelemle")} works through a survey.
}
\keyword{package}
