/*
 * Infers a channel's sampling frequency by turning the loaded record into a rule object chosen by
 * the record's type. Work that is the same for the whole file is done in the rule object's
 * constructor; what depends on the channel name is done in its fs_for, which walks from the
 * outermost scope inwards and lets a deeper parameter replace an outer one. Time stamps are
 * consulted only when no parameter gave a frequency. The MAT and HDF5 rules hold references into
 * the record and cache results by address, so the record must stay in place and unchanged while
 * they are used.
 */
#include "app/signal_io/fs_inference.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace kestrion {

using Travine::Hdf5Contents;
using Travine::MatFile;
using Travine::Value;
using Travine::ValueMap;

// Defined only here, so the header needs to know nothing of the per-format rules. The virtual
// destructor is needed because rules_ deletes the derived object through this base.
class ChannelFsInference::Rules {
 public:
  virtual ~Rules() = default;
  virtual std::optional<double> fs_for(const std::string& name) const = 0;
};

namespace {

// Results per object (a struct's fields, a group's attributes, a time-stamp dataset) for the
// lifetime of one inference; the records are not changed meanwhile, so addresses identify them.
class PerObject {
 public:
  // Stores absent results as well as found ones, so an object without a frequency is not searched
  // again for the next channel. The map is filled from const methods without a lock, so calls on
  // one inference must not overlap between threads.
  template <typename Compute>
  std::optional<double> get(const void* object, Compute&& compute) const {
    const auto it = results_.find(object);
    if (it != results_.end()) return it->second;
    const std::optional<double> result = compute();
    results_.emplace(object, result);
    return result;
  }

 private:
  mutable std::unordered_map<const void*, std::optional<double>> results_;
};

// Raw files, and tables whose result is the same for every channel.
class FileWideRules : public ChannelFsInference::Rules {
 public:
  explicit FileWideRules(std::optional<double> fs) : fs_(fs) {}
  std::optional<double> fs_for(const std::string&) const override { return fs_; }

 private:
  std::optional<double> fs_;
};

// CSV and Parquet: parameters among the columns (only a one-element column can hold one), then
// among the record's meta map, then the first time-stamp column.
template <typename Table>
std::optional<double> table_fs(const Table& table) {
  if (auto fs = _fs_from_mapping(table.variables)) return fs;
  if (auto fs = _fs_from_mapping(table.meta)) return fs;
  // Meta entries can supply parameters only; time stamps are looked for among the columns alone.
  return _fs_from_timestamp_mapping(table.variables);
}

class MatRules : public ChannelFsInference::Rules {
 public:
  // The full variable list is scanned only when the scalar parameters give nothing. The result is
  // where every channel's walk starts.
  explicit MatRules(const MatFile& file) : file_(file) {
    start_ = _fs_from_mapping(file.scalar_parameters());
    if (!start_) start_ = _fs_from_mapping(file.variables);
  }

  std::optional<double> fs_for(const std::string& name) const override {
    std::optional<double> fs = start_;
    // The scopes along the name's path, from the top level down; a piece that is not a struct
    // field ends the walk (a non-struct holds neither parameters nor time stamps).
    std::vector<const ValueMap*> scopes{&file_.variables};
    // For "a.b[2].x" the pieces are a, b and x. With 50 at the top level, 100 in struct a and 200
    // in struct b, fs goes 50, 100, 200; if b is not a struct, the walk stops there and 100
    // stands. The list starts with the top level, so back() is valid from the first turn.
    for (const auto& piece : _channel_name_parts(name)) {
      const Value* entry = scopes.back()->find(piece);
      if (entry == nullptr || !entry->is_map()) break;
      const ValueMap* scope = &entry->as_map();
      scopes.push_back(scope);
      if (const auto found = parameters_.get(scope, [&] { return _fs_from_mapping(*scope); })) {
        fs = found;
      }
    }
    if (fs) return fs;
    // Runs backwards so that the time stamps nearest the channel win; the top-level variables come
    // last.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      const ValueMap* scope = *it;
      if (const auto found =
              stamps_.get(scope, [&] { return _fs_from_timestamp_mapping(*scope); })) {
        return found;
      }
    }
    return std::nullopt;
  }

 private:
  const MatFile& file_;
  std::optional<double> start_;
  // Two caches, because the same scope address can have one result from its parameters and another
  // from its time stamps.
  PerObject parameters_;
  PerObject stamps_;
};

class Hdf5Rules : public ChannelFsInference::Rules {
 public:
  explicit Hdf5Rules(const Hdf5Contents& contents) : contents_(contents) {
    start_ = _fs_from_mapping(contents.quantities);
    // The file's own attributes may sit under either key. "/" is read second, so its frequency
    // replaces the one from "" when both have one.
    for (const char* root : {"", "/"}) {
      if (const ValueMap* attrs = contents.attributes.find(root)) {
        if (const auto found = _fs_from_mapping(*attrs)) start_ = found;
      }
    }
  }

  std::optional<double> fs_for(const std::string& name) const override {
    std::optional<double> fs = start_;
    std::string prefix;
    for (const auto& component : path_components(name)) {
      // For "/g/d/x" the second turn has the prefix "g/d" and tries "g/d", "/g/d" and the bare
      // "d". A later hit replaces an earlier one, so "d" beats "/g/d" within the turn, and the
      // turn for x beats both.
      prefix = prefix.empty() ? component : prefix + "/" + component;
      for (const std::string& key : {prefix, "/" + prefix, component}) {
        const ValueMap* attrs = contents_.attributes.find(key);
        if (attrs == nullptr) continue;
        if (const auto found = parameters_.get(attrs, [&] { return _fs_from_mapping(*attrs); })) {
          fs = found;
        }
      }
    }
    if (fs) return fs;
    // A dataset that is found but yields no frequency does not end the search; the file-wide one
    // below still runs.
    if (const Value* stamps = _hdf5_group_timestamp(contents_, name)) {
      if (const auto found =
              stamps_.get(stamps, [&] { return _fs_from_timestamp_array(*stamps); })) {
        return found;
      }
    }
    // This result does not depend on the channel, so it is stored under the address of the
    // contents object itself.
    return stamps_.get(&contents_,
                       [&] { return _fs_from_timestamp_mapping(contents_.quantities); });
  }

 private:
  static std::vector<std::string> path_components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
      // min turns "not found" into the path's length, so the last piece is still taken and start
      // then passes the end, which stops the loop. Leading, doubled and trailing slashes give no
      // component: "/g//x" becomes g, x.
      const auto slash = std::min(path.find('/', start), path.size());
      if (slash > start) out.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    return out;
  }

  const Hdf5Contents& contents_;
  std::optional<double> start_;
  PerObject parameters_;
  PerObject stamps_;
};

std::unique_ptr<ChannelFsInference::Rules> rules_for(const LoadedSignal& loaded) {
  return std::visit(
      [](const auto& record) -> std::unique_ptr<ChannelFsInference::Rules> {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, Travine::RawSignalFile>) {
          // The frequency passes the same test as a parameter found in a file, so zero, a negative
          // or a non-finite number becomes absent.
          return std::make_unique<FileWideRules>(_numeric_scalar(Value(record.fs)));
        } else if constexpr (std::is_same_v<Record, Travine::CsvDataFile> ||
                             std::is_same_v<Record, Travine::ParquetDataFile>) {
          return std::make_unique<FileWideRules>(table_fs(record));
        } else if constexpr (std::is_same_v<Record, MatFile>) {
          return std::make_unique<MatRules>(record);
        } else {
          // A record type added to the variant does not compile until it gets a branch here.
          static_assert(std::is_same_v<Record, Hdf5Contents>);
          return std::make_unique<Hdf5Rules>(record);
        }
      },
      loaded.data);
}

}  // namespace

ChannelFsInference::ChannelFsInference(const LoadedSignal& loaded) : rules_(rules_for(loaded)) {}
// Defaulted here and not in the header, because unique_ptr can delete Rules only where the type is
// complete.
ChannelFsInference::~ChannelFsInference() = default;

std::optional<double> ChannelFsInference::fs_for(const std::string& name) const {
  return rules_->fs_for(name);
}

std::optional<double> _fs_for_channel(const LoadedSignal& loaded, const std::string& name) {
  return ChannelFsInference(loaded).fs_for(name);
}

std::optional<double> _fs_from_mat(const MatFile& file, const std::string& name) {
  return MatRules(file).fs_for(name);
}

std::optional<double> _fs_from_hdf5(const Hdf5Contents& contents, const std::string& name) {
  return Hdf5Rules(contents).fs_for(name);
}

const Value* _hdf5_group_timestamp(const Hdf5Contents& contents, const std::string& name) {
  const auto slash = name.rfind('/');
  // "g/sub/x" has the parent "g/sub". Both "x" and "/x" have an empty one, so only top-level keys
  // are tried for them.
  const std::string parent = slash == std::string::npos ? "" : name.substr(0, slash);
  // Keys in the order _TIMESTAMP_KEYS lists them; the first dataset found is the one taken.
  for (const std::string_view key : _TIMESTAMP_KEYS) {
    if (!parent.empty()) {
      const std::string beside = parent + "/" + std::string(key);
      if (const Value* v = contents.quantities.find(beside)) return v;
      if (const Value* v = contents.quantities.find("/" + beside)) return v;
    }
    // Tried within the same turn as the parent's dataset, so a top-level "timestamp" is taken
    // before a "timestamps" beside the channel.
    if (const Value* v = contents.quantities.find(key)) return v;
  }
  return nullptr;
}

std::vector<std::string> _channel_name_parts(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto dot = std::min(name.find('.', start), name.size());
    std::string piece = name.substr(start, dot - start);
    // Cut before the empty test, so a piece that is only an index, such as "[0]", disappears as
    // well.
    if (const auto bracket = piece.find('['); bracket != std::string::npos) piece.erase(bracket);
    if (!piece.empty()) parts.push_back(std::move(piece));
    start = dot + 1;
  }
  return parts;
}

}  // namespace kestrion
