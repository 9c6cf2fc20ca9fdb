// The lookup table as the Agent publishes it: the named file mapping "QV_ZEM_LOOKUP_CACHE".
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "manifest/locations/manifest_store.h"
#include "platform/win32_raii.h"

namespace manifests::locations {

inline constexpr wchar_t kLookupTableName[] = L"QV_ZEM_LOOKUP_CACHE";

// Opens the table afresh for every walk, so that a table the Agent has rebuilt is seen at
// once. Only read access is asked for (and the right to read its owner): the component never
// writes the table. A table whose owner is not this process's user was published by someone
// else under the Agent's name, and is treated as no table (traced once as an error). The walk
// is bounded by the size of the mapped region, whatever the table's own bytes claim. A missing
// table is traced as "MMF: QVAgent not running" (an error the first time in the process);
// another failure as the error "OpenFileMapping" or "MapViewOfFile" with the system error.
class shared_lookup_table_t final : public lookup_table_source_t {
 public:
  explicit shared_lookup_table_t(std::wstring name = kLookupTableName) : name_(std::move(name)) {}
  std::unique_ptr<lookup_table_view_t> open() override;

 private:
  std::wstring name_;
};

// Publishes a table image under a name for as long as the object lives: what the Agent does.
// The mapping is the image's size; the creator may replace the content while it holds it.
class published_lookup_table_t {
 public:
  // Throws std::system_error when the mapping cannot be created or already exists.
  explicit published_lookup_table_t(std::span<const std::uint8_t> image,
                                    const std::wstring& name = kLookupTableName);
  std::size_t size() const noexcept { return size_; }

 private:
  platform::win32::unique_handle mapping_;
  std::size_t size_ = 0;
};

}  // namespace manifests::locations
