/*
 * Runs the updater end to end against a loopback HTTPS server, with packages built by tar and
 * signed during the test, and an installation kept in a temporary folder. The usual path is
 * publish, which builds, serves and signs a package and returns its manifest, then serve_manifest,
 * then checked for the Release, then the install. Faults are put in between those steps, by
 * changing the manifest, the settings, the Release or the server's answer. These tests share the
 * fixture's settings, layout and package path, and publish overwrites the last of these. The tests
 * without the fixture need no server: they cover Service without a key, start-up clearing and the
 * location of the running program.
 */
#include "updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/json.hpp"
#include "base/process/child_process.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/https_test_server.hpp"
#include "tests/support/minisign_signer.hpp"
#include "tests/support/temp_folder.hpp"
#include "updater/install_layout.hpp"
#include "updater/minisign.hpp"
#include "updater/service.hpp"

#include <future>
#include <mutex>

namespace updater {
namespace {

using testing_support::error_of;
using testing_support::value_of;
namespace fs = std::filesystem;
using testing_support::CannedResponse;
using testing_support::HttpsTestServer;
using testing_support::MinisignSigner;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// A platform key sure to differ from this machine's: linux-x86_64 on linux-aarch64, and
// linux-aarch64 on anything else.
std::string other_platform() { return platform_key() == "linux-aarch64" ? "linux-x86_64" : "linux-aarch64"; }

// Returns its argument so that the fixture can make the certificate while it initializes `tls`,
// ahead of `server`, whose constructor is given the paths of the two files.
fs::path with_certificate(const fs::path& folder) {
    fs::create_directories(folder);
    testing_support::make_loopback_certificate(folder);
    return folder;
}

// An installed version: versions/<version>/bin/orvane, a script that names its version.
fs::path install_version(const InstallLayout& layout, const std::string& version) {
    const fs::path program = layout.version_folder(version) / "bin" / "orvane";
    write_file(program, "#!/bin/sh\necho " + version + "\n");
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// Gives each test its own server, signing key and installation, in which 0.1.10 is both the
// running version and the current one.
class UpdaterOverHttps : public ::testing::Test {
protected:
    UpdaterOverHttps()
        : tls(with_certificate(folder / "tls")), server(tls / "cert.pem", tls / "key.pem"), signer(folder / "keys") {
        layout = install_layout(folder / "data");
        const fs::path running = install_version(layout, "0.1.10");
        EXPECT_TRUE(switch_current(layout, "0.1.10"));
        settings.manifest_url = server.origin() + "/updates/tester.json";
        settings.public_key = signer.key_setting();
        settings.current_version = "0.1.10";
        settings.local_data_folder = folder / "data";
        // The path must be resolved, and canonical fails on a missing file, so this has to come
        // after install_version.
        settings.executable = fs::canonical(running);
        // The server's certificate is itself the one to trust; a test that resets this field falls
        // back to the system's store.
        settings.trusted_certificates = tls / "cert.pem";
    }

    // A package of `version` served at /packages/<name>, with its manifest entry for this platform.
    base::Json publish(const std::string& version, const std::string& name = "orvane.tar.gz") {
        // One staging folder per version, so a second publish in the same test cannot pack files
        // left from another version.
        const fs::path staging = folder / ("staging-" + version);
        write_file(staging / "bin" / "orvane", "#!/bin/sh\necho " + version + "\n");
        // tar records the mode, so the program has to be executable before it is packed.
        fs::permissions(staging / "bin" / "orvane", fs::perms::owner_all);
        write_file(staging / "share" / "orvane" / "version.txt", version);
        package = folder / name;
        base::ChildOptions tar;
        // With --directory the members are named bin/... and share/..., with no folder around
        // them, as they are to lie inside the version folder.
        tar.program = "/usr/bin/tar";
        tar.arguments = {"--create", "--gzip", "--file", package.native(), "--directory", staging.native(), "bin",
                         "share"};
        auto made = base::run_child(tar);
        EXPECT_TRUE(made && made->succeeded());
        // Tests that spoil the download answer this same path again, which replaces the good
        // package served here.
        server.answer("/packages/" + name, CannedResponse{200, "", read_file(package), std::nullopt});
        // Signed as the release step signs: the trusted comment names the version and the platform.
        const std::string signature = signer.sign(package, signed_comment(version));
        return base::Json{{"version", version},
                          {"notes", "Sharper cuts."},
                          {"pub_date", "2026-12-16T12:00:00Z"},
                          {"platforms",
                           {{std::string(platform_key()),
                             {{"url", server.origin() + "/packages/" + name}, {"signature", signature}}}}}};
    }

    // Builds text such as "version:0.1.11 platform:linux-x86_64". Passing a platform gives a
    // signature that is genuine but meant for another machine.
    static std::string signed_comment(const std::string& version, std::string_view platform = platform_key()) {
        return "version:" + version + " platform:" + std::string(platform);
    }

    // Lets a test take the genuine signature of one version and attach it to the Release of
    // another.
    static std::string signature_of(const base::Json& manifest) {
        return manifest["platforms"][std::string(platform_key())]["signature"].get<std::string>();
    }

    // The path must stay the one that settings.manifest_url ends in, or check would ask for
    // something the server has no answer for.
    void serve_manifest(const base::Json& manifest) {
        server.answer("/updates/tester.json", CannedResponse{200, "", base::dump_compact(manifest), std::nullopt});
    }

    // For tests in which the offer is taken for granted. It uses EXPECT because ASSERT returns
    // without a value, which a function returning Release cannot do; after a failure the test goes
    // on with an empty Release.
    Release checked() {
        auto found = check(settings, std::chrono::seconds(10));
        EXPECT_TRUE(found) << found.error();
        EXPECT_TRUE(found && *found);
        // There are two layers to open: the Result, and the optional inside it, which is empty
        // when nothing newer is offered.
        return found && *found ? **found : Release{};
    }

    // Reads the link's own text and does not resolve it, so the comparisons also hold the link to
    // its relative form, such as versions/0.1.10.
    std::string current_target() const { return fs::read_symlink(layout.current()).native(); }

    // Every entry of the installation with its kind and link target: equal listings mean nothing changed.
    std::vector<std::string> installation() const {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(layout.root)) {
            std::string line = fs::relative(entry.path(), layout.root).native();
            // Links are tested first because is_directory follows them: `current` would otherwise
            // be listed as a plain folder, and a switch to another version would not show.
            if (entry.is_symlink()) {
                line += " -> " + fs::read_symlink(entry.path()).native();
            } else if (entry.is_directory()) {
                line += "/";
            } else {
                line += " " + std::to_string(entry.file_size());
            }
            entries.push_back(line);
        }
        // Directory iteration has no fixed order, so two listings can be compared only once they
        // are sorted.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Members are initialized in the order declared here, whatever the constructor's list says.
    // `folder` must come first, since the others are built from paths in it, and `tls` must come
    // before `server`.
    TempFolder folder;
    fs::path tls;
    HttpsTestServer server;
    MinisignSigner signer;
    InstallLayout layout;
    Settings settings;
    // The archive built last. The fault cases sign it again or serve its bytes altered, so they
    // rely on a publish just before.
    fs::path package;
};

// The pair 0.1.9 and 0.1.10 tells a comparison of numbers from one of text, in which 0.1.9 would
// sort higher. The pair 0.2.0 and 0.1.99 shows that the middle number outweighs the last.
TEST_F(UpdaterOverHttps, OnlyANewerVersionIsOffered) {
    struct Case {
        const char* current;
        const char* offered;
        bool offer;
    };
    for (const Case c : {Case{"0.1.9", "0.1.10", true}, Case{"0.1.10", "0.1.11", true}, Case{"0.1.10", "0.1.10", false},
                         Case{"0.1.11", "0.1.10", false}, Case{"0.2.0", "0.1.99", false}}) {
        SCOPED_TRACE(std::string(c.current) + " offered " + c.offered);
        settings.current_version = c.current;
        serve_manifest(publish(c.offered));
        const auto found = check(settings, std::chrono::seconds(10));
        // An equal or older version is still a successful check; only the optional inside is
        // empty.
        ASSERT_TRUE(found) << found.error();
        ASSERT_EQ(found->has_value(), c.offer);
        if (c.offer) {
            EXPECT_EQ((*found)->version, c.offered);
            EXPECT_EQ((*found)->notes, "Sharper cuts.");
        }
    }
}

// The cases run in order on one server, each replacing the manifest answer of the one before. The
// settings stay good throughout, so what is served is the only cause of failure.
TEST_F(UpdaterOverHttps, AManifestThatCannotBeUsedFailsTheCheck) {
    struct Case {
        const char* name;
        std::function<void()> serve;
        const char* error_part;
    };
    const Case cases[] = {
        {"no entry for this platform",
         [&] {
             base::Json manifest = publish("0.1.11");
             // The right side copies the entry before the assignment drops the old platforms. The
             // entry stays complete under a foreign key, so it is the lookup of this platform that
             // fails.
             manifest["platforms"] = {{"darwin-aarch64", manifest["platforms"][std::string(platform_key())]}};
             serve_manifest(manifest);
         },
         "no download address and signature for linux-"},
        {"entry without a signature",
         [&] {
             base::Json manifest = publish("0.1.11");
             // The url stays, which shows that an address without a signature is not enough.
             manifest["platforms"][std::string(platform_key())].erase("signature");
             serve_manifest(manifest);
         },
         "no download address and signature"},
        {"no version", [&] { serve_manifest(base::Json{{"notes", "x"}}); }, "gives no valid version"},
        {"not JSON", [&] { server.answer("/updates/tester.json", CannedResponse{200, "", "<html>", std::nullopt}); },
         "not a JSON object"},
        {"not found", [&] { server.answer("/updates/tester.json", CannedResponse{404, "", "", std::nullopt}); },
         "404"},
        {"a redirect to http",
         [&] {
             // The redirect leaves https, and the check has to end in an error. The target is a
             // loopback address, so even a followed redirect would stay on this machine.
             server.answer("/updates/tester.json",
                           CannedResponse{302, "Location: http://127.0.0.1:9/updates/tester.json\r\n", "", std::nullopt});
         },
         "http"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        const auto found = check(settings, std::chrono::seconds(10));
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().find(c.error_part), std::string::npos) << found.error();
    }
}

TEST_F(UpdaterOverHttps, TheSystemTrustStoreRefusesTheTestCertificate) {
    serve_manifest(publish("0.1.11"));
    // Without a certificate file the system's store decides, and it does not hold the certificate
    // just made for this test.
    settings.trusted_certificates.reset();
    // Reading the system's whole certificate store is slow under the sanitizers on a loaded
    // machine; the answer must be the refusal, however long it takes to come.
    const auto found = check(settings, std::chrono::seconds(60));
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find("certificate"), std::string::npos) << found.error();
}

TEST_F(UpdaterOverHttps, WithoutAKeyNothingIsFetchedOrInstalled) {
    serve_manifest(publish("0.1.11"));
    const Release release = checked();
    // The key is cleared only after checked has run, so the install below is given a valid Release
    // and has nothing but the missing key to refuse.
    settings.public_key.clear();
    const auto found = check(settings, std::chrono::seconds(10));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), kUpdatesOff);
    const auto installed = download_and_install(settings, release, {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), kUpdatesOff);
    EXPECT_FALSE(fs::exists(layout.version_folder("0.1.11")));
}

TEST_F(UpdaterOverHttps, AVerifiedPackageBecomesCurrentBesideTheRunningVersion) {
    serve_manifest(publish("0.1.11"));
    const Release release = checked();
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    const auto installed = download_and_install(
        settings, release,
        Progress{[&](std::optional<std::uint64_t> length) { announced = length; },
                 [&](std::size_t length) { received += length; }});
    ASSERT_TRUE(installed) << installed.error();
    // `announced` is an optional, and an empty one equals no number, so this also proves that the
    // start was reported with a length.
    EXPECT_EQ(announced, fs::file_size(package));
    EXPECT_EQ(received, fs::file_size(package));
    EXPECT_EQ(current_target(), "versions/0.1.11");
    // Reads through the link, which proves that `current` leads to the unpacked files and not
    // merely that its text has changed.
    EXPECT_EQ(read_file(layout.current() / "share" / "orvane" / "version.txt"), "0.1.11");
    // The running version stays until the next start; the download is gone.
    EXPECT_TRUE(fs::exists(layout.version_folder("0.1.10") / "bin" / "orvane"));
    for (const auto& entry : fs::directory_iterator(layout.root)) {
        EXPECT_FALSE(entry.path().filename().native().starts_with(".download-")) << entry.path();
    }

    // Plays the next start: the program now runs from where `current` leads, so 0.1.10 is neither
    // current nor running and may go.
    remove_replaced_versions(layout, fs::canonical(layout.current()));
    EXPECT_FALSE(fs::exists(layout.version_folder("0.1.10")));
    EXPECT_TRUE(fs::exists(layout.version_folder("0.1.11")));
}

// Each case starts from a good release of 0.1.11 and breaks one thing, either the signature in the
// Release or the server's answer for the package.
TEST_F(UpdaterOverHttps, AFaultyDownloadLeavesTheInstallationUntouched) {
    struct Case {
        const char* name;
        // Called after the check has succeeded, so the fault meets download_and_install alone.
        std::function<void(Release&)> spoil;
        std::string error_part;
    };
    // A download that stops moving gives up after this period; every fault is told within it
    // and a few seconds' margin for a loaded machine.
    settings.download_stall = {1024, std::chrono::seconds(1)};
    // One second of stall and four of margin: each case has to fail within 5 seconds.
    const auto time_limit = settings.download_stall.period + std::chrono::seconds(4);
    // The first case publishes 0.1.9 under the same file name, so the bytes served do match the
    // signature, and only the signed version, older than the running 0.1.10, gives it away. The
    // signature cases that follow it sign the unchanged 0.1.11 package with another comment, so
    // there too the comment alone is at fault.
    const Case cases[] = {
        {"a genuinely signed older package announced as newer",
         [&](Release& release) { release.signature = signature_of(publish("0.1.9")); },
         "The update's signature is for version 0.1.9, which is not newer than this version of Orvane."},
        {"a package signed for another newer version",
         [&](Release& release) { release.signature = signer.sign(package, signed_comment("0.1.12")); },
         "The update's signature is for version 0.1.12, not for the version 0.1.11 that the update manifest offers."},
        {"a signature whose comment names no version",
         [&](Release& release) { release.signature = signer.sign(package, "timestamp:1\tfile:orvane-0.1.11.tar.gz"); },
         kUnsignedVersion},
        {"a genuine package for the other platform",
         [&](Release& release) { release.signature = signer.sign(package, signed_comment("0.1.11", other_platform())); },
         "The update's signature is for the platform " + other_platform() + ", not for this computer's (" +
             std::string(platform_key()) + "): it was not installed."},
        {"a signature whose comment names no platform",
         [&](Release& release) { release.signature = signer.sign(package, "version:0.1.11"); }, kUnsignedPlatform},
        {"a server that stops sending mid-package",
         [&](Release&) {
             // The last field makes the server stop after half of the package. The download then
             // has to end through the speed limit, which the expected message quotes as 1024 bytes
             // a second for 1 s.
             server.answer("/packages/orvane.tar.gz",
                           CannedResponse{200, "", read_file(package), std::nullopt, fs::file_size(package) / 2});
         },
         "The download stalled: less than 1024 bytes a second arrived for 1 s."},
        {"tampered package",
         [&](Release&) {
             std::string bytes = read_file(package);
             // Flipping one bit keeps the length as it was, so the transfer itself completes and
             // the mismatch is left to the signature to find.
             bytes[bytes.size() / 2] ^= 1;
             server.answer("/packages/orvane.tar.gz", CannedResponse{200, "", bytes, std::nullopt});
         },
         kPackageMismatch},
        {"truncated download",
         [&](Release&) {
             // Half of the bytes are sent under the full length, so the transfer ends short of
             // what was announced.
             const std::string bytes = read_file(package);
             server.answer("/packages/orvane.tar.gz",
                           CannedResponse{200, "", bytes.substr(0, bytes.size() / 2), bytes.size()});
         },
         "failed"},
        {"signed by another key",
         [&](Release& release) { release.signature = MinisignSigner(folder / "stranger").sign(package); }, kOtherKey},
        {"legacy signature", [&](Release& release) { release.signature = signer.sign_legacy(package); },
         kLegacySignature},
        {"package redirected to http",
         [&](Release&) {
             server.answer("/packages/orvane.tar.gz",
                           CannedResponse{301, "Location: http://127.0.0.1:9/orvane.tar.gz\r\n", "", std::nullopt});
         },
         "http"},
    };
    // Taken once, before the first case: whatever any case leaves behind makes its comparison
    // fail.
    const std::vector<std::string> before = installation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Publishing anew for each case restores the package and the manifest that the case before
        // may have replaced.
        serve_manifest(publish("0.1.11"));
        Release release = checked();
        c.spoil(release);
        const auto began = std::chrono::steady_clock::now();
        const auto installed = download_and_install(settings, release, {});
        EXPECT_LT(std::chrono::steady_clock::now() - began, time_limit);
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
        // No partial download, no half version: the installation as it was.
        EXPECT_EQ(installation(), before);
    }
}

// A power cut after the switch must not leave `current` naming files that never reached the
// disk: every file and folder of the new version is flushed, and its rename into versions/
// too, before `current` is renamed.
TEST_F(UpdaterOverHttps, EveryPartOfTheNewVersionIsFlushedBeforeCurrentIsSwitched) {
    // Holds the traced steps in the order they happened, as "flush <path>" or "rename <from> ->
    // <to>". The checks below compare positions in this list.
    std::vector<std::string> steps;
    settings.disk_trace = [&](const std::string& step) { steps.push_back(step); };
    serve_manifest(publish("0.1.11"));
    // The empty Progress holds two null callbacks, and the install has to succeed without them.
    const auto installed = download_and_install(settings, checked(), {});
    ASSERT_TRUE(installed) << installed.error();

    // Gives the first position of a step, or steps.size() when it is absent. A missing flush
    // therefore counts as later than everything and fails the "less than" checks.
    const auto position = [&](const std::string& step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    const fs::path versions = layout.versions();
    const fs::path target = layout.version_folder("0.1.11");
    // The rename that moves the finished staging folder to its final name under versions/.
    const auto put_in_place = std::find_if(steps.begin(), steps.end(), [&](const std::string& step) {
        return step.starts_with("rename ") && step.ends_with(" -> " + target.native());
    });
    ASSERT_NE(put_in_place, steps.end());
    // Cuts out <from>: 7 is the length of "rename " and 4 that of " -> ". For "rename /a -> /b",
    // 15 characters long, 15 - 7 - 4 - 2 leaves 2, which gives "/a".
    const fs::path staging = put_in_place->substr(7, put_in_place->size() - 7 - 4 - target.native().size());
    const auto placed = put_in_place - steps.begin();
    // The rename that puts the new link in place as `current`; this too is steps.size() when no
    // such step was traced.
    const auto switched = std::find_if(steps.begin(), steps.end(), [&](const std::string& step) {
        return step.starts_with("rename ") && step.ends_with(" -> " + layout.current().native());
    }) - steps.begin();

    std::vector<fs::path> parts = {staging};
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        // The files were flushed before the move, so the trace knows them by their staging paths.
        // The listing comes from the final folder and is mapped back to those names.
        parts.push_back(staging / fs::relative(entry.path(), target));
    }
    // The six are the staging folder, bin, bin/orvane, share, share/orvane and
    // share/orvane/version.txt. The count keeps the loop below from passing on an empty listing.
    ASSERT_GE(parts.size(), 6u) << "bin, share, their files and the folder itself";
    for (const fs::path& part : parts) {
        SCOPED_TRACE(part);
        EXPECT_LT(position("flush " + part.native()), placed);
    }
    // A folder's flush covers the names in it at that moment, so versions/ has to be flushed after
    // the rename into it and before the switch. Were that flush missing, this check would pass and
    // the next one would fail.
    EXPECT_GT(position("flush " + versions.native()), placed);
    EXPECT_LT(position("flush " + versions.native()), switched);
    // Proves that the switch was traced at all; without it the position would equal steps.size()
    // and the check above would mean little.
    EXPECT_LT(switched, static_cast<std::ptrdiff_t>(steps.size()));
    // `current` is an entry of the root folder, so the root has to be flushed after the switch, or
    // a power cut could undo it.
    EXPECT_EQ(steps.back(), "flush " + layout.root.native());
}

TEST_F(UpdaterOverHttps, ACopyOutsideTheInstallationDoesNotReplaceItself) {
    serve_manifest(publish("0.1.11"));
    const Release release = checked();
    // A path outside the installation, as for a program run from a build folder. The release is
    // valid, so the location alone has to stop the install.
    settings.executable = folder / "build" / "orvane";
    const auto installed = download_and_install(settings, release, {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), kNotInstalled);
    EXPECT_EQ(current_target(), "versions/0.1.10");
}

TEST_F(UpdaterOverHttps, APackageWithoutTheProgramIsNotSwitchedIn) {
    const fs::path empty = folder / "empty";
    // The archive gets only share, and so no bin/orvane.
    write_file(empty / "share" / "readme", "nothing to run");
    package = folder / "empty.tar.gz";
    base::ChildOptions tar;
    tar.program = "/usr/bin/tar";
    tar.arguments = {"--create", "--gzip", "--file", package.native(), "--directory", empty.native(), "share"};
    ASSERT_TRUE(base::run_child(tar));
    // Calls the unpack step directly, without download or signature. The last argument is the
    // running version's folder, two levels above the program: versions/0.1.10/bin/orvane gives
    // versions/0.1.10.
    const auto unpacked = unpack_version(layout, package, "0.1.11", settings.executable.parent_path().parent_path());
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), "The update package holds no Orvane program.");
    EXPECT_EQ(current_target(), "versions/0.1.10");
    // The one entry left is 0.1.10. Counting entries also catches a staging folder left under a
    // temporary name, which a look at versions/0.1.11 would miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(layout.versions()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterOverHttps, APackagesFilesLoseSetuidSetgidAndWriteAccessForOthers) {
    struct Case {
        const char* path;
        mode_t packed;
        mode_t installed;
    };
    // Each expected mode is the packed one masked with 0755: 06777 becomes 0755, 0666 becomes
    // 0644, and 01775 loses the sticky bit as well as the group's write access.
    const Case cases[] = {
        {"bin/orvane", 04755, 0755},
        {"bin/helper", 06777, 0755},
        {"share/orvane/notes.txt", 0666, 0644},
        {"share/orvane", 0777, 0755},
        {"share", 01775, 0755},
    };
    const fs::path staging = folder / "hostile";
    write_file(staging / "bin" / "orvane", "#!/bin/sh\necho 0.1.11\n");
    write_file(staging / "bin" / "helper", "#!/bin/sh\n");
    write_file(staging / "share" / "orvane" / "notes.txt", "notes");
    // chmod is not subject to the umask, so the archive gets exactly these modes, whatever the
    // environment of the test run.
    for (const Case& c : cases) ASSERT_EQ(::chmod((staging / c.path).c_str(), c.packed), 0) << c.path;
    package = folder / "hostile.tar.gz";
    base::ChildOptions tar;
    tar.program = "/usr/bin/tar";
    tar.arguments = {"--create", "--gzip", "--file", package.native(), "--directory", staging.native(), "bin", "share"};
    auto made = base::run_child(tar);
    ASSERT_TRUE(made && made->succeeded());
    const auto unpacked = unpack_version(layout, package, "0.1.11", settings.executable.parent_path().parent_path());
    ASSERT_TRUE(unpacked) << unpacked.error();
    for (const Case& c : cases) {
        struct stat status {};
        // lstat looks at the entry itself and would not follow a link put in its place.
        ASSERT_EQ(::lstat((layout.version_folder("0.1.11") / c.path).c_str(), &status), 0) << c.path;
        // The mask drops the file type but keeps setuid, setgid and sticky, which a mask of 0777
        // would hide.
        EXPECT_EQ(status.st_mode & 07777, c.installed) << c.path;
    }
}

// The page adds chunk lengths to the announced length: the reports must arrive in order and
// sum to the package's size, however they are batched.
TEST_F(UpdaterOverHttps, TheServiceReportsTheStartTheChunksAndTheEndInOrder) {
    serve_manifest(publish("0.1.11"));
    std::mutex mutex;
    std::vector<base::Json> events;
    // The runner calls the work at once on this thread, where the shell would use a worker. The
    // other callback collects each event's payload.
    Service service(
        settings, [](std::function<void()> work) { work(); },
        [&](const std::string& event, const base::Json& payload) {
            EXPECT_EQ(event, kProgressEvent);
            std::lock_guard lock(mutex);
            events.push_back(payload);
        });
    // Turns an answer given through a Responder into a return value. The shared pointer keeps the
    // promise alive as long as the callback that fills it, and get() waits, so a call that gave no
    // answer would hang here.
    auto ask = [](const std::function<void(base::Responder)>& call) {
        auto answer = std::make_shared<std::promise<base::Result<base::Json>>>();
        call(base::Responder([answer](base::Result<base::Json> given) { answer->set_value(std::move(given)); }));
        return answer->get_future().get();
    };

    // Service installs what its own check has found, so an install before any check is refused.
    // The refusal must send no event either, since the first one recorded has to be Started.
    const base::Result<base::Json> refused = ask([&](base::Responder responder) { service.download_and_install(std::move(responder)); });
    EXPECT_EQ(error_of(refused), "No update has been found to install.");
    const base::Result<base::Json> found = ask([&](base::Responder responder) { service.check(std::chrono::seconds(10), std::move(responder)); });
    ASSERT_TRUE(found.has_value()) << error_of(found);
    // The page's names differ from the manifest's: pub_date arrives as date, and the running
    // version is added as currentVersion.
    EXPECT_EQ(value_of(found), (base::Json{{"version", "0.1.11"}, {"currentVersion", "0.1.10"}, {"notes", "Sharper cuts."},
                                      {"date", "2026-12-16T12:00:00Z"}}));
    const base::Result<base::Json> installed = ask([&](base::Responder responder) { service.download_and_install(std::move(responder)); });
    ASSERT_TRUE(installed.has_value()) << error_of(installed);

    std::lock_guard lock(mutex);
    // At least Started, one Progress and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (base::Json{{"event", "Started"}, {"data", {{"contentLength", fs::file_size(package)}}}}));
    EXPECT_EQ(events.back(), (base::Json{{"event", "Finished"}}));
    std::uint64_t sum = 0;
    // Leaves out the first and the last event, which were checked above; each one between must be
    // a Progress.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress");
        sum += events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(sum, fs::file_size(package));
}

TEST(UpdaterService, ABuildWithoutAKeyOffersNothingAndSaysWhyItInstallsNothing) {
    Settings settings;
    settings.current_version = "0.1.10";
    settings.manifest_url = "https://127.0.0.1:9/updates/tester.json";
    Service service(settings, [](std::function<void()> work) { work(); }, [](const std::string&, const base::Json&) {});
    // Starts as an error, so a check that never answered would fail the expectation below.
    base::Result<base::Json> checked = base::error("no answer");
    service.check(std::chrono::seconds(1), base::Responder([&](base::Result<base::Json> answer) { checked = std::move(answer); }));
    EXPECT_TRUE(checked.has_value());
    // The free function check reports kUpdatesOff without a key, whereas Service answers null, the
    // same as having no update. The reason is told only when an install is asked for.
    EXPECT_TRUE(value_of(checked).is_null());
    base::Result<base::Json> installed = base::error("no answer");
    service.download_and_install(base::Responder([&](base::Result<base::Json> answer) { installed = std::move(answer); }));
    EXPECT_FALSE(installed.has_value());
    EXPECT_EQ(error_of(installed), "Updates are turned off in this build of Orvane: it has no update key.");
}

TEST(InstallLayout, StartUpClearsReplacedVersionsAndLeftovers) {
    TempFolder folder;
    const InstallLayout layout = install_layout(folder.path());
    for (const char* version : {"0.1.8", "0.1.9", "0.1.10", "0.1.11"}) install_version(layout, version);
    ASSERT_TRUE(switch_current(layout, "0.1.11"));
    // Leftovers of an interrupted unpack and an interrupted download. The first lies in versions/
    // and the second in the root, so both folders have to be cleared.
    write_file(layout.versions() / ".unpack-abc123" / "bin" / "orvane", "half");
    write_file(layout.root / ".download-abc123", "partial");

    // Still running 0.1.10 (the restart has not happened yet): it stays too.
    remove_replaced_versions(layout, layout.version_folder("0.1.10"));
    std::set<std::string> left;
    // Collects every name in versions/, so a surviving .unpack- folder would break the comparison
    // too.
    for (const auto& entry : fs::directory_iterator(layout.versions())) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"0.1.10", "0.1.11"}));
    EXPECT_FALSE(fs::exists(layout.root / ".download-abc123"));
    EXPECT_EQ(fs::read_symlink(layout.current()), "versions/0.1.11");
}

TEST(InstallLayout, OnlyAProgramInsideAVersionFolderRunsFromTheInstallation) {
    TempFolder folder;
    const InstallLayout layout = install_layout(folder.path());
    const fs::path program = fs::canonical(install_version(layout, "0.1.10"));
    EXPECT_EQ(running_version_folder(layout, program), program.parent_path().parent_path());
    // The first path lies outside the installation, the second lacks the version folder and the
    // third lacks bin. The last two start from the resolved versions/ folder, so a link in the
    // temporary path cannot be why they are refused.
    for (const fs::path& elsewhere : {folder / "build" / "orvane", fs::canonical(layout.versions()) / "bin" / "orvane",
                                      fs::canonical(layout.versions()) / "0.1.10" / "orvane"}) {
        SCOPED_TRACE(elsewhere);
        EXPECT_FALSE(running_version_folder(layout, elsewhere));
    }
}

}  // namespace
}  // namespace updater
