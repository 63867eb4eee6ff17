#include "travine/hdf5/h5_fd_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#if H5_VERSION_GE(1, 13, 2)
#include <H5FDdevelop.h>
#endif

#include "travine/core/errors.h"

namespace Travine::h5 {

namespace {

// What the file access properties carry to `open`; HDF5 copies it byte for byte.
struct DriverInfo {
  int fd;
  DescriptorFailure* failure;
};

// What HDF5 writes after the system refused a write, kept in memory by page: HDF5 goes on reading
// back what it wrote and finishes its work, and the writer then reports the refusal. HDF5's own
// paths for a failed write are little trodden (a failed write inside an object copy crashes the
// library), so they are kept for the case where even memory runs out.
struct HeldPages {
  static constexpr std::size_t PAGE = 4096;
  // At most this many bytes are held; writes beyond fail as HDF5 sees fit.
  static constexpr std::size_t LIMIT = std::size_t{256} << 20;
  std::map<haddr_t, std::vector<unsigned char>> pages;  // by page index
};

// HDF5's view (`pub`, filled in by HDF5 after `open`) followed by our state. Plain members only,
// so that `pub` stays at the start.
struct DescriptorFile {
  H5FD_t pub;
  int fd = -1;
  haddr_t eoa = 0;
  haddr_t eof = 0;
  dev_t device = 0;
  ino_t inode = 0;
  DescriptorFailure* failure = nullptr;
  HeldPages* held = nullptr;  // set at the first refused write
};

DescriptorFile* self(H5FD_t* file) { return reinterpret_cast<DescriptorFile*>(file); }
const DescriptorFile* self(const H5FD_t* file) {
  return reinterpret_cast<const DescriptorFile*>(file);
}

// Keeps the first refusal.
void note(DescriptorFile* file, int error_number) {
  if (file->failure != nullptr && file->failure->error_number == 0)
    file->failure->error_number = error_number;
}

// Keeps the first refusal and puts the system's reason on HDF5's error stack, under the calls
// HDF5 pushes above it.
herr_t refuse(DescriptorFile* file, int error_number, const char* func, hid_t minor) {
  note(file, error_number);
  H5Epush2(H5E_DEFAULT, __FILE__, func, __LINE__, H5E_ERR_CLS, H5E_IO, minor, "%s",
           std::strerror(error_number));
  return -1;
}

// Largest offset a signed 64-bit off_t reaches.
constexpr haddr_t MAX_ADDRESS = (haddr_t{1} << 63) - 1;

bool out_of_range(haddr_t addr, std::size_t size) {
  return addr == HADDR_UNDEF || addr > MAX_ADDRESS || size > MAX_ADDRESS - addr;
}

H5FD_t* open_file(const char* /*name*/, unsigned flags, hid_t fapl, haddr_t /*maxaddr*/) {
  const auto* info = static_cast<const DriverInfo*>(H5Pget_driver_info(fapl));
  if (info == nullptr) return nullptr;
  auto* file = new (std::nothrow) DescriptorFile();
  if (file == nullptr) return nullptr;
  file->failure = info->failure;
  file->fd = ::fcntl(info->fd, F_DUPFD_CLOEXEC, 0);
  struct stat st {};
  if (file->fd < 0 || ((flags & H5F_ACC_TRUNC) != 0 && ::ftruncate(file->fd, 0) != 0) ||
      ::fstat(file->fd, &st) != 0) {
    refuse(file, errno, "open_file", H5E_CANTOPENFILE);
    if (file->fd >= 0) ::close(file->fd);
    delete file;
    return nullptr;
  }
  file->eof = static_cast<haddr_t>(st.st_size);
  file->device = st.st_dev;
  file->inode = st.st_ino;
  return &file->pub;
}

herr_t close_file(H5FD_t* h5) {
  DescriptorFile* file = self(h5);
  const int status = ::close(file->fd);
  const int error_number = errno;
  herr_t result = 0;
  if (status != 0 && error_number != EINTR)
    result = refuse(file, error_number, "close_file", H5E_CLOSEERROR);
  delete file->held;
  delete file;
  return result;
}

int compare_files(const H5FD_t* a, const H5FD_t* b) {
  const DescriptorFile* x = self(a);
  const DescriptorFile* y = self(b);
  if (x->device != y->device) return x->device < y->device ? -1 : 1;
  if (x->inode != y->inode) return x->inode < y->inode ? -1 : 1;
  return 0;
}

// The features of HDF5's own POSIX driver, less the handle HDF5 would open by name again.
herr_t query_features(const H5FD_t*, unsigned long* flags) {
  if (flags != nullptr) {
    *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
             H5FD_FEAT_AGGREGATE_SMALLDATA;
#ifdef H5FD_FEAT_DEFAULT_VFD_COMPATIBLE
    *flags |= H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;
#endif
  }
  return 0;
}

haddr_t get_eoa(const H5FD_t* file, H5FD_mem_t) { return self(file)->eoa; }

herr_t set_eoa(H5FD_t* file, H5FD_mem_t, haddr_t addr) {
  self(file)->eoa = addr;
  return 0;
}

haddr_t get_eof(const H5FD_t* file, H5FD_mem_t) { return self(file)->eof; }

herr_t get_handle(H5FD_t* file, hid_t, void** handle) {
  if (handle == nullptr) return -1;
  *handle = &self(file)->fd;
  return 0;
}

// Reads from the file itself; what lies past its end reads as zeros.
int read_from_disk(int fd, haddr_t addr, std::size_t size, unsigned char* out) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(addr));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) {
      std::memset(out, 0, size);
      break;
    }
    out += n;
    addr += static_cast<haddr_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

herr_t read_bytes(H5FD_t* h5, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buffer) {
  DescriptorFile* file = self(h5);
  if (out_of_range(addr, size)) return refuse(file, EINVAL, "read_bytes", H5E_OVERFLOW);
  auto* out = static_cast<unsigned char*>(buffer);
  if (const int error_number = read_from_disk(file->fd, addr, size, out))
    return refuse(file, error_number, "read_bytes", H5E_READERROR);
  if (file->held == nullptr || size == 0) return 0;
  // The held pages over the range take the place of what the disk has.
  constexpr std::size_t PAGE = HeldPages::PAGE;
  const haddr_t end = addr + size;
  for (auto it = file->held->pages.lower_bound(addr / PAGE);
       it != file->held->pages.end() && it->first * PAGE < end; ++it) {
    const haddr_t from = std::max<haddr_t>(addr, it->first * PAGE);
    const haddr_t to = std::min<haddr_t>(end, (it->first + 1) * PAGE);
    std::memcpy(out + (from - addr), it->second.data() + (from - it->first * PAGE), to - from);
  }
  return 0;
}

// Keeps bytes HDF5 wrote after a refusal in the held pages.
herr_t hold(DescriptorFile* file, haddr_t addr, std::size_t size, const unsigned char* in) {
  constexpr std::size_t PAGE = HeldPages::PAGE;
  HeldPages& held = *file->held;
  while (size > 0) {
    const haddr_t index = addr / PAGE;
    auto it = held.pages.find(index);
    if (it == held.pages.end()) {
      if ((held.pages.size() + 1) * PAGE > HeldPages::LIMIT)
        return refuse(file, ENOMEM, "write_bytes", H5E_WRITEERROR);
      std::vector<unsigned char> page(PAGE);
      read_from_disk(file->fd, index * PAGE, PAGE, page.data());
      it = held.pages.emplace(index, std::move(page)).first;
    }
    const std::size_t offset = static_cast<std::size_t>(addr - index * PAGE);
    const std::size_t n = std::min(size, PAGE - offset);
    std::memcpy(it->second.data() + offset, in, n);
    in += n;
    addr += n;
    size -= n;
  }
  return 0;
}

herr_t write_bytes(H5FD_t* h5, H5FD_mem_t, hid_t, haddr_t addr, size_t size, const void* buffer) {
  DescriptorFile* file = self(h5);
  if (out_of_range(addr, size)) return refuse(file, EFBIG, "write_bytes", H5E_OVERFLOW);
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (addr + size > file->eof) file->eof = addr + size;
  while (size > 0 && file->held == nullptr) {
    const ssize_t n = ::pwrite(file->fd, in, size, static_cast<off_t>(addr));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      note(file, n < 0 ? errno : EIO);
      file->held = new (std::nothrow) HeldPages();
      if (file->held == nullptr) return refuse(file, ENOMEM, "write_bytes", H5E_WRITEERROR);
      break;
    }
    in += n;
    addr += static_cast<haddr_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return size == 0 ? 0 : hold(file, addr, size, in);
}

herr_t truncate_file(H5FD_t* h5, hid_t, hbool_t) {
  DescriptorFile* file = self(h5);
  if (file->eoa == file->eof) return 0;
  // After a refusal the file is not finished on disk; only its size in HDF5's eyes matters.
  if (file->held == nullptr && ::ftruncate(file->fd, static_cast<off_t>(file->eoa)) != 0)
    return refuse(file, errno, "truncate_file", H5E_SEEKERROR);
  file->eof = file->eoa;
  return 0;
}

// The driver's class: the callbacks above, everything else HDF5's defaults.
H5FD_class_t driver_class() {
  H5FD_class_t c{};
#if H5_VERSION_GE(1, 13, 2)
  c.version = H5FD_CLASS_VERSION;
  c.value = static_cast<H5FD_class_value_t>(600);
#endif
  c.name = "travine_descriptor";
  c.maxaddr = MAX_ADDRESS;
  c.fc_degree = H5F_CLOSE_WEAK;
  c.fapl_size = sizeof(DriverInfo);
  c.open = open_file;
  c.close = close_file;
  c.cmp = compare_files;
  c.query = query_features;
  c.get_eoa = get_eoa;
  c.set_eoa = set_eoa;
  c.get_eof = get_eof;
  c.get_handle = get_handle;
  c.read = read_bytes;
  c.write = write_bytes;
  c.truncate = truncate_file;
  const H5FD_mem_t map[H5FD_MEM_NTYPES] = H5FD_FLMAP_DICHOTOMY;
  std::copy(std::begin(map), std::end(map), std::begin(c.fl_map));
  return c;
}

// The driver's identifier, registered on first use (and again should HDF5 have been shut down and
// restarted in between).
hid_t driver_id() {
  static std::mutex guard;
  static const H5FD_class_t driver = driver_class();
  static hid_t id = H5I_INVALID_HID;
  const std::lock_guard lock(guard);
  if (id < 0 || H5Iis_valid(id) <= 0)
    id = check_id(H5FDregister(&driver), "unable to register the descriptor file driver");
  return id;
}

}  // namespace

File create_file_on_descriptor(int fd, const std::string& name, DescriptorFailure& failure) {
  const PropList access(
      check_id(H5Pcreate(H5P_FILE_ACCESS), "unable to create file access properties"));
  const DriverInfo info{fd, &failure};
  check(H5Pset_driver(access.get(), driver_id(), &info), "unable to set the file driver");
  check(H5Pset_fclose_degree(access.get(), H5F_CLOSE_SEMI), "unable to set file close degree");
  // The root group records no times, as no object we write does: the same contents give the same
  // bytes whenever and wherever they are written.
  const PropList creation(
      check_id(H5Pcreate(H5P_FILE_CREATE), "unable to create file creation properties"));
  check(H5Pset_obj_track_times(creation.get(), false), "unable to turn off time tracking");
  return File(check_id(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, creation.get(), access.get()),
                       "unable to create file"));
}

}  // namespace Travine::h5
