// Finding the other graphical client beside the running one: a probe
// program copied under the clients' names detects what lies beside it.
#include "config/model/sibling_programs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// One call of the replacement: path is the input, from and to are the two application names,
// expected is the whole resulting path.
struct RenameCase {
    const char* name;
    const char* path;
    const char* from;
    const char* to;
    const char* expected;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class ApplicationNameInFileName : public ::testing::TestWithParam<RenameCase> {};

TEST_P(ApplicationNameInFileName, ChangesOnlyTheFileName)
{
    // The function edits its argument in place, so the row's literal is first put into a string of
    // its own.
    VString path = GetParam().path;
    ReplaceApplicationNameInFileName(path, GetParam().from, GetParam().to);
    EXPECT_STREQ(path.GetString(), GetParam().expected);
}

// Only the part after the last slash may change: "/opt/Portage/bin/Portage" keeps its folder
// Portage. Within the file name every occurrence is replaced, and case must match, so "/x/portage"
// stays as it is.
const RenameCase kRenameCases[] = {
    {"file_name_only", "/opt/Portage/bin/Portage", "Portage", "Halyard", "/opt/Portage/bin/Halyard"},
    {"no_folder", "Portage.bin", "Portage", "Halyard", "Halyard.bin"},
    {"no_folder_every_occurrence", "PortagePortage", "Portage", "Halyard", "HalyardHalyard"},
    {"every_occurrence", "/x/PortagePortage", "Portage", "Halyard", "/x/HalyardHalyard"},
    {"case_sensitive", "/x/portage", "Portage", "Halyard", "/x/portage"},
    {"nothing_to_replace", "/x/prtgcl", "Portage", "Halyard", "/x/prtgcl"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationNameInFileName, ::testing::ValuesIn(kRenameCases),
                         twtest::NameOfCase());

// What lies beside the probe.
enum Kind { kExecutable, kPlainFile, kFolder, kLinkToSelf };
// A path relative to the temporary folder, and what to create there.
struct Beside {
    const char* path;
    Kind kind;
};

// The application name and the file name are separate columns, since detection uses both and they
// may disagree. The expected text is the probe's complete output.
struct DetectCase {
    const char* name;
    const char* application;
    const char* own;   // the probe's path in the folder
    std::vector<Beside> beside;
    const char* mode;
    // "$D" stands for the folder.
    const char* expected;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// The digits follow the order of the probe's printf: installed is terminal client then file
// client, and available adds a third digit for both. So "installed=01" means that only the file
// client was found.
const char kPortageWithHalyard[] =
    "installed=11 blrd=0 both=1 available=111 partner=Halyard transfer=6\n"
    "terminal=$D/Halyard\nfile=$D/Portage\nblrd=\n";
const char kPortageAlone[] =
    "installed=01 blrd=0 both=0 available=010 partner=- transfer=6\n"
    "terminal=\nfile=$D/Portage\nblrd=\n";

// Each row changes one circumstance. A file "portage" run as Portage looks for "halyard" in the
// same spelling. The name prtgcl holds nothing to replace, so the candidate is the program itself
// and the Halyard beside it stays unnoticed. Under the name blrd no client is installed, yet the
// file client counts as available. The "drop" row expects two reports, one before and one after
// the terminal client is turned off.
const DetectCase kDetectCases[] = {
    {"portage_with_halyard", "Portage", "Portage", {{"Halyard", kExecutable}}, "", kPortageWithHalyard},
    {"portage_alone", "Portage", "Portage", {}, "", kPortageAlone},
    {"halyard_with_portage", "Halyard", "Halyard", {{"Portage", kExecutable}}, "",
     "installed=11 blrd=0 both=1 available=111 partner=Portage transfer=6\n"
     "terminal=$D/Halyard\nfile=$D/Portage\nblrd=\n"},
    {"halyard_alone", "Halyard", "Halyard", {}, "",
     "installed=10 blrd=0 both=0 available=100 partner=- transfer=6\n"
     "terminal=$D/Halyard\nfile=\nblrd=\n"},
    {"blank_in_folder_name", "Portage", "my apps/Portage", {{"my apps/Halyard", kExecutable}}, "",
     "installed=11 blrd=0 both=1 available=111 partner=Halyard transfer=6\n"
     "terminal=$D/my apps/Halyard\nfile=$D/my apps/Portage\nblrd=\n"},
    {"lower_case_installs", "Portage", "portage", {{"halyard", kExecutable}}, "",
     "installed=11 blrd=0 both=1 available=111 partner=Halyard transfer=6\n"
     "terminal=$D/halyard\nfile=$D/portage\nblrd=\n"},
    {"blrd_in_another_case", "blrd", "blrd", {{"Halyard", kExecutable}}, "",
     "installed=00 blrd=1 both=0 available=010 partner=- transfer=9\n"
     "terminal=\nfile=\nblrd=$D/blrd\n"},
    {"another_name", "Gangplank", "Portage", {{"Halyard", kExecutable}}, "",
     "installed=00 blrd=0 both=0 available=000 partner=- transfer=6\n"
     "terminal=\nfile=\nblrd=\n"},
    {"folder_holds_the_name", "Portage", "Portage/Portage", {{"Portage/Halyard", kExecutable}}, "",
     "installed=11 blrd=0 both=1 available=111 partner=Halyard transfer=6\n"
     "terminal=$D/Portage/Halyard\nfile=$D/Portage/Portage\nblrd=\n"},
    // The candidate is the program itself: no partner.
    {"file_name_lacks_the_name", "Portage", "prtgcl", {{"Halyard", kExecutable}}, "",
     "installed=01 blrd=0 both=0 available=010 partner=- transfer=6\n"
     "terminal=\nfile=$D/prtgcl\nblrd=\n"},
    {"partner_is_a_folder", "Portage", "Portage", {{"Halyard", kFolder}}, "", kPortageAlone},
    {"partner_not_executable", "Portage", "Portage", {{"Halyard", kPlainFile}}, "", kPortageAlone},
    {"partner_links_to_this_program", "Portage", "Portage", {{"Halyard", kLinkToSelf}}, "", kPortageAlone},
    {"own_path_unreadable", "Portage", "Portage", {{"Halyard", kExecutable}}, "unreadable",
     "installed=01 blrd=0 both=0 available=010 partner=- transfer=6\n"
     "terminal=\nfile=\nblrd=\n"},
    {"partner_turned_off", "Portage", "Portage", {{"Halyard", kExecutable}}, "drop",
     "installed=11 blrd=0 both=1 available=111 partner=Halyard transfer=6\n"
     "terminal=$D/Halyard\nfile=$D/Portage\nblrd=\n"
     "installed=01 blrd=0 both=0 available=010 partner=- transfer=6\n"
     "terminal=\nfile=$D/Portage\nblrd=\n"},
};

std::string Substitute(std::string text, const std::string& folder)
{
    // The search goes on behind the inserted folder, so a folder that itself contains "$D" is not
    // expanded again. With folder "/tmp/x", "$D/a" becomes "/tmp/x/a" and the next search starts
    // at index 6.
    for (size_t at = text.find("$D"); at != std::string::npos; at = text.find("$D", at + folder.size()))
        text.replace(at, 2, folder);
    return text;
}

// Creates the folder for every prefix that ends at a slash, outermost first: "my apps/Halyard"
// needs "my apps", while "Halyard" needs none. The result of mkdir is ignored because the probe's
// own path may already have made the folder.
void MakeParents(const twtest::TempDir& dir, const std::string& path)
{
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(dir.File(path.substr(0, slash)).c_str(), 0755);
}

class SiblingDetection : public ::testing::TestWithParam<DetectCase> {};

// Builds a folder for the row, copies the probe into it, places the neighbours and compares what
// the copy prints. The probe has to run as its own process, since detection starts from the path
// of the running file.
TEST_P(SiblingDetection, FindsOnlyAnotherExecutableBeside)
{
    const DetectCase& c = GetParam();
    twtest::TempDir dir("sibling");
    MakeParents(dir, c.own);
    std::string own = dir.File(c.own);
    // A copy, not a link: /proc/self/exe names the file that runs.
    ASSERT_EQ(twtest::RunProcess({"cp", TW_SIBLING_PROBE, own}).exitCode, 0);
    for (const Beside& b : c.beside) {
        MakeParents(dir, b.path);
        std::string path = dir.File(b.path);
        // The executable and the plain file have the same content and differ only in mode, 0755
        // against 0644. The link points back at the probe's copy, so it is executable but not
        // another program.
        switch (b.kind) {
        case kExecutable: dir.Write(b.path, "#!/bin/sh\n", 0755); break;
        case kPlainFile: dir.Write(b.path, "#!/bin/sh\n", 0644); break;
        case kFolder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
        case kLinkToSelf: ASSERT_EQ(symlink(own.c_str(), path.c_str()), 0); break;
        }
    }
    // An empty mode is still passed as an argument; it matches neither of the probe's modes and
    // gives a single report.
    twtest::ProcessResult run = twtest::RunProcess({own, c.application, c.mode});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Everything is compared, paths included, after "$D" has been filled in with this run's
    // folder.
    EXPECT_EQ(run.output, Substitute(c.expected, dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SiblingDetection, ::testing::ValuesIn(kDetectCases), twtest::NameOfCase());

}  // namespace
