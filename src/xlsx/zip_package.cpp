#include "xlsx/zip_package.h"

#include <zip.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "text/error.h"

namespace ln40 {
namespace {

constexpr std::uint64_t kLeastPartLimit = 200ull * 1024 * 1024;
constexpr std::uint64_t kExpansionFactor = 100;

std::string CountText(std::uint64_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace

struct TZipPackage::Archive {
  zip_t* zip = nullptr;
  ~Archive() {
    if (zip) zip_discard(zip);
  }
};

TZipPackage::TZipPackage(std::span<const std::uint8_t> image, std::string display_name)
    : archive_(std::make_unique<Archive>()), display_name_(std::move(display_name)) {
  part_limit_ = std::max<std::uint64_t>(kLeastPartLimit, kExpansionFactor * image.size());
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(image.data(), image.size(), 0, &error);
  if (source) {
    archive_->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_->zip) zip_source_free(source);
  }
  if (!archive_->zip) {
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error("The file \"" + display_name_ + "\" is damaged: " + reason + ".");
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive_->zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    names_.emplace_back(name ? name : "");
  }
}

TZipPackage::~TZipPackage() = default;

bool TZipPackage::Has(std::string_view name) const {
  return zip_name_locate(archive_->zip, std::string(name).c_str(), 0) >= 0;
}

bool TZipPackage::ReadChunks(std::string_view name, const std::function<bool(std::string_view)>& take) const {
  const std::string part(name);
  const std::string damaged = "The file \"" + display_name_ + "\" is damaged: the part \"" + part + "\" ";
  const zip_int64_t index = zip_name_locate(archive_->zip, part.c_str(), 0);
  if (index < 0) throw Error(damaged + "is missing.");
  const std::string too_large = "The file \"" + display_name_ + "\" is refused: the part \"" + part +
                                "\" expands past " + CountText(part_limit_) +
                                " bytes, more than a workbook of its size holds (a zip bomb).";
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size > part_limit_) {
    throw Error(too_large);
  }
  zip_file_t* file = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw Error(damaged + "cannot be read (" + zip_strerror(archive_->zip) + ").");
  // The size the directory states is only a hint: the count read is what is checked.
  std::vector<char> chunk(1 << 18);
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
    if (got < 0) {
      const std::string reason = zip_file_strerror(file);
      zip_fclose(file);
      throw Error(damaged + "cannot be read (" + reason + ").");
    }
    total += static_cast<std::uint64_t>(got);
    if (total > part_limit_) {
      zip_fclose(file);
      throw Error(too_large);
    }
    if (got == 0) break;
    if (!take(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
      zip_fclose(file);
      return false;
    }
  }
  zip_fclose(file);
  return true;
}

std::string TZipPackage::Read(std::string_view name) const {
  std::string bytes;
  ReadChunks(name, [&bytes](std::string_view chunk) {
    bytes += chunk;
    return true;
  });
  return bytes;
}

// ---- TZipWriter ------------------------------------------------------------------------

struct TZipWriter::Archive {
  zip_source_t* buffer = nullptr;  // the image being written
  zip_t* zip = nullptr;
  std::deque<std::string> parts;   // the bytes of the parts, kept until the archive is closed
  ~Archive() {
    if (zip) zip_discard(zip);
    if (buffer) zip_source_free(buffer);
  }
};

namespace {
[[noreturn]] void ThrowWriteError() { throw Error("Error writing output file"); }
}  // namespace

TZipWriter::TZipWriter() : archive_(std::make_unique<Archive>()) {
  zip_error_t error;
  zip_error_init(&error);
  archive_->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (archive_->buffer) {
    zip_source_keep(archive_->buffer);  // the image is read from it after the archive is closed
    archive_->zip = zip_open_from_source(archive_->buffer, ZIP_TRUNCATE, &error);
  }
  zip_error_fini(&error);
  if (!archive_->zip) ThrowWriteError();
}

TZipWriter::~TZipWriter() = default;

void TZipWriter::Add(const std::string& name, std::string bytes) {
  archive_->parts.push_back(std::move(bytes));
  const std::string& kept = archive_->parts.back();
  zip_source_t* source = zip_source_buffer(archive_->zip, kept.data(), kept.size(), 0);
  if (!source) ThrowWriteError();
  const zip_int64_t index = zip_file_add(archive_->zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    ThrowWriteError();
  }
  // The fastest deflate level: the XML of a large sheet shrinks nearly as well, in a
  // fraction of the time.
  zip_set_file_compression(archive_->zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
}

std::string TZipWriter::Finish() {
  if (zip_close(archive_->zip) != 0) ThrowWriteError();
  archive_->zip = nullptr;
  archive_->parts.clear();
  zip_source_t* buffer = archive_->buffer;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) ThrowWriteError();
  if (zip_source_open(buffer) != 0) ThrowWriteError();
  std::string image(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t got = zip_source_read(buffer, image.data(), image.size());
  zip_source_close(buffer);
  if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) ThrowWriteError();
  return image;
}

bool LooksLikeZip(std::span<const std::uint8_t> image) {
  return image.size() >= 4 && image[0] == 'P' && image[1] == 'K' && image[2] == 3 && image[3] == 4;
}

}  // namespace ln40
