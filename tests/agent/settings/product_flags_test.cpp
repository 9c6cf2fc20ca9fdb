// The seven installation flags and the managed-installation test derived from them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "agent/settings/memory_settings.h"
#include "agent/settings/product_flags_reader.h"

namespace agent_settings {
namespace {

// With nothing stored every flag is false, and managed_installation() is true, so a plain
// installation counts as managed.
TEST(ProductFlags, EveryFlagDefaultsToFalseWhenAbsent) {
  memory_settings_t settings;
  product_flags_t flags = read_product_flags(settings);
  EXPECT_FALSE(flags.personal_mode);
  EXPECT_FALSE(flags.kiosk_installed);
  EXPECT_FALSE(flags.sso_allowed);
  EXPECT_FALSE(flags.kiosk_logon);
  EXPECT_FALSE(flags.pro_with_workgroup);
  EXPECT_FALSE(flags.show_complex_feedback);
  EXPECT_FALSE(flags.sensor_state_active);
  EXPECT_TRUE(flags.managed_installation());
}

TEST(ProductFlags, WithoutTheSettingsLibraryEveryFlagIsFalse) {
  memory_settings_t settings{{u"is_personalmode", u"1"}, {u"allow_SSO", u"1"}};
  // The settings now fail with kStatusNotImplemented, so the stored "1" values are never taken and
  // every flag stays false.
  settings.fail_with(kStatusNotImplemented);
  product_flags_t flags = read_product_flags(settings);
  EXPECT_FALSE(flags.personal_mode);
  EXPECT_FALSE(flags.sso_allowed);
  EXPECT_TRUE(flags.managed_installation());
}

struct flag_case_t {
  const char* what;
  const char16_t* name;
  // A pointer to member lets one loop check each flag against the same product_flags_t.
  bool product_flags_t::*member;
  bool managed;  // whether the installation still counts as managed with only this flag set
};

TEST(ProductFlags, EachSettingSetsItsOwnFlag) {
  // Only kiosk_logon, show_complex_feedback and sensor_state_active leave the installation managed
  // when set alone; any of the other four makes it unmanaged.
  const flag_case_t cases[] = {
      {.what = "personal mode", .name = u"is_personalmode", .member = &product_flags_t::personal_mode, .managed = false},
      {.what = "kiosk installed", .name = u"is_kioskinstalled", .member = &product_flags_t::kiosk_installed, .managed = false},
      {.what = "SSO allowed", .name = u"allow_SSO", .member = &product_flags_t::sso_allowed, .managed = false},
      {.what = "kiosk logon", .name = u"is_kiosklogon", .member = &product_flags_t::kiosk_logon, .managed = true},
      {.what = "pro with workgroup", .name = u"is_prowithworkgroup", .member = &product_flags_t::pro_with_workgroup, .managed = false},
      {.what = "complex feedback", .name = u"show_complex_feedback", .member = &product_flags_t::show_complex_feedback, .managed = true},
      {.what = "sensor state active", .name = u"is_sensorstateactive", .member = &product_flags_t::sensor_state_active, .managed = true},
  };
  // All seven flags, so the loop below can check that the setting sets its own flag and no other.
  const bool product_flags_t::*all[] = {
      &product_flags_t::personal_mode,      &product_flags_t::kiosk_installed,
      &product_flags_t::sso_allowed,        &product_flags_t::kiosk_logon,
      &product_flags_t::pro_with_workgroup, &product_flags_t::show_complex_feedback,
      &product_flags_t::sensor_state_active};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The value "2" reads true, so the check is not against "1" alone.
    memory_settings_t settings{{c.name, u"2"}};
    product_flags_t flags = read_product_flags(settings);
    for (auto member : all) EXPECT_EQ(flags.*member, member == c.member);
    EXPECT_EQ(flags.managed_installation(), c.managed);
    // Each setting is read exactly once.
    EXPECT_EQ(settings.reads(c.name), 1u);
  }
}

// Once is_kioskinstalled reads true, allow_SSO is never read and sso_allowed stays false even
// though it is stored as "1".
TEST(ProductFlags, AKioskInstallationNeverAllowsSsoAndDoesNotReadIt) {
  memory_settings_t settings{{u"is_kioskinstalled", u"1"}, {u"allow_SSO", u"1"}};
  product_flags_t flags = read_product_flags(settings);
  EXPECT_TRUE(flags.kiosk_installed);
  EXPECT_FALSE(flags.sso_allowed);
  EXPECT_EQ(settings.reads(u"allow_SSO"), 0u);
  EXPECT_EQ(settings.reads(u"is_kioskinstalled"), 1u);
}

TEST(ProductFlags, AKioskFlagThatDoesNotReadTrueLetsSsoBeRead) {
  // "0" and a word leave the default false, "-1" reads false: SSO is then read as usual.
  for (const char16_t* kiosk : {u"0", u"no", u"-1"}) {
    // Narrows each char16_t unit to build a label for the trace; these labels are ASCII.
    SCOPED_TRACE(std::string(kiosk, kiosk + std::char_traits<char16_t>::length(kiosk)));
    memory_settings_t settings{{u"is_kioskinstalled", kiosk}, {u"allow_SSO", u"1"}};
    product_flags_t flags = read_product_flags(settings);
    EXPECT_FALSE(flags.kiosk_installed);
    EXPECT_TRUE(flags.sso_allowed);
    EXPECT_EQ(settings.reads(u"allow_SSO"), 1u);
  }
}

}  // namespace
}  // namespace agent_settings
