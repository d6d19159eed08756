# Profile log-likelihoods of Lambda and of a frequency, and the plot of a
# profile with its estimate and interval, one panel per data set.

# The smallest value a profile is taken at: the smallest normal double.
# Below it Lambda p_j loses its digits and the log-likelihood its meaning.
.smallest_value <- .Machine$double.xmin

# Which allele a frequency parameter names: its position among the counts.
.allele_index <- function(fit, parameter) {
  if (identical(parameter, "lambda")) {
    return(0L)
  }
  alleles <- names(fit$counts)
  j <- if (is.numeric(parameter)) parameter else match(parameter, alleles)
  if (length(j) != 1L || is.na(j) || !(j %in% seq_along(alleles))) {
    stop("'parameter' must be \"lambda\" or one of the alleles (",
         paste0("\"", alleles, "\"", collapse = ", "), ")", call. = FALSE)
  }
  if (length(alleles) < 2L) {
    stop("a single allele's frequency is 1: it has no profile", call. = FALSE)
  }
  if (is.na(fit$table[2L + j, "lower"])) {
    stop("the frequency of allele \"", alleles[j], "\" has no profile: the fit gives it no ",
         "interval (status ", fit$status, ")", call. = FALSE)
  }
  as.integer(j)
}

profile_loglik <- function(fit, values, parameter = "lambda") {
  if (!inherits(fit, "allele_mle_fit")) {
    stop("'fit' must be a fit from fit_marker()", call. = FALSE)
  }
  j <- .allele_index(fit, parameter)
  values <- .check_profile_values(values, j)
  drop <- .profile_drop(unname(fit$counts), fit$n, fit$model == "complete", j,
                        as.double(values))
  lost <- which(is.nan(drop))
  if (length(lost) > 0L) {
    stop("the profile cannot be computed at ", format(values[lost[1L]], digits = 17),
         " in double precision (value ", lost[1L], ")", call. = FALSE)
  }
  data.frame(value = as.double(values), loglik = as.numeric(logLik(fit)) - drop, drop = drop)
}

# The values a profile is taken at: Lambda above 0 (j = 0) or a frequency
# between 0 and 1, none below the smallest normal double.
.check_profile_values <- function(values, j) {
  if (!is.numeric(values) || length(values) == 0L || anyNA(values)) {
    stop("'values' must be numbers without NA", call. = FALSE)
  }
  allowed <- if (j == 0L) values > 0 else values > 0 & values < 1
  if (!all(allowed)) {
    stop("'values' must be ", if (j == 0L) "above 0 for Lambda" else
      "above 0 and below 1 for a frequency", call. = FALSE)
  }
  tiny <- which(values < .smallest_value)
  if (length(tiny) > 0L) {
    stop("'values' must be at least ", format(.smallest_value, digits = 17),
         " (the smallest normal double); value ", tiny[1L], " is ",
         format(values[tiny[1L]], digits = 17), call. = FALSE)
  }
  values
}

# Only Lambda's interval (and psi's) is one-sided, where the optimum is on
# a boundary; a frequency's is always two-sided.
.one_sided <- function(fit, parameter) {
  identical(parameter, "lambda") && fit$status != "ok"
}

# Values around the interval of Lambda (or of a frequency): the whole
# interval where it is finite, with room on either side.
.profile_grid <- function(fit, j, points) {
  row <- 1L + (j > 0L) + j
  estimate <- fit$table[row, "estimate"]
  lower <- fit$table[row, "lower"]
  upper <- fit$table[row, "upper"]
  if (j > 0L) {
    from <- max(lower - 0.5 * (estimate - lower), 0.001 * estimate, 1e-6)
    to <- min(upper + 0.5 * (upper - estimate), 1 - 1e-6)
  } else if (is.finite(upper)) {
    from <- max(lower - 0.5 * (estimate - lower), 0.02 * upper)
    if (lower > 0) {
      from <- min(from, 0.5 * lower)  # the lower end within the grid
    }
    to <- upper + 0.5 * (upper - if (is.finite(estimate)) estimate else lower)
  } else if (lower > 0) {
    from <- 0.5 * lower
    to <- 3 * lower
  } else {
    from <- 0.05
    to <- 5
  }
  seq(from, to, length.out = points)
}

profile.allele_mle_fit <- function(fitted, which = "lambda", values = NULL, points = 101L,
                                   ...) {
  j <- .allele_index(fitted, which)
  if (is.null(values)) {
    values <- .profile_grid(fitted, j, points)
  }
  curve <- profile_loglik(fitted, values, if (j == 0L) "lambda" else j)
  row <- 1L + (j > 0L) + j
  structure(curve, parameter = if (j == 0L) "lambda" else names(fitted$counts)[j],
            estimate = fitted$table[row, "estimate"],
            interval = fitted$table[row, c("lower", "upper")],
            cutoff = .likelihood_cutoff(fitted$level,
                                        .one_sided(fitted, if (j == 0L) "lambda" else j)),
            class = c("allele_mle_profile", "data.frame"))
}

# The axis label of a parameter: Lambda, or the frequency of an allele.
.parameter_label <- function(parameter) {
  if (identical(parameter, "lambda")) expression(Lambda) else
    bquote(italic(p)[.(parameter)])
}

plot.allele_mle_fit <- function(x, y, which = "lambda", points = 101L, xlab = NULL,
                                ylab = "log-likelihood below the maximum", main = NULL, ...) {
  curve <- profile(x, which, points = points)
  .plot_profile(curve, x$level, .one_sided(x, attr(curve, "parameter")), xlab, ylab, main,
                ...)
}

# Draws a profile (as profile() gives it) of a fit at `level`: the drop
# below the maximum, the cut-off (dashed), the interval's ends (dotted) and
# the estimate. Returns the curve drawn.
.plot_profile <- function(curve, level, one_sided, xlab, ylab, main, ...) {
  parameter <- attr(curve, "parameter")
  cutoff <- attr(curve, "cutoff")
  ends <- attr(curve, "interval")
  estimate <- attr(curve, "estimate")
  if (is.null(xlab)) {
    xlab <- .parameter_label(parameter)
  }
  if (is.null(main)) {
    main <- sprintf("Profile of %s: %s %% interval%s",
                    if (parameter == "lambda") "Lambda" else
                      paste0("the frequency of ", parameter),
                    format(100 * level), if (one_sided) " (one-sided)" else "")
  }
  # The estimate is marked where it is finite: at 0 (Lambda on the lower
  # boundary) the curve rises towards it.
  marked <- !is.na(estimate) && is.finite(estimate)
  xlim <- range(curve$value, if (marked) estimate)
  graphics::plot(curve$value, -curve$drop, type = "l", xlab = xlab, ylab = ylab, main = main,
                 xlim = xlim,
                 ylim = c(-max(2 * cutoff, min(max(curve$drop), 4 * cutoff)), 0), ...)
  graphics::abline(h = -cutoff, lty = 2)
  shown <- ends[is.finite(ends) & ends > 0 & (parameter == "lambda" | ends < 1)]
  if (length(shown) > 0L) {
    graphics::abline(v = shown, lty = 3)
  }
  if (marked) {
    graphics::points(estimate, 0, pch = 19)
  }
  invisible(structure(data.frame(value = curve$value, drop = curve$drop),
                      parameter = parameter, estimate = estimate, cutoff = cutoff,
                      interval = ends))
}

# One panel per data set, in a grid of n2mfrow's shape; the same parameter
# in each (an allele must be one of every data set's). Returns the curves
# drawn, a list named as the fits.
plot.allele_mle_fits <- function(x, y, which = "lambda", points = 101L, main = names(x), ...) {
  if (length(x) == 0L) {
    stop("no data sets to plot", call. = FALSE)
  }
  main <- rep_len(as.character(main), length(x))
  old <- graphics::par(mfrow = grDevices::n2mfrow(length(x)))
  on.exit(graphics::par(old))
  drawn <- lapply(seq_along(x), function(i) {
    tryCatch(plot(x[[i]], which = which, points = points, main = main[i], ...),
             error = function(e) {
               stop("data set \"", names(x)[i], "\": ", conditionMessage(e), call. = FALSE)
             })
  })
  invisible(stats::setNames(drawn, names(x)))
}
