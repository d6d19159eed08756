// Escapes shared by the writer and the error report.
#pragma once

#include "tabular.h"

namespace allele_mle::sheets {

using tabular::backslash_escape;

}  // namespace allele_mle::sheets
