# The joint fit of samples typed at several markers: one Lambda from every
# marker at once, each marker's frequencies, each sample's number of
# infections and the check of the model. The samples are read by the batch
# program's own C++ (src/sheets) and fitted by its joint fit (src/joint), so
# the rows are those of allele-mle-batch --joint, number for number.
#
# A fit (class allele_mle_joint) keeps its population's samples as
# .read_tables gives them (`data`), so that moi_per_sample(), fit_check()
# and the profile start from the same data and the same fit.

fit_joint <- function(samples, level = 0.95, none = "none",
                      missing_words = c("NA", "N/A", "#N/A", "-", "."), split_alleles = "",
                      population_column = "population", threads = NULL) {
  level <- .check_level(level)
  threads <- .check_threads(threads)
  populations <- .read_joint(samples, none, missing_words, split_alleles, population_column)
  fits <- lapply(populations, .new_joint, level = level, threads = threads)
  if (length(fits) == 1L) {
    return(fits[[1L]])
  }
  structure(stats::setNames(fits, vapply(populations, `[[`, "", "population")),
            class = "allele_mle_joints")
}

# The populations of the samples, each as .read_tables gives it; the same
# checks, warnings and errors as fit_samples(), then the joint fit's own:
# the samples form only, and at least one sample typed.
.read_joint <- function(samples, none, missing_words, split_alleles, population_column) {
  read <- .read_sets(samples, none, missing_words, split_alleles, population_column,
                     joint = TRUE, argument = "samples")
  if (nzchar(read$counts)) {
    stop("fit_joint() takes the samples form only (sample, marker, allele), since counts ",
         "lose which alleles each sample shows at each marker; ", read$counts, call. = FALSE)
  }
  if (length(read$populations) == 0L) {
    stop("no sample is typed at any marker: nothing to fit", call. = FALSE)
  }
  read$populations
}

# How messages name a population: as the batch program does.
.population_name <- function(population) {
  if (nzchar(population)) paste0("population \"", population, "\"") else "the samples"
}

# Runs a joint entry point on a population, its failures named by the
# population's first row, as the batch program names them.
.on_population <- function(data, expr) {
  tryCatch(expr, error = function(e) {
    stop(data$place, ": ", .population_name(data$population), ": ", conditionMessage(e),
         call. = FALSE)
  })
}

.new_joint <- function(data, level, threads) {
  fitted <- .on_population(data, .joint_fit(data, level, threads))
  table <- fitted$table
  frequency_names <- unlist(lapply(seq_along(data$markers), function(l) {
    paste(data$markers[l], data$alleles[[l]], sep = ":")
  }))
  dimnames(table) <- list(c("lambda", "psi", frequency_names), c("estimate", "lower", "upper"))
  model <- if (data$complete) "complete" else "partial"
  structure(list(population = data$population, model = model,
                 n = length(data$samples), markers = data$markers, alleles = data$alleles,
                 status = fitted$status, level = level, table = table, loglik = fitted$loglik,
                 data = data),
            class = "allele_mle_joint")
}

print.allele_mle_joint <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  hosts <- if (x$model == "complete") "M = %d hosts" else "N = %d infected hosts"
  cat(sprintf("Joint exact fit%s, %s sample of %s typed at %d marker%s\n",
              if (nzchar(x$population)) paste0(" of ", x$population) else "", x$model,
              sprintf(hosts, x$n), length(x$markers), if (length(x$markers) == 1L) "" else "s"))
  cat("Status: ", x$status, "\n\n", sep = "")
  print(format(as.data.frame(x$table), digits = digits), quote = FALSE)
  cat(sprintf("\n%s %% profile-likelihood intervals%s\n", format(100 * x$level),
              if (x$status == "ok") "" else
                " (one-sided for lambda and psi, which lie on a boundary)"))
  invisible(x)
}

summary.allele_mle_joint <- function(object, ...) {
  typed <- !duplicated(data.frame(object$data$sample, object$data$marker))
  markers <- data.frame(marker = object$markers, alleles = lengths(object$alleles),
                        typed = tabulate(object$data$marker[typed], length(object$markers)),
                        stringsAsFactors = FALSE)
  structure(list(fit = object, markers = markers, table = object$table,
                 loglik = logLik(object)),
            class = "summary.allele_mle_joint")
}

print.summary.allele_mle_joint <- function(x, digits = max(3L, getOption("digits") - 3L),
                                           ...) {
  fit <- x$fit
  cat(sprintf("Joint exact fit%s, %s sample, %s = %d, %d marker%s\n",
              if (nzchar(fit$population)) paste0(" of ", fit$population) else "", fit$model,
              if (fit$model == "complete") "M" else "N", fit$n, length(fit$markers),
              if (length(fit$markers) == 1L) "" else "s"))
  cat("Status: ", fit$status, "\n", sep = "")
  cat(sprintf("Intervals: %s %% profile likelihood%s\n\n", format(100 * fit$level),
              if (fit$status == "ok") "" else ", one-sided for lambda and psi"))
  cat("Markers (the samples typed at each):\n")
  print(x$markers, row.names = FALSE)
  cat("\n")
  print(format(as.data.frame(x$table), digits = digits), quote = FALSE)
  cat(sprintf("\nlog-likelihood %s (df = %d, nobs = %d)\n",
              format(as.numeric(x$loglik), digits = digits), attr(x$loglik, "df"),
              as.integer(attr(x$loglik, "nobs"))))
  invisible(x)
}

# Lambda, psi and every frequency, named "marker:allele".
coef.allele_mle_joint <- function(object, ...) {
  object$table[, "estimate"]
}

confint.allele_mle_joint <- function(object, parm, level = 0.95, ...) {
  level <- .check_level(level)
  if (level != object$level) {
    object <- .new_joint(object$data, level, 0L)
  }
  .label_confint(object$table[, c("lower", "upper"), drop = FALSE], parm, object$status, level,
                 "lambda, psi and the frequencies (\"marker:allele\")")
}

# The largest log-likelihood the data reach (its supremum where Lambda is 0
# or infinite); its parameters are Lambda and each marker's frequencies
# but one.
logLik.allele_mle_joint <- function(object, ...) {
  df <- sum(lengths(object$alleles) - 1L) + 1L
  structure(object$loglik, df = as.integer(df), nobs = object$n, class = "logLik")
}

nobs.allele_mle_joint <- function(object, ...) {
  object$n
}

# The rows of allele-mle-batch --joint.
as.data.frame.allele_mle_joint <- function(x, row.names = NULL, optional = FALSE, ...) {
  k <- lengths(x$alleles)
  rows <- nrow(x$table)
  data.frame(population = rep(x$population, rows), model = x$model, n = as.integer(x$n),
             markers = length(x$markers),
             parameter = c("lambda", "psi", rep("frequency", rows - 2L)),
             marker = c("", "", rep(x$markers, k)),
             allele = c("", "", unlist(x$alleles, use.names = FALSE)),
             estimate = unname(x$table[, "estimate"]), lower = unname(x$table[, "lower"]),
             upper = unname(x$table[, "upper"]), status = x$status, stringsAsFactors = FALSE,
             row.names = row.names)
}

# Several populations: a list of fits named by population.

print.allele_mle_joints <- function(x, ...) .print_named(x, ...)

`[.allele_mle_joints` <- function(x, i) .subset_named(x, i)

as.data.frame.allele_mle_joints <- function(x, row.names = NULL, optional = FALSE, ...) {
  .bind_rows(lapply(x, as.data.frame))
}

.bind_rows <- function(tables) {
  out <- do.call(rbind, unname(tables))
  rownames(out) <- NULL
  out
}

.check_joint <- function(fit) {
  if (!inherits(fit, c("allele_mle_joint", "allele_mle_joints"))) {
    stop("'fit' must be a fit from fit_joint()", call. = FALSE)
  }
}

# Each sample's number of infections: allele-mle-batch --per-sample's
# columns, one row per sample in the order first met.
moi_per_sample <- function(fit, level = NULL) {
  .check_joint(fit)
  if (inherits(fit, "allele_mle_joints")) {
    return(.bind_rows(lapply(fit, function(f) moi_per_sample(f, level))))
  }
  .moi_table(fit, if (is.null(level)) fit$level else .check_level(level), FALSE)
}

.moi_table <- function(fit, level, posterior) {
  moi <- .on_population(fit$data, .joint_moi(fit$data, fit, level, posterior))
  out <- data.frame(population = rep(fit$population, fit$n), sample = fit$data$samples,
                    moi[c("markers", "alleles_max", "moi_mean", "moi_mode", "moi_lower",
                          "moi_upper", "p_single")],
                    stringsAsFactors = FALSE)
  out <- .integer_columns(out, c("markers", "alleles_max", "moi_mode", "moi_lower",
                                 "moi_upper"))
  if (posterior) {
    attr(out, "posterior") <- moi$posterior
  }
  out
}

# Does the Poisson model fit: allele-mle-batch --fit-check's columns, per
# population, marker and number of alleles found.
fit_check <- function(fit, simulations = 200, seed = 20261212, threads = NULL) {
  .check_joint(fit)
  if (!.is_scalar_number(simulations) || !.is_whole(simulations) || simulations < 1 ||
      simulations > 1e6) {
    stop("'simulations' must be one whole number from 1 to 1000000", call. = FALSE)
  }
  if (!.is_scalar_number(seed) || !.is_whole(seed) || seed < 0 || seed > 2^53) {
    stop("'seed' must be one whole number from 0 to 2^53", call. = FALSE)
  }
  threads <- .check_threads(threads)
  fits <- if (inherits(fit, "allele_mle_joints")) unclass(fit) else list(fit)
  .bind_rows(lapply(fits, function(f) {
    check <- .on_population(f$data, .joint_check(f$data, f, as.double(simulations),
                                                 as.double(seed), threads))
    rows <- length(check$marker)
    out <- data.frame(population = rep(f$population, rows), marker = f$markers[check$marker],
                      alleles_found = check$alleles_found, observed = check$observed,
                      expected = check$expected, statistic = rep(check$statistic, rows),
                      p_value = rep(check$p_value, rows), stringsAsFactors = FALSE)
    .integer_columns(out, "observed")
  }))
}

profile.allele_mle_joint <- function(fitted, values = NULL, points = 101L, ...) {
  if (is.null(values)) {
    values <- .profile_grid(fitted, 0L, points)
  }
  values <- .check_profile_values(values, 0L)
  drop <- .on_population(fitted$data, .joint_profile_drop(fitted$data, as.double(values)))
  lost <- which(is.nan(drop))
  if (length(lost) > 0L) {
    stop("the profile cannot be computed at ", format(values[lost[1L]], digits = 17),
         " in double precision (value ", lost[1L], ")", call. = FALSE)
  }
  structure(data.frame(value = as.double(values), loglik = fitted$loglik - drop, drop = drop),
            parameter = "lambda", estimate = fitted$table["lambda", "estimate"],
            interval = fitted$table["lambda", c("lower", "upper")],
            cutoff = .likelihood_cutoff(fitted$level, fitted$status != "ok"),
            class = c("allele_mle_profile", "data.frame"))
}

# Lambda's profile, as for one marker; or, with "moi", each sample's
# posterior probabilities of m = 1, 2, 3, ... stacked in a bar, the samples
# ordered by their mean.
plot.allele_mle_joint <- function(x, y = c("lambda", "moi"), points = 101L, xlab = NULL,
                                  ylab = NULL, main = NULL, ...) {
  y <- match.arg(y)
  if (y == "lambda") {
    curve <- profile(x, points = points)
    return(.plot_profile(curve, x$level, x$status != "ok", xlab = xlab,
                         ylab = if (is.null(ylab)) "log-likelihood below the maximum" else ylab,
                         main = main, ...))
  }
  .plot_moi(x, xlab, ylab, main, ...)
}

# The stacked bars: one per sample, by posterior mean, one colour per m
# from 1 (0 too where uninfected hosts were sampled) up to the largest m
# that any sample reaches with probability 0.01, at most 8; the last colour
# holds that m and every larger one. Returns the probabilities drawn, a row
# per colour and a column per sample.
.plot_moi <- function(x, xlab, ylab, main, ...) {
  if (x$status %in% c("lambda_infinite", "unidentifiable")) {
    stop("the samples' numbers of infections have no posterior: the fit has no finite ",
         "Lambda (status ", x$status, ")", call. = FALSE)
  }
  moi <- .moi_table(x, x$level, TRUE)
  posterior <- attr(moi, "posterior")
  order <- order(moi$moi_mean, seq_len(nrow(moi)))
  longest <- max(lengths(posterior))
  # P(m | data) for m = 0, 1, ..., a column per sample.
  p <- vapply(posterior[order], function(q) c(q, rep(0, longest - length(q))),
              numeric(longest))
  p <- matrix(p, nrow = longest)
  reached <- which(apply(p, 1L, max) >= 0.01) - 1L
  top <- max(1L, min(8L, max(reached)))
  first <- if (any(p[1L, ] > 0)) 0L else 1L
  m <- first:top
  drawn <- p[m + 1L, , drop = FALSE]
  if (longest > top + 1L) {
    drawn[length(m), ] <- colSums(p[(top + 1L):longest, , drop = FALSE])
  }
  labels <- paste("m =", m)
  if (longest > top + 1L) {
    labels[length(m)] <- paste0("m >= ", top)
  }
  rownames(drawn) <- labels
  colnames(drawn) <- moi$sample[order]
  colours <- grDevices::hcl.colors(length(m), "viridis")
  if (is.null(main)) {
    main <- "Each sample's number of infections m"
  }
  old <- graphics::par(mar = graphics::par("mar") + c(0, 0, 0, 5))
  on.exit(graphics::par(old))
  graphics::barplot(drawn, space = 0, border = NA, col = colours, names.arg = rep("", ncol(drawn)),
                    xlab = if (is.null(xlab)) "samples, by posterior mean of m" else xlab,
                    ylab = if (is.null(ylab)) "posterior probability" else ylab, main = main,
                    ...)
  graphics::legend("topleft", legend = rev(labels), fill = rev(colours), bty = "n",
                   inset = c(1.01, 0), xpd = TRUE)
  invisible(drawn)
}

plot.allele_mle_joints <- function(x, y = c("lambda", "moi"), points = 101L, main = names(x),
                                   ...) {
  y <- match.arg(y)
  main <- rep_len(as.character(main), length(x))
  old <- graphics::par(mfrow = grDevices::n2mfrow(length(x)))
  on.exit(graphics::par(old))
  drawn <- lapply(seq_along(x), function(i) {
    tryCatch(plot(x[[i]], y, points = points, main = main[i], ...),
             error = function(e) {
               stop(.population_name(names(x)[i]), ": ", conditionMessage(e), call. = FALSE)
             })
  })
  invisible(stats::setNames(drawn, names(x)))
}
