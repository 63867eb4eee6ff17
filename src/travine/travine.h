#pragma once
// Travine, the data I/O library: arrays and values, the registry, the records its readers return
// and their printed summaries.

#include "travine/core/array.h"
#include "travine/core/array_stats.h"
#include "travine/core/dtype.h"
#include "travine/core/errors.h"
#include "travine/core/ordered_map.h"
#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/files/console.h"
#include "travine/files/paths.h"
#include "travine/mat/mat_file.h"
#include "travine/raw/raw_signal_file.h"
#include "travine/registry/data_vectors.h"
#include "travine/table/parquet_data_file.h"
#include "travine/table/series_to_vector.h"
