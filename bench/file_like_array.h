#pragma once
// Samples of a benchmark in storage of the kind a file read allocates (huge pages from 2 MiB on,
// as raw files are read) rather than in a vector's pages: the columns of a long window lie far
// apart, and what a page-table miss costs there is the application's cost.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/storage.h"

template <typename T>
Travine::Array as_read(const std::vector<T>& values, Travine::Shape shape) {
  const std::size_t bytes = values.size() * sizeof(T);
  const std::shared_ptr<Travine::Storage> storage = Travine::Storage::allocate(bytes);
  std::memcpy(storage->mutable_data(), values.data(), bytes);
  std::vector<std::int64_t> strides(shape.size(), 1);
  for (std::size_t i = shape.size(); i-- > 1;) strides[i - 1] = strides[i] * shape[i];
  return Travine::Array(Travine::dtype_v<T>, std::move(shape), std::move(strides), 0, storage);
}
