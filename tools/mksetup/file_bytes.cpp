/*
 * Gives FileBytes its two sources: a vector moved into shared ownership, or a read-only private
 * mapping of a regular file. In both cases data_ and size_ point into what holder_ keeps alive, so
 * copies share one buffer, which is freed with the last copy. An empty file maps nothing and
 * leaves data_ null.
 */
#include "mksetup/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kw::pack {

namespace {

// Unmaps in its destructor, so the mapping lasts as long as the last holder_ sharing it.
struct Mapping {
  void* address = nullptr;
  size_t size = 0;
  ~Mapping() {
    if (address) ::munmap(address, size);
  }
};

}  // namespace

FileBytes::FileBytes(std::vector<uint8_t> bytes) {
  // The pointer is taken once the vector sits in the shared_ptr; moving the shared_ptr does not
  // move the vector, so data_ stays valid.
  auto held = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  data_ = held->data();
  size_ = held->size();
  holder_ = std::move(held);
}

std::optional<FileBytes> FileBytes::Map(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // Directories and devices are refused.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  FileBytes bytes;
  // mmap refuses a length of zero, so an empty file gives a default FileBytes.
  if (info.st_size > 0) {
    auto mapping = std::make_shared<Mapping>();
    mapping->size = static_cast<size_t>(info.st_size);
    // Mapped in one go: every page is read anyway, and faulting them in one
    // by one costs more than the reading.
    void* address = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (address == MAP_FAILED) {
      ::close(fd);
      return std::nullopt;
    }
    mapping->address = address;
    bytes.data_ = static_cast<const uint8_t*>(address);
    bytes.size_ = mapping->size;
    bytes.holder_ = std::move(mapping);
  }
  ::close(fd);
  return bytes;
}

bool FileBytes::Same(const FileBytes& a, const uint8_t* data, size_t size) {
  // A size of 0 skips memcmp, whose pointers may then be null.
  return a.size_ == size && (size == 0 || std::memcmp(a.data_, data, size) == 0);
}

}  // namespace kw::pack
