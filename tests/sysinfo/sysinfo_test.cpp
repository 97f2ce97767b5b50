// System facts read from a made-up root folder: cpuinfo, os-release, mountinfo, labels, machine id.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <string>

#include <gtest/gtest.h>

#include "platform/sysinfo/sysinfo.hpp"
#include "tests/sysinfo/uuid_form.hpp"

namespace vellumark::sysinfo {
namespace {

namespace fs = std::filesystem;

using testing_support::is_v4_uuid;

// Runs the system readers on small file trees in a temporary folder instead of the machine's own
// /proc, /sys and /etc. The fixture gives each of its tests an empty root; write and link fill it,
// making parent folders as needed, and the test then hands root_ to the reader. Since nothing
// exists at the start, a test that writes nothing covers the missing file. Some tests write more
// files between two calls to see how the answer changes.
class FakeRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that happen at the same time out of each other's
    // folder.
    root_ = fs::temp_directory_path() /
            ("vellumark-sysinfo-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left, which would otherwise
    // show up as extra system facts.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    // The temporary stream truncates the file and closes it at the end of the statement, so a
    // second write replaces the content and a reader called next sees it whole.
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  void link(const std::string& relative, const std::string& target) {
    fs::create_directories((root_ / relative).parent_path());
    // The target is stored as plain text and need not exist. The device and label links in these
    // tests point at files that are not created.
    fs::create_symlink(target, root_ / relative);
  }

  fs::path root_;
};

TEST_F(FakeRoot, ProcessorBrandsFollowCpuinfoOrder) {
  // Processor 1 keeps its trailing space. Processor 2 has no model name and processor 3 has a byte
  // that is not UTF-8; both give an empty string instead of being dropped, so list positions still
  // match the processors.
  write("proc/cpuinfo",
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n\n"
        "processor\t: 1\nmodel name\t: Second Brand \n\n"
        "processor\t: 2\nvendor_id\t: none\n\n"
        "processor\t: 3\nmodel name\t: bad \xFF\n");
  EXPECT_EQ(processor_brands(root_),
            (std::vector<std::string>{"Intel(R) Xeon(R) CPU @ 2.20GHz", "Second Brand ", "", ""}));
}

TEST_F(FakeRoot, SurrogatesAndOverlongFormsAreNotText) {
  // ED A0 80 would be the surrogate U+D800 and E0 80 AF is a slash stretched to three bytes. Both
  // have well-formed lead and continuation bytes, so a decoder that checks only those would let
  // them through.
  write("proc/cpuinfo",
        "processor\t: 0\nmodel name\t: surrogate \xED\xA0\x80\n\n"
        "processor\t: 1\nmodel name\t: overlong \xE0\x80\xAF\n\n"
        "processor\t: 2\nmodel name\t: caf\xC3\xA9\n");
  EXPECT_EQ(processor_brands(root_), (std::vector<std::string>{"", "", "caf\xC3\xA9"}));

  write("proc/self/mountinfo", "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
  link("sys/dev/block/8:1", "../../devices/pci0000:00/block/sda/sda1");
  link("dev/disk/by-label/a\\xed\\xa0\\x80b\\xe0\\x80\\xaf", "../../sda1");
  const auto disks = mounted_disks(root_);
  ASSERT_EQ(disks.size(), 1u);
  // U+FFFD in UTF-8. The label is unescaped first, then each bad byte is replaced by itself: three
  // for ED A0 80, the letter b, three for E0 80 AF.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(disks[0].name, "a" + replacement + replacement + replacement + "b" + replacement + replacement + replacement);
}

TEST_F(FakeRoot, NoCpuinfoGivesNoProcessors) { EXPECT_TRUE(processor_brands(root_).empty()); }

TEST_F(FakeRoot, OsVersionIsVersionIdAndKernelRelease) {
  // Without an os-release file the version falls back to 0.
  EXPECT_EQ(os_version_text(root_, "6.1.0-18-amd64"), "0 (6.1.0-18-amd64)");
  write("usr/lib/os-release", "NAME=Other\nVERSION_ID=11\n");
  EXPECT_EQ(os_version_text(root_, "6.1.0-18-amd64"), "11 (6.1.0-18-amd64)");
  // The file in etc wins over the one in usr/lib, and the quotes around the value are dropped.
  write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nVERSION=\"12\"\n");
  EXPECT_EQ(os_version_text(root_, "6.1.0-18-amd64"), "12 (6.1.0-18-amd64)");
  EXPECT_EQ(os_version_text(root_, ""), "12 ()");
}

TEST_F(FakeRoot, DisksAreMountedBlockDevicesInMountOrderWithTheirLabels) {
  // Seven lines give four disks: proc and tmpfs have no block device behind them, and the garbage
  // line is skipped. The optional fields before the lone hyphen number none, one or two here, so
  // the file system type has no fixed column. \040 is an octal space.
  write("proc/self/mountinfo",
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "26 25 0:23 / /run rw - tmpfs tmpfs rw\n"
        "27 25 8:2 / /boot rw shared:2 master:1 - vfat /dev/sda2 rw\n"
        "28 25 8:17 / /mnt/my\\040disk rw - ext4 /dev/sdb1 rw\n"
        "29 25 8:1 /home /home rw - ext4 /dev/sda1 rw\n"
        "garbage line\n");
  link("sys/dev/block/8:1", "../../devices/pci0000:00/block/sda/sda1");
  link("sys/dev/block/8:2", "../../devices/pci0000:00/block/sda/sda2");
  link("sys/dev/block/8:17", "../../devices/pci0000:00/block/sdb/sdb1");
  link("dev/disk/by-label/rootfs", "../../sda1");
  link("dev/disk/by-label/My\\x20Disk", "../../sdb1");
  link("dev/disk/by-label/Unmounted", "../../sdc1");

  const auto disks = mounted_disks(root_);
  ASSERT_EQ(disks.size(), 4u);
  EXPECT_EQ(disks[0].name, "rootfs");
  EXPECT_EQ(disks[0].mount_path, "/");
  // sda2 has no label link; the disk is still listed, with an empty name.
  EXPECT_EQ(disks[1].name, "");
  EXPECT_EQ(disks[1].mount_path, "/boot");
  EXPECT_EQ(disks[2].name, "My Disk");
  EXPECT_EQ(disks[2].mount_path, "/mnt/my disk");
  // The same partition mounted a second time is an entry of its own with the same label.
  EXPECT_EQ(disks[3].name, "rootfs");
  EXPECT_EQ(disks[3].mount_path, "/home");
}

TEST_F(FakeRoot, NoMountinfoGivesNoDisks) { EXPECT_TRUE(mounted_disks(root_).empty()); }

TEST_F(FakeRoot, TheMachineIdIsDerivedForTheApplicationAndNeverShown) {
  write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
  auto id = app_specific_machine_id(root_, "Vellumark");
  ASSERT_TRUE(id.ok()) << id.error().message;
  // HMAC-SHA256(key = the 16 bytes of the machine id, "Vellumark"), first 16 bytes as a v4 UUID.
  EXPECT_EQ(*id, "7f708119-7ac5-4cb7-a903-8d8d072205b5");
  EXPECT_TRUE(is_v4_uuid(*id));
  EXPECT_EQ(id->find("0123456789abcdef"), std::string::npos);

  // The application's name goes into the hash, so two applications on one machine get different
  // ids.
  auto other = app_specific_machine_id(root_, "Another");
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, *id);
}

TEST_F(FakeRoot, AMissingOrMalformedMachineIdFails) {
  auto missing = app_specific_machine_id(root_, "Vellumark");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("/etc/machine-id"), std::string::npos);
  // In turn: a word, 16 digits where 32 are needed, a g as the last digit, and an empty file.
  for (const char* content : {"uninitialized\n", "0123456789abcdef\n", "0123456789abcdef0123456789abcdeg\n", ""}) {
    write("etc/machine-id", content);
    EXPECT_FALSE(app_specific_machine_id(root_, "Vellumark").ok()) << content;
  }
}

TEST_F(FakeRoot, DmiValuesAreReadAsTheyAreOrFail) {
  write("sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e4e32\n");
  auto uuid = read_dmi_value(root_, "product_uuid");
  ASSERT_TRUE(uuid.ok());
  EXPECT_EQ(*uuid, "4c4c4544-0042-3510-8052-b4c04f4e4e32\n");
  EXPECT_FALSE(read_dmi_value(root_, "product_serial").ok());
}

TEST(Uuid, NewUuidsAreVersion4AndDiffer) {
  const std::string a = new_uuid_v4();
  EXPECT_TRUE(is_v4_uuid(a)) << a;
  EXPECT_NE(a, new_uuid_v4());
}

}  // namespace
}  // namespace vellumark::sysinfo
