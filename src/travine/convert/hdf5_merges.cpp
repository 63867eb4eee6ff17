/*
 * Writes several MAT records or HDF5 files into one HDF5 file, either as one stacked table of all
 * rows or nested, with one subgroup per source under "files". The two list writers at the end
 * check the layout, the list and an existing output, then pick the function for the layout. Each
 * such function fills the file inside the callback of `_write_hdf5_output` and adds the same root
 * attributes and a "file_names" list. Reading one source table and trying one nested copy are
 * separate functions, so that they can run in worker processes ahead of the write.
 */
#include "travine/convert/hdf5_merges.h"

#include <unistd.h>

#include <functional>
#include <system_error>

#include "travine/convert/source_errors.h"
#include "travine/convert/stacked_table.h"
#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/distinct_names.h"
#include "travine/files/paths.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/h5_safe_name.h"
#include "travine/hdf5/h5_write.h"
#include "travine/hdf5/hdf5_output.h"
#include "travine/hdf5/hdf5_output_internal.h"
#include "travine/hdf5/hdf5_paths.h"
#include "travine/hdf5/hdf5_paths_internal.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/hdf5/hdf5_writers_internal.h"
#include "travine/parquet/mat_table.h"
#include "travine/parquet/parquet_record_writers.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

// These texts are stored as the root attribute "description", one for each pair of source format
// and layout, so rewording one changes the files written from then on.
constexpr const char* MAT_TABLE_DESCRIPTION =
    "Multiple MATLAB .mat files combined into one HDF5 table";
constexpr const char* HDF5_TABLE_DESCRIPTION =
    "Multiple HDF5 (.h5) tables combined into one HDF5 file";
constexpr const char* MAT_NESTED_DESCRIPTION =
    "Multiple MATLAB .mat files nested into one HDF5 file";
constexpr const char* HDF5_NESTED_DESCRIPTION =
    "Multiple HDF5 (.h5) files nested into one HDF5 file";

// `exists` follows links and is false for a link whose target is gone, so the link itself is
// tested too. With the error code given, a path that cannot be examined counts as absent here
// instead of raising a filesystem error.
void refuse_existing(const fs::path& output, bool overwrite) {
  std::error_code ec;
  if (!overwrite && (fs::exists(output, ec) || fs::is_symlink(output, ec))) {
    throw FileExistsError("Output already exists: " + path_form(output));
  }
}

// The check for an existing output and the writers both use the name returned here, so they speak
// of the same file.
fs::path hdf5_output_name(const fs::path& output) { return _hdf5_output_file(output, output); }

// The root attributes every merge sets; "layout" only for the nested layout.
void write_merge_attributes(hid_t root, const char* description, const char* format,
                            std::size_t n_files, const std::optional<fs::path>& source_directory,
                            bool nested) {
  const std::pair<const char*, Value> attrs[] = {
      {"description", Value(description)},
      {"source_format", Value(format)},
  };
  // HDF5 refuses to create an attribute whose name is taken, and for a stacked table the record
  // writer has already worked on this root. Deleting first lets the merge's values win.
  for (const auto& [name, value] : attrs) {
    h5::delete_attribute_if_present(root, name);
    h5::write_attribute(root, name, value);
  }
  // Written without a delete: the nested writers call this as their first step, before they put
  // anything else into the file.
  if (nested) h5::write_attribute(root, "layout", Value("nested"));
  h5::delete_attribute_if_present(root, "n_files");
  h5::write_attribute(root, "n_files", Value(static_cast<std::int64_t>(n_files)));
  // Left out when the caller gave no folder, so a reader cannot count on this attribute.
  if (source_directory) {
    h5::delete_attribute_if_present(root, "source_directory");
    h5::write_attribute(root, "source_directory", Value(path_form(*source_directory)));
  }
}

// The stacked layout stores file names with their extension, the nested one the names of its
// subgroups. A link of that name already at the root is removed first, as HDF5 does not allow two
// links with one name in a group.
void write_file_names(hid_t root, const std::vector<std::string>& names) {
  h5::delete_link_if_present(root, "file_names");
  h5::write_text_list(root, "file_names", names);
}

// The stacked table in the variables layout under the output's own name, with the merge's root
// attributes and file list, all written before the file is put into place.
fs::path write_stacked_table(const OrderedMap<Array>& table, const fs::path& output, bool overwrite,
                             const std::optional<std::string>& compression,
                             std::optional<int> compression_opts, const char* description,
                             const char* format, const std::vector<std::string>& file_names,
                             const std::optional<fs::path>& source_directory,
                             std::ostream* report) {
  // The stacked table is presented as a Parquet record so that the existing record writer can
  // store it; `path` is the output because the data stands under that file's own name.
  ParquetDataFile record;
  record.path = output;
  record.variable_names = table.keys();
  record.variables = table;
  _write_hdf5_output(output, overwrite, [&](hid_t file) {
    _write_parquet_record_into(file, record, compression, compression_opts, report);
    // Has to follow the record writer, so that the merge's description and format replace whatever
    // that step set under the same names.
    write_merge_attributes(file, description, format, file_names.size(), source_directory, false);
    write_file_names(file, file_names);
  });
  return output;
}

// The "files" group with one subgroup per source, named after the source's stem (repeats get
// "_2", "_3", ...); `fill` writes each subgroup. Returns the subgroup names.
std::vector<std::string> write_file_groups(hid_t root, const std::vector<fs::path>& sources,
                                           const std::function<void(std::size_t, hid_t)>& fill) {
  h5::Group files = h5::create_group(root, "files");
  // One set of names for the whole output, so a repeat is noticed however far apart the two
  // sources are.
  DistinctNames taken;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // The stem is cleaned before it is made distinct: the other way round, cleaning could make two
    // different names equal again. "a/run.h5" and "b/run.h5" become "run" and "run_2".
    names.push_back(taken.take(_safe_h5_name(sources[i].stem().string())));
    h5::Group group = h5::create_group(files.get(), names.back());
    // The index is that of the source, so `fill` can look up its own data and `names[i]` belongs
    // to `sources[i]`.
    fill(i, group.get());
  }
  return names;
}

// For objects that may already carry the attribute, such as a group that has just received a copy
// of a source's attributes.
void set_attribute(hid_t object, const std::string& name, const Value& value) {
  h5::delete_attribute_if_present(object, name);
  h5::write_attribute(object, name, value);
}

// Keeps order and duplicates, and does not look at the disk; whether each file exists is checked
// later by `require_regular_file`.
std::vector<fs::path> checked_hdf5_sources(const std::vector<fs::path>& paths) {
  std::vector<fs::path> sources;
  for (const fs::path& path : paths) sources.push_back(_as_path(path));
  return sources;
}

// A folder is refused with the same message as a missing file; a link to a regular file passes.
void require_regular_file(const fs::path& path) {
  if (!fs::is_regular_file(path))
    throw FileNotFoundError("HDF5 file not found: " + path_form(path));
}

}  // namespace

// Used by the writer and by the workers alike, so a table is the same whichever process read it.
// The file check stays outside `_naming_source`, as its message already has the path.
OrderedMap<Array> _hdf5_merge_source_table(const fs::path& path,
                                           const std::optional<std::vector<std::string>>& columns) {
  require_regular_file(path);
  return _naming_source(path, [&] {
    return _datafile_to_dataframe(read_hdf5_file(path, columns, std::nullopt, false));
  });
}

// Goes through the same steps as the copy in `_write_hdf5_files_nested`, but into a scratch file
// in memory. Nothing is returned: the caller learns only whether the copy ends, raises an error or
// takes the process down.
void _try_nested_copy(const fs::path& path) {
  require_regular_file(path);
  _naming_source(path, [&] {
    h5::ErrorSilencer quiet;
    h5::PropList access(h5::check_id(H5Pcreate(H5P_FILE_ACCESS), "Cannot make a file access list"));
    // The core driver keeps the file in memory and lets it grow in steps of 1 MiB (1 << 20 bytes);
    // the final 0 turns off the backing store, so closing it writes nothing to disk.
    h5::check(H5Pset_fapl_core(access.get(), 1 << 20, 0), "Cannot use the in-memory file driver");
    // The process id and this count make the name differ between processes and between calls: the
    // second call in process 4711 uses "nested-copy-trial-4711-2.h5".
    static int made = 0;
    const std::string name =
        "nested-copy-trial-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".h5";
    h5::File scratch(h5::check_id(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()),
                                  "Cannot make a file in memory"));
    h5::File source = _open_hdf5_path(path);
    // The source's root attributes go to the scratch root, where the real merge puts them on the
    // source's subgroup.
    h5::copy_attributes(source.get(), scratch.get());
    for (const std::string& name_in_source : h5::link_names(source.get()))
      h5::copy_object(source.get(), name_in_source, scratch.get(), name_in_source);
  });
}

// " Nested " gives "nested". An empty or unknown layout is refused, and the message quotes the
// text as the caller wrote it, before trimming.
std::string _normalize_merge_layout(const std::string& layout) {
  const std::string normal = ascii_lower(ascii_trim(layout));
  if (normal != "table" && normal != "nested") {
    throw InvalidValueError("layout must be 'table' or 'nested', got " + quoted_form(layout));
  }
  return normal;
}

// Lists the columns that arrays of the file turn into, leaving out maps and scalars. One array can
// give several columns, so the list may be longer than the number of arrays.
std::vector<std::string> _mat_array_column_names(const MatFile& file) {
  std::vector<std::string> names;
  for (const auto& [name, value] : file.variables) {
    if (value.is_map() || _mat_value_is_scalar(value)) continue;
    // An array that cannot be converted is passed over and the remaining variables are still
    // looked at.
    try {
      for (const std::string& column : _mat_array_to_columns(name, value).keys())
        names.push_back(column);
    } catch (const TravineError&) {
      // Not a numeric array: it has no column.
    }
  }
  return names;
}

// Brings files whose single array has a different name in each onto one common column. A table
// with "ch1" and "fs", of which only "ch1" comes from an array, becomes "signal_variable" (filled
// with "ch1"), "signal" and "fs". Another file with "ch2" then stacks into the same "signal"
// column.
OrderedMap<Array> _prepare_mat_frame_for_merge(const OrderedMap<Array>& table,
                                               const MatFile& file) {
  std::optional<std::string> signal;
  int found = 0;
  for (const std::string& name : _mat_array_column_names(file)) {
    if (table.contains(name)) {
      ++found;
      signal = name;
    }
  }
  // With no array column there is nothing to rename, and with two or more there is no single
  // signal, so the table stays as it is.
  if (found != 1) return table;
  const std::int64_t rows = table.empty() ? 0 : table.front().second.size();
  OrderedMap<Array> out;
  // A column of this name that the table already has is kept, with its values, instead of being
  // replaced by the array's name.
  if (!table.contains("signal_variable")) {
    out.insert_or_assign("signal_variable", Array::from_values(std::vector<Value>(
                                                static_cast<std::size_t>(rows), Value(*signal))));
  }
  // Walks the table in its own order, so apart from the new first column the positions do not
  // change.
  for (const auto& [name, column] : table)
    out.insert_or_assign(name == *signal ? "signal" : name, column);
  return out;
}

fs::path _write_mat_files_table_combined(const std::vector<MatFile>& files, const fs::path& output,
                                         const std::optional<fs::path>& source_directory,
                                         bool add_source_columns,
                                         const std::optional<std::string>& compression,
                                         std::optional<int> compression_opts, bool overwrite,
                                         std::ostream* report) {
  std::vector<OrderedMap<Array>> tables;
  std::vector<std::string> names;
  for (const MatFile& file : files) {
    // The conversion and the renaming run together under the file's name, so an error in either
    // points to its source.
    OrderedMap<Array> table = _naming_source(file.path, [&] {
      return _prepare_mat_frame_for_merge(_mat_to_dataframe(file, report), file);
    });
    // Source columns are added table by table, because once the rows are stacked nothing else
    // tells which file a row came from.
    tables.push_back(add_source_columns ? _with_source_columns(table, file.path)
                                        : std::move(table));
    names.push_back(file.path.filename().string());
  }
  // The output is opened only after all tables are converted and stacked, so a bad source fails
  // before any writing starts.
  return write_stacked_table(_stack_tables(tables), output, overwrite, compression,
                             compression_opts, MAT_TABLE_DESCRIPTION, "mat", names,
                             source_directory, report);
}

fs::path _write_mat_files_nested(const std::vector<MatFile>& files, const fs::path& output,
                                 const std::optional<fs::path>& source_directory,
                                 const std::optional<std::string>& compression,
                                 std::optional<int> compression_opts, bool overwrite) {
  // Stays empty when the compression is absent or an empty string, and the values are then written
  // without compression settings; `compression_opts` has no effect in that case.
  std::optional<H5Compression> settings;
  if (compression && !compression->empty())
    settings = H5Compression{*compression, compression_opts};
  std::vector<fs::path> sources;
  for (const MatFile& file : files) sources.push_back(file.path);
  _write_hdf5_output(output, overwrite, [&](hid_t root) {
    // Comes first because it writes "layout" without deleting an earlier one.
    write_merge_attributes(root, MAT_NESTED_DESCRIPTION, "mat", files.size(), source_directory,
                           true);
    const auto names = write_file_groups(root, sources, [&](std::size_t i, hid_t group) {
      const MatFile& file = files[i];
      // The subgroup was created just before this call and holds no attributes yet, so these can
      // be written without a delete.
      h5::write_attribute(group, "source_path", Value(path_form(file.path)));
      h5::write_attribute(group, "source_name", Value(file.path.filename().string()));
      h5::write_attribute(group, "mat_format", Value(file.format));
      h5::write_attribute(group, "n_variables",
                          Value(static_cast<std::int64_t>(file.n_variables())));
      _naming_source(file.path, [&] {
        for (const auto& [name, value] : file.variables)
          _write_mat_value_to_h5(group, name, value, settings);
      });
    });
    // These are the distinct subgroup names, not the original file names: each entry leads to
    // "files/<entry>", and the file's own name is in that group's "source_name".
    write_file_names(root, names);
  });
  return output;
}

fs::path _write_hdf5_tables_combined(const std::vector<fs::path>& paths, const fs::path& output,
                                     const std::optional<fs::path>& source_directory,
                                     const std::optional<std::vector<std::string>>& columns,
                                     bool add_source_columns,
                                     const std::optional<std::string>& compression,
                                     std::optional<int> compression_opts, bool overwrite,
                                     std::ostream* report, const SourceTables& read) {
  std::vector<OrderedMap<Array>> tables;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const fs::path& path = paths[i];
    // A given `read` supplies the tables the workers have fetched. It is asked exactly once per
    // source and in list order, which `tables_of` relies on; it also raises a stored error at this
    // point, so the first failing source in the list decides the error.
    OrderedMap<Array> table = read ? read(i, path) : _hdf5_merge_source_table(path, columns);
    tables.push_back(add_source_columns ? _with_source_columns(table, path) : std::move(table));
    names.push_back(path.filename().string());
  }
  return write_stacked_table(_stack_tables(tables), output, overwrite, compression,
                             compression_opts, HDF5_TABLE_DESCRIPTION, "hdf5", names,
                             source_directory, report);
}

fs::path _write_hdf5_files_nested(const std::vector<fs::path>& paths, const fs::path& output,
                                  const std::optional<fs::path>& source_directory, bool overwrite) {
  // All sources are checked before the output is begun, so one missing file at the end of the list
  // does not cost the copying of those before it.
  for (const fs::path& path : paths) require_regular_file(path);
  _write_hdf5_output(output, overwrite, [&](hid_t root) {
    write_merge_attributes(root, HDF5_NESTED_DESCRIPTION, "hdf5", paths.size(), source_directory,
                           true);
    const auto names = write_file_groups(root, paths, [&](std::size_t i, hid_t group) {
      _naming_source(paths[i], [&] {
        h5::File source = _open_hdf5_path(paths[i]);
        // The source's root attributes land on its subgroup, since the root of the output
        // describes the merge as a whole.
        h5::copy_attributes(source.get(), group);
        for (const std::string& name : h5::link_names(source.get()))
          h5::copy_object(source.get(), name, group, name);
      });
      // Set after the copy and with a delete, so that a source which already has an attribute
      // called "source_path" ends up with the values of this merge.
      set_attribute(group, "source_path", Value(path_form(paths[i])));
      set_attribute(group, "source_name", Value(paths[i].filename().string()));
      // Counted in the finished group, so it gives the top-level links that were copied, not the
      // datasets further down.
      set_attribute(group, "n_top_items",
                    Value(static_cast<std::int64_t>(h5::link_names(group).size())));
    });
    write_file_names(root, names);
  });
  return output;
}

// The checks run from the arguments to the disk: layout, then an empty list, then an existing
// output. `add_source_columns` and `report` matter only for the table layout.
fs::path write_mat_files_to_hdf5(const std::vector<MatFile>& files, const fs::path& output,
                                 const std::optional<fs::path>& source_directory,
                                 bool add_source_columns,
                                 const std::optional<std::string>& compression,
                                 std::optional<int> compression_opts, bool overwrite,
                                 const std::string& layout, std::ostream* report) {
  const std::string mode = _normalize_merge_layout(layout);
  if (files.empty()) throw InvalidValueError("No .mat files to write (empty list).");
  const fs::path out = hdf5_output_name(output);
  refuse_existing(out, overwrite);
  if (mode == "nested")
    return _write_mat_files_nested(files, out, source_directory, compression, compression_opts,
                                   overwrite);
  return _write_mat_files_table_combined(files, out, source_directory, add_source_columns,
                                         compression, compression_opts, overwrite, report);
}

// The nested layout copies whole objects, so `columns`, `add_source_columns`, the compression
// settings, `report` and `tables` are not used by it. With an empty `tables`, the table layout
// reads each source itself.
fs::path write_hdf5_files_to_hdf5(const std::vector<fs::path>& paths, const fs::path& output,
                                  const std::optional<fs::path>& source_directory,
                                  const std::optional<std::vector<std::string>>& columns,
                                  bool add_source_columns, bool overwrite,
                                  const std::optional<std::string>& compression,
                                  std::optional<int> compression_opts, const std::string& layout,
                                  std::ostream* report, const SourceTables& tables) {
  const std::string mode = _normalize_merge_layout(layout);
  const std::vector<fs::path> sources = checked_hdf5_sources(paths);
  if (sources.empty()) throw InvalidValueError("No HDF5 files to write (empty list).");
  const fs::path out = hdf5_output_name(output);
  // Tested before any source is opened here, so a refused overwrite costs no reading in this
  // function.
  refuse_existing(out, overwrite);
  if (mode == "nested") return _write_hdf5_files_nested(sources, out, source_directory, overwrite);
  return _write_hdf5_tables_combined(sources, out, source_directory, columns, add_source_columns,
                                     compression, compression_opts, overwrite, report, tables);
}

}  // namespace Travine
