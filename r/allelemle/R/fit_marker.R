# One marker's fit: the object of class allele_mle_fit and its methods.

# The exported entry for one marker; man/fit_marker.Rd documents it.
fit_marker <- function(counts, n, model = c("partial", "complete"), level = 0.95) {
  model <- match.arg(model)
  level <- .check_level(level)
  if (!is.numeric(counts)) {
    stop("'counts' must be a numeric vector of counts", call. = FALSE)
  }
  bad <- which(is.na(counts) | !.is_whole(counts) | counts < 0)
  if (length(bad) > 0L) {
    stop("'counts' must be whole numbers from 0 to n; count ", bad[1L], " is ",
         format(counts[bad[1L]]), call. = FALSE)
  }
  if (!.is_scalar_number(n) || !.is_whole(n) || n < 1 || n > .max_hosts) {
    stop("'n' must be one whole number from 1 to 2^53", call. = FALSE)
  }
  above <- which(counts > n)
  if (length(above) > 0L) {
    stop("count ", above[1L], " is ", format(counts[above[1L]]), ", above n = ", format(n),
         call. = FALSE)
  }
  if (model == "partial" && sum(counts) < n) {
    stop("the counts add up to ", format(sum(counts)), ", less than N = ", format(n),
         ": every infected host carries at least one allele", call. = FALSE)
  }
  alleles <- names(counts)
  if (is.null(alleles)) {
    alleles <- as.character(seq_along(counts))
  }
  alleles[is.na(alleles)] <- ""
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

confint.allele_mle_fit <- function(object, parm, level = 0.95, ...) {
  level <- .check_level(level)
  if (level != object$level) {
    object <- .new_fit(object$counts, object$n, object$model, level)
  }
  table <- object$table[, c("lower", "upper"), drop = FALSE]
  if (!missing(parm)) {
    known <- if (is.numeric(parm)) parm %in% seq_len(nrow(table)) else parm %in% rownames(table)
    if (!all(known)) {
      stop("'parm' ", paste(parm[!known], collapse = ", "),
           " is none of lambda, psi and the alleles", call. = FALSE)
    }
    table <- table[parm, , drop = FALSE]
  }
  ends <- c((1 - level) / 2, 1 - (1 - level) / 2)
  colnames(table) <- paste(format(100 * ends, trim = TRUE, scientific = FALSE, digits = 3), "%")
  table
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
  out
}
