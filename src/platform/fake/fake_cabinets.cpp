#include "platform/fake/fake_cabinets.h"

#include <mspack.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <set>
#include <sstream>

#include "base/text_util.h"

namespace kw::fake {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStoredAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// libmspack keeps the file name it opened a cabinet with until the cabinet
// is closed, and closing the first cabinet of a merged set frees the whole
// set: names live here until the end, and only the heads of sets are closed.
struct Decompressor {
  mscab_decompressor* cabd = mspack_create_cab_decompressor(nullptr);
  std::list<std::string> names;        // stable addresses for libmspack
  std::vector<mscabd_cabinet*> heads;  // cabinets closed on the way out
  ~Decompressor() {
    if (!cabd) return;
    for (mscabd_cabinet* cab : heads) cabd->close(cabd, cab);
    mspack_destroy_cab_decompressor(cabd);
  }
  mscabd_cabinet* Open(const std::string& path) {
    names.push_back(path);
    return cabd->open(cabd, names.back().c_str());
  }
  std::string LastError() const { return "libmspack error " + std::to_string(cabd->last_error(cabd)); }
};

// Cabinets store names with "\"; some writers use "/".
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name + "\\") {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

std::string WindowsName(const std::string& name) {
  std::string result = name;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

}  // namespace

CabResult FakeCabinets::Extract(const std::string& cabinetPath, const std::string& folder) {
  ++extractions;
  std::string target = folder;
  while (!target.empty() && (target.back() == '\\' || target.back() == '/')) target.pop_back();
  if (!files_.FolderExists(target + "\\")) return {false, "target folder missing: " + folder};
  // Reading the cabinet goes through the fake, so a read fault applies.
  if (!files_.OpenRead(cabinetPath)) return {false, "cannot open cabinet: " + cabinetPath};
  return ExtractDiskCabinet(*files_.DiskPath(cabinetPath), cabinetPath, target);
}

// The slice is read through the source, so the source's faults apply; it is
// then extracted from a host file of its own, which no fake path names.
CabResult FakeCabinets::ExtractFrom(IReadFile& source, int64_t offset, int64_t size, const std::string& folder) {
  ++extractions;
  std::string target = folder;
  while (!target.empty() && (target.back() == '\\' || target.back() == '/')) target.pop_back();
  if (!files_.FolderExists(target + "\\")) return {false, "target folder missing: " + folder};
  if (offset < 0 || size < 0 || !source.Seek(offset)) return {false, "cannot seek to the cabinet"};
  std::string bytes;
  char buffer[4096];
  while (static_cast<int64_t>(bytes.size()) < size) {
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(sizeof buffer, size - static_cast<int64_t>(bytes.size())));
    const std::optional<size_t> got = source.Read(buffer, want);
    if (!got) return {false, "cannot read the cabinet"};
    if (*got == 0) break;
    bytes.append(buffer, *got);
  }
  const fs::path staging = files_.Root() / "cab-staging";
  std::error_code ec;
  fs::create_directories(staging, ec);
  const fs::path slice = staging / "slice.cab";
  {
    std::ofstream out(slice, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return {false, "cannot stage the cabinet"};
  }
  CabResult result = ExtractDiskCabinet(slice, "", target);
  fs::remove(slice, ec);
  return result;
}

CabResult FakeCabinets::ExtractDiskCabinet(const fs::path& cabinetDisk, const std::string& cabinetPath,
                                           const std::string& target) {
  Decompressor d;
  if (!d.cabd) return {false, "libmspack unavailable"};
  mscabd_cabinet* cab = d.Open(cabinetDisk.string());
  if (!cab) return {false, "not a cabinet: " + d.LastError()};
  d.heads.push_back(cab);
  // Follow a continuation when its cabinet lies beside the first one, each
  // file once: a cabinet that names itself, or an earlier one, ends the set.
  std::set<fs::path> visited = {cabinetDisk};
  for (mscabd_cabinet* last = cab; last->nextname && !cabinetPath.empty();) {
    const std::string nextName = last->nextname;
    if (nextName.find_first_of("\\/") != std::string::npos || !IsSafeStoredName(nextName)) break;
    const std::optional<fs::path> next = files_.DiskPath(JoinPath(FolderOf(cabinetPath), nextName));
    if (!next || !visited.insert(*next).second) break;
    mscabd_cabinet* nextCab = d.Open(next->string());
    if (!nextCab) break;
    if (d.cabd->append(d.cabd, last, nextCab) != MSPACK_ERR_OK) {
      d.heads.push_back(nextCab);  // not part of the set: closed on its own
      break;
    }
    last = nextCab;
  }

  // Every name is checked before the first byte is written.
  for (mscabd_file* file = cab->files; file; file = file->next) {
    if (!IsSafeStoredName(file->filename)) return {false, std::string("unsafe stored name: ") + file->filename};
  }

  const fs::path staging = files_.Root() / "cab-staging";
  std::error_code ec;
  fs::create_directories(staging, ec);
  CabResult result{true, ""};
  const auto failed = [&](std::string error) {
    result.ok = false;
    result.error = std::move(error);
    return std::move(result);
  };
  for (mscabd_file* file = cab->files; file; file = file->next) {
    const std::string name = WindowsName(file->filename);
    const std::string path = target + "\\" + name;
    // Missing sub-folders of a stored folder part.
    std::string partial = target;
    const std::vector<std::string> parts = NameParts(name);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      partial += "\\" + parts[i];
      if (!files_.FolderExists(partial) && !files_.MakeFolder(partial)) return failed("cannot create " + partial);
    }

    const fs::path staged = staging / "file";
    if (d.cabd->extract(d.cabd, file, staged.c_str()) != MSPACK_ERR_OK) {
      fs::remove(staged, ec);
      return failed("cannot extract " + name + ": " + d.LastError());
    }
    std::ifstream in(staged, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(staged, ec);

    // An existing file is replaced whatever its attributes: read-only, and
    // also hidden or system, which would make creating it over fail.
    constexpr uint32_t kBlocking = kAttrReadOnly | kAttrHidden | kAttrSystem;
    if (const auto attributes = files_.Attributes(path); attributes && (*attributes & kBlocking)) {
      files_.SetAttributes(path, *attributes & ~kBlocking & kStoredAttributes);
    }
    auto out = files_.CreateForWrite(path);
    if (out) result.written.push_back(name);
    if (!out || !out->Write(bytes.data(), bytes.size()) || !out->Close()) return failed("cannot write " + path);
    out.reset();
    files_.SetAttributes(path, file->attribs & kStoredAttributes);
    files_.SetLastWriteTime(
        path, LocalDateTime{file->date_y, file->date_m, file->date_d, file->time_h, file->time_m, file->time_s, 0});
  }
  return result;
}

}  // namespace kw::fake
