// Registry values for the settings tests: each one written is put back as it was (or removed,
// with its key when the test made that key) when its owner goes, so that a test leaves the
// machine-wide keys as it found them. Owners of values in nested keys are declared outer first.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32_raii.h"

namespace agent_settings::testing {

// The keys of `path` and its parents that do not exist now, the deepest first.
inline std::vector<std::wstring> missing_keys(HKEY root, const std::wstring& path, REGSAM view) {
  std::vector<std::wstring> missing;
  std::wstring p = path;
  for (;;) {
    platform::win32::unique_hkey key;
    if (::RegOpenKeyExW(root, p.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS) break;
    missing.push_back(p);
    std::size_t slash = p.find_last_of(L'\\');
    if (slash == std::wstring::npos) break;
    p.resize(slash);
  }
  return missing;
}

// Deletes those of `keys` that have no sub-keys, in order.
inline void delete_keys(HKEY root, const std::vector<std::wstring>& keys, REGSAM view) {
  for (const auto& k : keys) ::RegDeleteKeyExW(root, k.c_str(), view, 0);
}

class scoped_value_t {
 public:
  // `view`: 0, KEY_WOW64_32KEY or KEY_WOW64_64KEY.
  scoped_value_t(HKEY root, std::wstring path, std::wstring name, REGSAM view = 0)
      : root_(root), path_(std::move(path)), name_(std::move(name)), view_(view),
        missing_(missing_keys(root_, path_, view_)) {
    platform::win32::unique_hkey key;
    if (::RegOpenKeyExW(root_, path_.c_str(), 0, KEY_QUERY_VALUE | view_, key.put()) != ERROR_SUCCESS) return;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key.get(), name_.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    std::vector<BYTE> data(size);
    if (::RegQueryValueExW(key.get(), name_.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return;
    data.resize(size);
    saved_type_ = type;
    saved_ = std::move(data);
  }
  ~scoped_value_t() {
    if (saved_) {
      write(*saved_type_, saved_->data(), DWORD(saved_->size()));
    } else {
      remove();
    }
    // Keys made for the test go too (with whatever else the test put in them).
    delete_keys(root_, missing_, view_);
  }
  scoped_value_t(const scoped_value_t&) = delete;
  scoped_value_t& operator=(const scoped_value_t&) = delete;

  // REG_SZ or REG_EXPAND_SZ.
  void set(const std::wstring& text, DWORD type = REG_SZ) {
    ASSERT_TRUE(write(type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD((text.size() + 1) * sizeof(wchar_t))));
  }
  void set_dword(DWORD value) { ASSERT_TRUE(write(REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)); }
  void remove() {
    platform::win32::unique_hkey key;
    if (::RegOpenKeyExW(root_, path_.c_str(), 0, KEY_SET_VALUE | view_, key.put()) == ERROR_SUCCESS)
      ::RegDeleteValueW(key.get(), name_.c_str());
  }

 private:
  bool write(DWORD type, const BYTE* data, DWORD size) {
    platform::win32::unique_hkey key;
    if (::RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
      return false;
    return ::RegSetValueExW(key.get(), name_.c_str(), 0, type, data, size) == ERROR_SUCCESS;
  }

  HKEY root_;
  std::wstring path_, name_;
  REGSAM view_;
  std::vector<std::wstring> missing_;
  std::optional<DWORD> saved_type_;
  std::optional<std::vector<BYTE>> saved_;
};

// A key (with values only, no sub-keys) taken away for the scope and put back afterwards.
class scoped_absent_key_t {
 public:
  scoped_absent_key_t(HKEY root, std::wstring path)
      : root_(root), path_(std::move(path)), missing_(missing_keys(root_, path_, 0)) {
    platform::win32::unique_hkey key;
    if (::RegOpenKeyExW(root_, path_.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    existed_ = true;
    DWORD subkeys = 0;
    ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    EXPECT_EQ(subkeys, 0u) << "a key with sub-keys is not taken away";
    if (subkeys != 0) return;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD name_length = 16384, type = 0, size = 0;
      if (::RegEnumValueW(key.get(), i, name, &name_length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      value_t v{std::wstring(name, name_length), type, std::vector<BYTE>(size)};
      name_length = 16384;
      if (::RegEnumValueW(key.get(), i, name, &name_length, nullptr, &type, v.data.data(), &size) != ERROR_SUCCESS) break;
      v.data.resize(size);
      values_.push_back(std::move(v));
    }
    key.reset();
    removed_ = ::RegDeleteKeyW(root_, path_.c_str()) == ERROR_SUCCESS;
    EXPECT_TRUE(removed_);
  }
  ~scoped_absent_key_t() {
    ::RegDeleteTreeW(root_, path_.c_str());
    ::RegDeleteKeyW(root_, path_.c_str());
    if (!existed_) {
      delete_keys(root_, missing_, 0);
      return;
    }
    platform::win32::unique_hkey key;
    if (::RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
      return;
    for (const auto& v : values_)
      ::RegSetValueExW(key.get(), v.name.c_str(), 0, v.type, v.data.data(), DWORD(v.data.size()));
  }
  scoped_absent_key_t(const scoped_absent_key_t&) = delete;
  scoped_absent_key_t& operator=(const scoped_absent_key_t&) = delete;

 private:
  struct value_t {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  HKEY root_;
  std::wstring path_;
  bool existed_ = false;
  bool removed_ = false;
  std::vector<std::wstring> missing_;
  std::vector<value_t> values_;
};

}  // namespace agent_settings::testing
