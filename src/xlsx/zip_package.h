#pragma once
// TZipPackage and TZipWriter: the zip container of an Office Open XML file ([ECMA-376] Part 2,
// the Open Packaging Conventions), read from and written to memory with libzip.
//
// A package is opened from a file image held in memory and its parts are found by their
// names. A part's name is never used as a path on the disk: names such as "../x" or
// "/etc/passwd" are only names, looked up and copied as they are. Reading a part stops with
// an error as soon as it expands past the part limit, max(100 times the package's size,
// 200 MB), so a zip bomb costs at most that much memory and work.
//
// Errors are ln40::Error with the text shown to the user:
//   The file "%s" is damaged: <libzip's reason>           not a readable zip container
//   The file "%s" is damaged: the part "%s" is missing.    a part the caller needs
//   The file "%s" is damaged: the part "%s" cannot be read (<reason>).
//   The file "%s" is refused: the part "%s" expands past %s bytes, more than a workbook of
//   its size holds (a zip bomb).
// Not thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ln40 {

class TZipPackage {
 public:
  // `image` must outlive the package. `display_name` stands for the file in messages.
  TZipPackage(std::span<const std::uint8_t> image, std::string display_name);
  ~TZipPackage();
  TZipPackage(const TZipPackage&) = delete;
  TZipPackage& operator=(const TZipPackage&) = delete;

  const std::string& DisplayName() const { return display_name_; }
  // The names of every part, in the order of the container's directory.
  const std::vector<std::string>& Names() const { return names_; }
  bool Has(std::string_view name) const;
  // The part's bytes, expanded; the errors above when it is missing, damaged or too large.
  std::string Read(std::string_view name) const;
  // The same in pieces handed to `take` as they are expanded, so that a large part is
  // never held whole; `take` returns false to stop early (ReadChunks then returns false).
  bool ReadChunks(std::string_view name, const std::function<bool(std::string_view)>& take) const;
  // The most a part may expand to.
  std::uint64_t PartLimit() const { return part_limit_; }

 private:
  struct Archive;
  std::unique_ptr<Archive> archive_;
  std::string display_name_;
  std::vector<std::string> names_;
  std::uint64_t part_limit_ = 0;
};

// A new package built in memory: parts are added with their bytes, and Finish gives the
// whole file image.
class TZipWriter {
 public:
  TZipWriter();
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Adds a part, deflated. The writer keeps the bytes until Finish.
  void Add(const std::string& name, std::string bytes);
  // The file image; the writer is spent afterwards. "Error writing output file" on failure.
  std::string Finish();

 private:
  struct Archive;
  std::unique_ptr<Archive> archive_;
};

// Whether a file image begins as a zip container does (a local file header).
bool LooksLikeZip(std::span<const std::uint8_t> image);

}  // namespace ln40
