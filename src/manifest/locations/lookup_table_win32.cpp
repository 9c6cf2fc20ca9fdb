#include "manifest/locations/lookup_table_win32.h"

#include <atomic>
#include <cstring>
#include <system_error>

#include "platform/identity_win32.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace manifests::locations {

namespace {

std::atomic<bool> g_missing_reported{false};
std::atomic<bool> g_foreign_reported{false};

class mapped_table_t final : public lookup_table_view_t {
 public:
  mapped_table_t(platform::win32::unique_handle mapping, platform::win32::unique_view view,
                 std::size_t size) noexcept
      : mapping_(std::move(mapping)), view_(std::move(view)), size_(size) {}
  std::span<const std::uint8_t> bytes() const noexcept override {
    return {static_cast<const std::uint8_t*>(view_.get()), size_};
  }

 private:
  platform::win32::unique_handle mapping_;
  platform::win32::unique_view view_;
  std::size_t size_;
};

}  // namespace

std::unique_ptr<lookup_table_view_t> shared_lookup_table_t::open() {
  // The owner of an object may always read whom it belongs to: an open refused for that right
  // is a table of another owner. (Windows gives every named object an owner, its creator's by
  // default; where the system keeps none, as Wine does for an object made without a security
  // descriptor, there is no owner to compare.)
  platform::win32::unique_handle mapping(::OpenFileMappingW(FILE_MAP_READ | READ_CONTROL, FALSE, name_.c_str()));
  const DWORD error = mapping ? ERROR_SUCCESS : ::GetLastError();
  const platform::win32::sid_bytes_t owner =
      mapping ? platform::win32::object_owner_sid(mapping.get()) : platform::win32::sid_bytes_t{};
  if (error == ERROR_ACCESS_DENIED || (!owner.empty() && !platform::win32::owned_by_this_user(owner))) {
    if (!g_foreign_reported.exchange(true)) {
      QV_TRACE_ERROR("lookup table refused: its owner is not this user", tracecore::status_from_last_error(ERROR_ACCESS_DENIED));
    } else {
      QV_TRACE(QV_LEVEL(04) "lookup table refused: its owner is not this user");
    }
    return nullptr;
  }
  if (!mapping) {
    if (error == ERROR_FILE_NOT_FOUND) {
      if (!g_missing_reported.exchange(true)) {
        QV_TRACE_ERROR("MMF: QVAgent not running", tracecore::status_from_last_error(error));
      } else {
        QV_TRACE(QV_LEVEL(04) "MMF: QVAgent not running");
      }
    } else {
      QV_TRACE_ERROR("OpenFileMapping", tracecore::status_from_last_error(error));
    }
    return nullptr;
  }
  platform::win32::unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) {
    QV_TRACE_ERROR("MapViewOfFile", tracecore::status_from_last_error(::GetLastError()));
    return nullptr;
  }
  // The mapping does not say how large it is; the view's committed region does.
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(view.get(), &info, sizeof info) != sizeof info) {
    QV_TRACE_ERROR("VirtualQuery", tracecore::status_from_last_error(::GetLastError()));
    return nullptr;
  }
  return std::make_unique<mapped_table_t>(std::move(mapping), std::move(view), info.RegionSize);
}

published_lookup_table_t::published_lookup_table_t(std::span<const std::uint8_t> image,
                                                   const std::wstring& name)
    : size_(image.size()) {
  std::uint64_t size = image.empty() ? 1 : image.size();
  mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                      static_cast<DWORD>(size >> 32), static_cast<DWORD>(size),
                                      name.c_str()));
  DWORD error = ::GetLastError();
  if (!mapping_) throw std::system_error(static_cast<int>(error), std::system_category(), "CreateFileMapping");
  if (error == ERROR_ALREADY_EXISTS) {
    mapping_.reset();
    throw std::system_error(static_cast<int>(error), std::system_category(), "lookup table already published");
  }
  platform::win32::unique_view view(::MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, 0));
  if (!view) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "MapViewOfFile");
  if (!image.empty()) std::memcpy(view.get(), image.data(), image.size());
}

}  // namespace manifests::locations
