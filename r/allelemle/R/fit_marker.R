# One marker's fit: the object of class allele_mle_fit and its methods.

# The exported entry; man/fit_marker.Rd documents it. The design is given
# by naming the hosts as the tables' columns do: hosts = (every host
# sampled, a complete sample) or infected = (the infected hosts alone, a
# partial one); n = with model = says the same. A list of count vectors is
# several data sets, fitted one by one.
fit_marker <- function(counts, n, model = c("partial", "complete"), level = 0.95, hosts,
                       infected) {
  given <- c(n = !missing(n), hosts = !missing(hosts), infected = !missing(infected))
  if (!any(given)) {
    stop("give 'hosts' (the number of hosts sampled, infected or not: a complete sample) ",
         "or 'infected' (the number of infected hosts: a partial sample)", call. = FALSE)
  }
  if (sum(given) > 1L) {
    stop("give one of 'hosts', 'infected' and 'n', not ",
         paste0("'", names(given)[given], "'", collapse = " and "), call. = FALSE)
  }
  argument <- names(given)[given]
  assumed <- FALSE
  size <- switch(argument, n = n, hosts = hosts, infected = infected)
  if (argument == "n") {
    if (missing(model)) {
      model <- "partial"
      assumed <- TRUE
    } else {
      model <- match.arg(model)
    }
  } else {
    design <- if (argument == "hosts") "complete" else "partial"
    if (!missing(model) && match.arg(model) != design) {
      stop("'model = \"", match.arg(model), "\"' contradicts '", argument, "', which gives a ",
           design, " sample", call. = FALSE)
    }
    model <- design
  }
  level <- .check_level(level)
  if (is.data.frame(counts)) {
    stop("'counts' must be a vector of counts, or a list of them; fit_counts() fits a table",
         call. = FALSE)
  }
  fitted <- if (is.list(counts)) .fit_markers(counts, size, model, level, argument) else
    .fit_marker_one(counts, size, model, level, argument)
  if (assumed) {
    message("fit_marker: n = ", paste(.number_text(utils::head(size, 3L)), collapse = ", "),
            if (length(size) > 3L) ", ..." else "",
            " taken as the number of infected hosts (a partial sample); say so with ",
            "'infected =', or give 'hosts =' for a complete sample of that many hosts")
  }
  fitted
}

# Several data sets: a list of count vectors, and one number of hosts for
# all or one for each. Returns the fits, named as the list is (else 1, 2, ...).
.fit_markers <- function(counts, size, model, level, argument) {
  if (length(counts) == 0L) {
    stop("'counts' must be a vector of counts, or a list of them, one per data set",
         call. = FALSE)
  }
  if (!is.numeric(size) || !(length(size) %in% c(1L, length(counts)))) {
    stop("'", argument, "' must give one number, or one per data set (", length(counts), ")",
         call. = FALSE)
  }
  size <- rep_len(size, length(counts))
  labels <- names(counts)
  if (is.null(labels)) {
    labels <- rep("", length(counts))
  }
  labels[is.na(labels) | !nzchar(labels)] <- as.character(seq_along(counts))[
    is.na(labels) | !nzchar(labels)]
  fits <- lapply(seq_along(counts), function(i) {
    tryCatch(.fit_marker_one(counts[[i]], size[[i]], model, level, argument),
             error = function(e) {
               stop("data set \"", labels[i], "\": ", conditionMessage(e), call. = FALSE)
             })
  })
  structure(stats::setNames(fits, labels), class = "allele_mle_fits")
}

# One data set: counts checked, named by allele, and fitted. `argument` is
# the name the user gave the number of hosts by, for messages.
.fit_marker_one <- function(counts, n, model, level, argument) {
  if (!is.numeric(counts)) {
    stop("'counts' must be a numeric vector of counts", call. = FALSE)
  }
  bad <- which(is.na(counts) | !.is_whole(counts) | counts < 0)
  if (length(bad) > 0L) {
    stop("'counts' must be whole numbers from 0 to ", argument, "; count ", bad[1L], " is ",
         .number_text(counts[bad[1L]]), call. = FALSE)
  }
  if (!.is_scalar_number(n) || !.is_whole(n) || n < 1 || n > .max_hosts) {
    stop("'", argument, "' must be one whole number from 1 to 2^53", call. = FALSE)
  }
  above <- which(counts > n)
  if (length(above) > 0L) {
    stop("count ", above[1L], " is ", .number_text(counts[above[1L]]), ", above ", argument,
         " = ", .number_text(n), call. = FALSE)
  }
  if (model == "partial" && sum(counts) < n) {
    stop("the counts add up to ", .number_text(sum(counts)), ", less than N = ",
         .number_text(n), ": every infected host carries at least one allele", call. = FALSE)
  }
  # An allele without a name is named by its position.
  alleles <- names(counts)
  if (is.null(alleles)) {
    alleles <- rep("", length(counts))
  }
  unnamed <- is.na(alleles) | !nzchar(alleles)
  alleles[unnamed] <- as.character(seq_along(counts))[unnamed]
  repeated <- which(duplicated(alleles))
  if (length(repeated) > 0L) {
    r <- repeated[1L]
    stop("allele \"", alleles[r], "\" is repeated: counts ", match(alleles[r], alleles),
         " and ", r, "; give each allele's count once", call. = FALSE)
  }
  counts <- as.double(counts)
  names(counts) <- alleles
  .new_fit(counts, as.double(n), model, level)
}

.new_fit <- function(counts, n, model, level) {
  result <- .fit_one(unname(counts), n, model == "complete", level)
  table <- result$table
  dimnames(table) <- list(c("lambda", "psi", names(counts)),
                          c("estimate", "lower", "upper", "corrected"))
  structure(list(status = result$status, model = model, n = n, counts = counts,
                 level = level, table = table),
            class = "allele_mle_fit")
}

print.allele_mle_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  hosts <- if (x$model == "complete") "M = %s hosts" else "N = %s infected hosts"
  cat(sprintf("Exact fit, %s sample of %s, %d allele%s\n", x$model,
              sprintf(hosts, format(x$n, scientific = FALSE)), length(x$counts),
              if (length(x$counts) == 1L) "" else "s"))
  cat("Status: ", x$status, "\n\n", sep = "")
  table <- x$table[, c("estimate", "lower", "upper"), drop = FALSE]
  print(format(as.data.frame(table), digits = digits), quote = FALSE)
  cat(sprintf("\n%s %% profile-likelihood intervals%s\n", format(100 * x$level),
              if (x$status == "ok") "" else " (one-sided for lambda and psi, which lie on a boundary)"))
  invisible(x)
}

summary.allele_mle_fit <- function(object, ...) {
  table <- cbind(count = c(NA, NA, unname(object$counts)), object$table)
  structure(list(fit = object, table = table, loglik = logLik(object)),
            class = "summary.allele_mle_fit")
}

print.summary.allele_mle_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  fit <- x$fit
  cat(sprintf("Exact fit of %d allele count%s, %s sample, %s = %s\n", length(fit$counts),
              if (length(fit$counts) == 1L) "" else "s", fit$model,
              if (fit$model == "complete") "M" else "N", format(fit$n, scientific = FALSE)))
  cat("Status: ", fit$status, "\n", sep = "")
  cat(sprintf("Intervals: %s %% profile likelihood%s\n\n", format(100 * fit$level),
              if (fit$status == "ok") "" else ", one-sided"))
  print(format(as.data.frame(x$table), digits = digits), quote = FALSE)
  cat(sprintf("\nlog-likelihood %s (df = %d, nobs = %s)\n",
              format(as.numeric(x$loglik), digits = digits), attr(x$loglik, "df"),
              format(attr(x$loglik, "nobs"), scientific = FALSE)))
  invisible(x)
}

coef.allele_mle_fit <- function(object, bias_corrected = FALSE, ...) {
  object$table[, if (isTRUE(bias_corrected)) "corrected" else "estimate"]
}

# Two-sided intervals are labelled by the percentage points of their ends,
# as R labels them. Where Lambda lies on a boundary its interval (and psi's)
# is one-sided: the end on the boundary (0 or Inf) is the 0 % or 100 %
# point, the other the level's; the matrix then names those rows in its
# attribute "one_sided", and prints them beneath.
confint.allele_mle_fit <- function(object, parm, level = 0.95, ...) {
  level <- .check_level(level)
  if (level != object$level) {
    object <- .new_fit(object$counts, object$n, object$model, level)
  }
  .label_confint(object$table[, c("lower", "upper"), drop = FALSE], parm, object$status, level,
                 "lambda, psi and the alleles")
}

# The intervals `table` (lower and upper, a row per parameter) of a fit of
# status `status`, the rows `parm` (all when missing), labelled as above;
# `known` says which parameters there are, for the message.
.label_confint <- function(table, parm, status, level, known) {
  if (!missing(parm)) {
    found <- if (is.numeric(parm)) parm %in% seq_len(nrow(table)) else parm %in% rownames(table)
    if (!all(found)) {
      stop("'parm' ", paste(parm[!found], collapse = ", "), " is none of ", known,
           call. = FALSE)
    }
    table <- table[parm, , drop = FALSE]
  }
  percent <- function(p) {
    paste(format(100 * p, trim = TRUE, scientific = FALSE, digits = 3), "%")
  }
  colnames(table) <- percent(c((1 - level) / 2, 1 - (1 - level) / 2))
  one_sided <- status != "ok" & rownames(table) %in% c("lambda", "psi")
  if (!any(one_sided)) {
    return(table)
  }
  if (all(one_sided)) {
    # Lambda and psi lie on the same boundary: one label for both. An end on
    # the boundary is the 0 % or 100 % point; unidentifiable data bound
    # neither end.
    colnames(table) <- percent(switch(status, lambda_zero = c(0, level),
                                      lambda_infinite = c(1 - level, 1), c(0, 1)))
  }
  structure(table, one_sided = rownames(table)[one_sided], level = level,
            class = "allele_mle_confint")
}

print.allele_mle_confint <- function(x, ...) {
  print(unclass(x)[, , drop = FALSE], ...)
  rows <- attr(x, "one_sided")
  cat(sprintf("%s: one-sided %s %% interval%s, Lambda lying on a boundary\n",
              paste(rows, collapse = " and "), format(100 * attr(x, "level")),
              if (length(rows) > 1L) "s" else ""))
  invisible(x)
}

# The log-likelihood at the optimum (its supremum where Lambda is 0 or
# infinite), with 0 log 0 = 0. A complete sample's alleles are independent
# binomials, whose maximum has a closed form whatever the status.
logLik.allele_mle_fit <- function(object, ...) {
  z <- unname(object$counts)
  n <- object$n
  xlogx <- function(a, b) ifelse(a == 0, 0, a * log(a / b))
  value <- if (object$model == "complete" || object$status == "lambda_infinite") {
    # A partial sample whose Lambda is infinite: every host is infected,
    # and the alleles seen in fewer than N hosts are binomials too.
    sum(xlogx(z, n) + xlogx(n - z, n))
  } else if (object$status == "lambda_zero") {
    sum(xlogx(z, n))
  } else if (object$status == "unidentifiable") {
    0
  } else {
    theta <- object$table["lambda", "estimate"] * object$table[-(1:2), "estimate"]
    lambda <- sum(theta)
    sum(ifelse(z == 0, 0, z * log(-expm1(-theta)))) - sum((n - z) * theta) -
      n * log(-expm1(-lambda))
  }
  structure(value, df = length(z), nobs = n, class = "logLik")
}

nobs.allele_mle_fit <- function(object, ...) {
  object$n
}

as.data.frame.allele_mle_fit <- function(x, row.names = NULL, optional = FALSE, ...,
                                         population = "", marker = "",
                                         bias_corrected = FALSE) {
  k <- length(x$counts)
  out <- data.frame(population = rep(population, k + 2L), marker = rep(marker, k + 2L),
                    model = x$model, n = x$n, alleles = as.double(k),
                    parameter = c("lambda", "psi", rep("frequency", k)),
                    allele = c("", "", names(x$counts)),
                    estimate = unname(x$table[, "estimate"]),
                    lower = unname(x$table[, "lower"]), upper = unname(x$table[, "upper"]),
                    status = x$status, stringsAsFactors = FALSE, row.names = row.names)
  if (isTRUE(bias_corrected)) {
    out <- .with_corrected(out, unname(x$table[, "corrected"]))
  }
  .integer_columns(out, c("n", "alleles"))
}

# Several data sets, from fit_marker() given a list of counts: a named list
# of fits.

print.allele_mle_fits <- function(x, ...) .print_named(x, ...)

`[.allele_mle_fits` <- function(x, i) .subset_named(x, i)

# The rows of fit_counts(), one data set after another, each named in
# the population column (or the marker column) by its name in the list.
as.data.frame.allele_mle_fits <- function(x, row.names = NULL, optional = FALSE, ...,
                                          names_as = c("population", "marker"),
                                          bias_corrected = FALSE) {
  names_as <- match.arg(names_as)
  rows <- lapply(seq_along(x), function(i) {
    if (names_as == "population") {
      as.data.frame(x[[i]], population = names(x)[i], bias_corrected = bias_corrected)
    } else {
      as.data.frame(x[[i]], marker = names(x)[i], bias_corrected = bias_corrected)
    }
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}
