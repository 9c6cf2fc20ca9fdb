// Which manifest names a lookup table may make the component open: those below the template
// roots and the installation directory, and never a device path or another machine's share.
#include "manifest/locations/manifest_folders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using manifests::locations::check_manifest_name;
using manifests::locations::manifest_folders_t;
using manifests::locations::manifest_refusal_t;

// Three folders, each ending in a separator: a lower-case template root, an installation directory
// in mixed case and a folder on a share. The first case shows names matching them regardless of
// case (Users against users).
const manifest_folders_t kFolders{
    .folders = {u"c:\\users\\u\\appdata\\roaming\\corvantis\\zem\\templates\\", u"C:\\Program Files\\corvantis\\bin\\",
                u"\\\\profiles\\u\\appdata\\corvantis\\zem\\"}};

TEST(CheckManifestName, OpensOnlyWhatLiesInTheManifestFolders) {
  // Each case pairs a name with its expected refusal. The cases show that an alien| prefix is
  // ignored for the check, and that a share is allowed only when it lies below a listed folder.
  const struct {
    const char* what;
    std::u16string_view name;
    manifest_refusal_t refusal;
  } cases[] = {
      {.what = "a template", .name = u"C:\\Users\\U\\AppData\\Roaming\\Corvantis\\ZEM\\Templates\\bank.xml",
       .refusal = manifest_refusal_t::none},
      {.what = "a foreign one", .name = u"alien|C:\\Users\\U\\AppData\\Roaming\\Corvantis\\ZEM\\Templates\\a\\b.xml",
       .refusal = manifest_refusal_t::none},
      {.what = "below the installation directory", .name = u"C:/Program Files/corvantis/bin/templates/x.xml",
       .refusal = manifest_refusal_t::none},
      {.what = "a folder that is itself on a share (a roaming profile)",
       .name = u"\\\\profiles\\u\\appdata\\corvantis\\zem\\m.xml", .refusal = manifest_refusal_t::none},
      {.what = "another machine's share", .name = u"\\\\attacker\\s\\m.xml",
       .refusal = manifest_refusal_t::network_path},
      {.what = "another share, forward slashes", .name = u"//attacker/s/m.xml",
       .refusal = manifest_refusal_t::network_path},
      {.what = "a foreign one on a share", .name = u"alien|\\\\attacker\\s\\m.xml",
       .refusal = manifest_refusal_t::network_path},
      {.what = "the raw namespace", .name = u"\\\\?\\C:\\Program Files\\corvantis\\bin\\m.xml",
       .refusal = manifest_refusal_t::device_path},
      {.what = "a share through the raw namespace", .name = u"\\\\?\\UNC\\attacker\\s\\m.xml",
       .refusal = manifest_refusal_t::device_path},
      {.what = "a device", .name = u"\\\\.\\pipe\\m", .refusal = manifest_refusal_t::device_path},
      {.what = "out of the folder through dot-dot",
       .name = u"C:\\Program Files\\corvantis\\bin\\..\\..\\secret.xml",
       .refusal = manifest_refusal_t::outside_folders},
      {.what = "a device name in the folder", .name = u"C:\\Program Files\\corvantis\\bin\\CON",
       .refusal = manifest_refusal_t::not_a_file},
      {.what = "anywhere else on the disk", .name = u"C:\\Windows\\Temp\\m.xml",
       .refusal = manifest_refusal_t::outside_folders},
      {.what = "a relative name", .name = u"templates\\m.xml", .refusal = manifest_refusal_t::outside_folders},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(check_manifest_name(c.name, kFolders), c.refusal);
  }
}

TEST(CheckManifestName, NoFoldersOpenNothing) {
  EXPECT_EQ(check_manifest_name(u"C:\\m.xml", {}), manifest_refusal_t::outside_folders);
  // An empty folder entry must not act as a prefix of every path, so it opens nothing, just like
  // having no folders at all.
  EXPECT_EQ(check_manifest_name(u"C:\\m.xml", {.folders = {u""}}), manifest_refusal_t::outside_folders);
}

// What the page lab uses: any local file, still never a share or a device.
TEST(CheckManifestName, AnyLocalFolderStillRefusesSharesAndDevices) {
  // any_local_folder drops the folder test; the share and device checks still apply.
  const manifest_folders_t any{.folders = {}, .any_local_folder = true};
  EXPECT_EQ(check_manifest_name(u"C:\\Windows\\Temp\\m.xml", any), manifest_refusal_t::none);
  // Even a name that is not a Windows path passes when every local folder is allowed.
  EXPECT_EQ(check_manifest_name(u"/home/u/m.xml", any), manifest_refusal_t::none);
  EXPECT_EQ(check_manifest_name(u"\\\\attacker\\s\\m.xml", any), manifest_refusal_t::network_path);
  EXPECT_EQ(check_manifest_name(u"\\\\?\\C:\\m.xml", any), manifest_refusal_t::device_path);
}

TEST(ManifestFolders, AreTheTemplateRootsAndTheInstallationDirectory) {
  // The third root has an empty directory.
  manifests::locations::template_roots_t roots{{{u"c:\\a\\corvantis\\zem\\templates\\", u"zek::"},
                                              {u"c:\\a\\corvantis\\zem\\", u"zem::"},
                                              {u"", u"usr::"},
                                              {u"c:\\bin\\templates\\", u"dbg::"}}};
  // The folders keep the roots' order, drop the empty directory, and append the installation
  // directory with its case unchanged.
  const manifest_folders_t folders = manifests::locations::manifest_folders(roots, u"C:\\bin\\");
  EXPECT_EQ(folders.folders, (std::vector<std::u16string>{u"c:\\a\\corvantis\\zem\\templates\\", u"c:\\a\\corvantis\\zem\\",
                                                          u"c:\\bin\\templates\\", u"C:\\bin\\"}));
  EXPECT_FALSE(folders.any_local_folder);
}

}  // namespace
