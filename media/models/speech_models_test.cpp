/*
 * Exercises model hashing, the catalogue and the install, status and removal of speech models on
 * real files. The digest tests compare results with the sha256sum tool and stop a job in the
 * middle of hashing. The fixture then builds a small catalogue whose entries point at a loopback
 * server, so each install runs a real curl child and leaves its files under a temporary folder.
 * Tests prepare the disk, call one operation and inspect its result, the files left behind, the
 * requests the server saw and the events the fake application collected.
 */
#include "media/models/speech_models.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "base/job_stop.hpp"
#include "base/process/child_process.hpp"
#include "base/process/running_children.hpp"
#include "media/models/model_digest.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/own_process.hpp"
#include "tests/support/range_http_server.hpp"
#include "tests/support/temp_folder.hpp"

namespace media {
namespace {

namespace fs = std::filesystem;
using base::Json;
using testing_support::RangeHttpServer;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

/** Bytes that differ from position to position, so a misplaced resume shows in the digest. */
std::string payload(std::size_t size) {
    // A linear congruential generator with a fixed seed, so a given size gives the same bytes on
    // every run. The unsigned state wraps at 32 bits by definition. The top byte is taken because
    // the low byte of such a generator repeats every 256 steps, which would hide a block misplaced
    // by a multiple of 256.
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

/** The digest as Debian's coreutils compute it, independent of ours. */
std::string reference_sha256(const fs::path& path) {
    base::ChildOptions options;
    options.program = "/usr/bin/sha256sum";
    options.arguments = {path.string()};
    auto outcome = base::run_child(options);
    // A failure returns text that cannot equal a digest, so the comparison in the caller fails
    // visibly.
    if (!outcome || !outcome->succeeded()) return "sha256sum failed";
    // The tool prints 64 hexadecimal digits, then the file name; only the digits are kept.
    return outcome->standard_output.substr(0, 64);
}

TEST(ModelDigest, MatchesCoreutilsAroundTheChunkSize) {
    TempFolder folder;
    // Covers the empty file, a single byte, one byte on either side of a full chunk, and three
    // full chunks with a tail of five bytes, where a reading loop is likeliest to drop or repeat
    // data.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kDigestChunkBytes - 1, kDigestChunkBytes,
                             kDigestChunkBytes + 1, 3 * kDigestChunkBytes + 5}) {
        SCOPED_TRACE(size);
        fs::path file = folder / ("file-" + std::to_string(size));
        write_file(file, payload(size));
        auto digest = sha256_file(file);
        ASSERT_TRUE(digest) << digest.error();
        EXPECT_EQ(*digest, reference_sha256(file));
    }
}

TEST(ModelDigest, ReadFailuresGiveTheSystemText) {
    TempFolder folder;
    auto missing = sha256_file(folder / "absent.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // On Linux a directory can be opened for reading and fails only at the read itself, so this
    // reaches a later failure than the absent file above.
    auto directory = sha256_file(folder.path());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

// A model check runs on a job's worker: asked to stop (the application is closing, or the
// page that asked has gone), it ends between two reads instead of reading on through a model
// file that takes minutes to hash. The file here is a sparse 64 GiB, whose digest would take
// minutes.
TEST(ModelDigest, AJobAskedToStopEndsBetweenTwoReads) {
    TempFolder folder;
    const fs::path large = folder / "large.bin";
    { std::ofstream(large.string()); }
    // Growing the empty file leaves a hole instead of written blocks, so the size costs almost no
    // disk space. The cast comes before the shift because 64 << 30 does not fit in an int.
    fs::resize_file(large, std::uintmax_t{64} << 30);
    auto job = std::make_shared<base::JobStop>();
    // Written by the worker and read only after the join, so it needs no lock. Being optional, it
    // also shows whether the worker stored a result at all.
    std::optional<base::Result<std::string>> digest;
    std::thread worker([&] {
        // sha256_file takes no job argument, so this scope object is what ties the hashing on this
        // thread to the job.
        base::WorksFor works_for(job);
        digest = sha256_file(large);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the premise: the digest is under way
    job->request();
    worker.join();
    ASSERT_TRUE(digest);
    ASSERT_FALSE(*digest);
    EXPECT_EQ(digest->error(), base::kJobStoppedText);

    // The second half uses a job that was stopped beforehand. Three chunks would hash almost at
    // once, so an error here shows that the request is noticed even when it came before the first
    // read.
    const fs::path small = folder / "small.bin";
    write_file(small, payload(3 * kDigestChunkBytes));
    base::WorksFor stopped(job);
    auto refused = sha256_file(small);
    ASSERT_FALSE(refused) << "a stopped job read the whole file";
    EXPECT_EQ(refused.error(), base::kJobStoppedText);
}

TEST(ModelCatalogue, BuiltInEntriesAndExactIds) {
    const ModelCatalogue& catalogue = whisper_models();
    // An assertion that ends the test, because the lines below index both entries.
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0].id, kDefaultModelId);
    EXPECT_EQ(catalogue[0].file_name, "ggml-large-v3-turbo.bin");
    EXPECT_EQ(catalogue[0].size, 1624555275u);
    EXPECT_EQ(catalogue[0].sha256, "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69");
    EXPECT_EQ(catalogue[1].id, "large-v3");
    EXPECT_EQ(catalogue[1].file_name, "ggml-large-v3.bin");
    // Larger than 2,147,483,647, so a signed 32-bit size could not hold it.
    EXPECT_EQ(catalogue[1].size, 3095033483u);
    EXPECT_EQ(catalogue[1].sha256, "64d182b440b98d5203c4f9bd541544d84c605196c4f7b845dfa11fb23594d1e2");
    for (const WhisperModel& model : catalogue) {
        EXPECT_TRUE(model.download_address.starts_with("https://")) << model.download_address;
        // The address has to end in the entry's own file name, which catches an entry that would
        // save one model under the name of the other.
        EXPECT_TRUE(model.download_address.ends_with("/whisper.cpp/resolve/main/" + model.file_name))
            << model.download_address;
    }
    EXPECT_NE(find_model(catalogue, "large-v3"), nullptr);
    // Lookup is exact: neither a different case nor a trailing space finds the entry.
    EXPECT_EQ(find_model(catalogue, "large-v3-TURBO"), nullptr);
    EXPECT_EQ(find_model(catalogue, "large-v3 "), nullptr);
    EXPECT_EQ(partial_download_path("/d/Whisper/ggml-large-v3-turbo.bin"), "/d/Whisper/ggml-large-v3-turbo.download");
}

// ---- models on disk, served by a loopback host -------------------------------------------

class SpeechModels : public ::testing::Test {
protected:
    static constexpr std::size_t kModelBytes = 300'000;

    // Prepares one good model and two bad copies on the host, then a catalogue in which all
    // entries expect the size and digest of the good one. What goes wrong in a test therefore
    // depends on the address chosen by the id, not on the expected values.
    void SetUp() override {
        model_bytes_ = payload(kModelBytes);
        write_file(root_ / "host" / "model.bin", model_bytes_);
        std::string damaged = model_bytes_;
        // One flipped bit in the middle keeps the length, so only the digest can reveal this copy.
        // The short copy below already differs in size.
        damaged[kModelBytes / 2] ^= 0x01;
        write_file(root_ / "host" / "damaged.bin", damaged);
        write_file(root_ / "host" / "short.bin", model_bytes_.substr(0, kModelBytes - 1));
        std::string digest = reference_sha256(root_ / "host" / "model.bin");
        server_ = std::make_unique<RangeHttpServer>(root_ / "host");
        std::string base = server_->base_address();
        // An address on a loopback port where nothing listens, for the case in which curl cannot
        // connect.
        std::string refused = "http://127.0.0.1:" + std::to_string(testing_support::closed_loopback_port()) + "/";
        // Each entry has its own file name, so the cases do not meet each other's files on disk.
        catalogue_ = {
            {"test", "ggml-test.bin", kModelBytes, digest, base + "model.bin"},
            {"damaged", "ggml-damaged.bin", kModelBytes, digest, base + "damaged.bin"},
            {"short", "ggml-short.bin", kModelBytes, digest, base + "short.bin"},
            {"absent", "ggml-absent.bin", kModelBytes, digest, base + "absent.bin"},
            {"refused", "ggml-refused.bin", kModelBytes, digest, refused + "model.bin"},
        };
        fs::create_directories(root_ / "curl-home");
        // curl reads a configuration file from HOME, and proxy variables could send the loopback
        // requests elsewhere. Both are cut off so that the machine's own setup cannot change the
        // results.
        settings_.set_environment = {{"HOME", (root_ / "curl-home").string()}};
        settings_.unset_environment = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                       "ALL_PROXY",  "all_proxy",   "no_proxy",   "NO_PROXY"};
        fs::path tools = root_ / "app" / "resources" / "whisper";
        fs::create_directories(tools);
        // Placeholder scripts that make the engine count as present; the status test takes
        // whisper-cli away again.
        for (const char* tool : {"whisper-cli", "ffmpeg", "ffprobe"}) write_file(tools / tool, "#!/bin/sh\n");
        app_.set_resource_folder(root_ / "app");
    }

    // Spelled out here instead of asking local_model_path, so that a change of the location on
    // disk makes the tests fail.
    fs::path installed(const std::string& file_name = "ggml-test.bin") const {
        return root_ / "user" / "data" / "com.velquist" / "Whisper" / file_name;
    }
    fs::path partial(const std::string& file_name = "ggml-test.bin") const {
        return partial_download_path(installed(file_name));
    }

    base::Result<void> install(std::string_view id) { return install_whisper_model(app_, id, catalogue_, settings_); }

    /** The progress events so far, as (bytes, total). */
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress() const {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
        // Checks each event while collecting it: the right name and exactly two fields. These are
        // EXPECT checks because gtest's ASSERT forms can only be used in functions that return
        // void.
        for (const auto& [name, payload] : app_.events()) {
            EXPECT_EQ(name, "model-download-progress");
            EXPECT_EQ(payload.size(), 2u);
            seen.emplace_back(payload.at("bytes").get<std::uint64_t>(), payload.at("total").get<std::uint64_t>());
        }
        return seen;
    }

    // Declared first because app_ is built from it; members are destroyed in reverse order, so the
    // folder outlives the server and the application handle.
    TempFolder root_;
    testing_support::FakeAppHandle app_{root_ / "user"};
    std::string model_bytes_;
    std::unique_ptr<RangeHttpServer> server_;
    ModelCatalogue catalogue_;
    DownloadSettings settings_;
};

TEST_F(SpeechModels, FreshInstallReportsProgressAndVerifies) {
    server_->set_pace(30'000, std::chrono::milliseconds(80));  // about 0.8 s, several polls
    auto result = install("test");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(installed()), model_bytes_);
    EXPECT_FALSE(fs::exists(partial()));
    // A single request without a Range header: with no partial file, the download starts at the
    // first byte.
    EXPECT_EQ(server_->requests(), (std::vector<std::string>{"GET /model.bin"}));

    auto events = progress();
    // With fewer than two events the order check in the loop would compare nothing.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().first, 0u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].second, kModelBytes);
        EXPECT_LE(events[i].first, kModelBytes);
        if (i > 0) {
            EXPECT_GE(events[i].first, events[i - 1].first);
        }
    }
    // Asks again through the separate check, which reads the file from disk and must accept what
    // the install left there.
    auto ready = installed_model(app_, "test", catalogue_);
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_EQ(*ready, installed());
}

TEST_F(SpeechModels, InstallingAgainReplacesADamagedModel) {
    // The same length as the real model, so its size looks right and only the digest shows the
    // damage.
    write_file(installed(), std::string(kModelBytes, 'x'));
    auto result = install("test");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(installed()), model_bytes_);
}

TEST_F(SpeechModels, ResumesAPartialFileLeftByAnEndedProcess) {
    server_->set_pace(50'000, std::chrono::milliseconds(60));
    write_file(partial(), model_bytes_.substr(0, 100'000));
    auto result = install("test");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(installed()), model_bytes_);
    EXPECT_FALSE(fs::exists(partial()));
    // The offset equals the length of the partial file. The equal content checked above shows that
    // the remaining 200,000 bytes were added after it and did not overwrite it.
    EXPECT_EQ(server_->requests(), (std::vector<std::string>{"GET /model.bin Range: bytes=100000-"}));
    auto events = progress();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().first, 100'000u);  // progress starts from the existing size
}

TEST_F(SpeechModels, ACompletePartialFromAnInterruptedRunIsInstalledNotDeleted) {
    // curl asks for the bytes after the end, the host answers 416 and curl fails; the file
    // is complete and verifies, so it is installed.
    write_file(partial(), model_bytes_);
    auto result = install("test");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(installed()), model_bytes_);
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_EQ(server_->requests(), (std::vector<std::string>{"GET /model.bin Range: bytes=300000-"}));
}

TEST_F(SpeechModels, FailedDownloadsLeaveNoPartialFile) {
    // The partial_before field is what an earlier run left behind; without a value the download
    // starts with no file.
    struct Case {
        const char* name;
        std::string id;
        RangeHttpServer::Mode mode;
        std::optional<std::string> partial_before;
        std::string_view text;
    };
    // The text tells which step failed. For the damaged and short copies curl succeeds and the
    // check afterwards rejects the file. In the other cases curl itself fails: a host that ignores
    // the range makes it refuse to resume, and a partial of full size asks for bytes past the end.
    // That last file is still checked, but as it does not match, the download error is reported.
    const Case cases[] = {
        {"wrong digest", "damaged", RangeHttpServer::Mode::Ranges, std::nullopt, kVerificationFailedText},
        {"one byte short", "short", RangeHttpServer::Mode::Ranges, std::nullopt, kVerificationFailedText},
        {"not on the host (404)", "absent", RangeHttpServer::Mode::Ranges, std::nullopt, kDownloadFailedText},
        {"connection refused", "refused", RangeHttpServer::Mode::Ranges, std::nullopt, kDownloadFailedText},
        {"host ignores the range", "test", RangeHttpServer::Mode::IgnoreRange, std::string(1000, 'p'),
         kDownloadFailedText},
        {"complete-size partial that does not verify", "test", RangeHttpServer::Mode::Ranges,
         std::string(kModelBytes, 'p'), kDownloadFailedText},
        {"host unavailable (503, retried)", "test", RangeHttpServer::Mode::Unavailable, std::nullopt,
         kDownloadFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dereferenced without a check because each id in the table is in the fixture's catalogue.
        const WhisperModel& model = *find_model(catalogue_, c.id);
        // The server is shared by all cases, so the mode is set anew for each one.
        server_->set_mode(c.mode);
        if (c.partial_before) write_file(partial(model.file_name), *c.partial_before);
        auto result = install(c.id);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.text);
        EXPECT_FALSE(fs::exists(partial(model.file_name)));
        EXPECT_FALSE(fs::exists(installed(model.file_name)));
    }
}

// Closing the application during a download stops curl, and so does the end of the page
// that asked for it (the window loads it again); what was downloaded stays for the next
// download to resume, as after a crash, instead of being deleted as a failed download.
TEST_F(SpeechModels, ADownloadStoppedOnPurposeKeepsItsPartialFileForTheNextDownload) {
    // How the ending stops the download's job.
    using Stop = void (*)(base::JobStop& job);
    struct Case {
        const char* name;
        Stop stop;
    };
    // The first stop ends all children of the process and leaves the job alone. The second marks
    // the job before the sweep, because the sweep looks for children whose job has been stopped.
    const Case cases[] = {
        {"at exit", [](base::JobStop&) { base::RunningChildren::of_this_process().stop_all(); }},
        {"when its page has gone",
         [](base::JobStop& job) {
             job.request();
             base::RunningChildren::of_this_process().stop_children_of_stopped_jobs();
         }},
    };
    // 300,000 bytes in pieces of 10,000 make thirty pauses of 100 ms. The 20,000 bytes awaited
    // below are there after about two of them, long before the end.
    server_->set_pace(10'000, std::chrono::milliseconds(100));  // about three seconds
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Stopping acts on the children of the whole process, so each case gets a process of its
        // own. The body returns an empty text for success, otherwise what went wrong.
        EXPECT_IN_OWN_PROCESS(([this, &each]() -> std::string {
            auto job = std::make_shared<base::JobStop>();
            // Ties this thread, which runs the install, to the job, so that the curl child belongs
            // to the job that the other thread stops.
            base::WorksFor works_for(job);
            std::thread closing([this, &each, job] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                const auto downloaded = [this] {
                    std::error_code missing;
                    const auto size = fs::file_size(partial(), missing);
                    // On an error file_size returns the largest possible number, which would end
                    // the wait at once; a file that is not there yet therefore counts as zero
                    // bytes.
                    return missing ? 0 : size;
                };
                // Waits until there is something worth keeping. The deadline ends the wait if the
                // download never gets that far.
                while (downloaded() < 20'000 && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                each.stop(*job);
            });
            auto result = install("test");
            // Joined before the first return, because destroying a thread that is still joinable
            // ends the process.
            closing.join();
            if (result) return "the download finished before it was stopped";
            // The caller sees the same text as for a failed download; the difference lies in the
            // partial file, checked next.
            if (result.error() != kDownloadFailedText) return "failed with: " + result.error();
            const std::string kept = read_file(partial());
            // What is kept must be an exact beginning of the model, otherwise a resumed download
            // could never match the digest.
            if (kept.size() < 20'000 || kept != model_bytes_.substr(0, kept.size())) {
                return "the partial file holds " + std::to_string(kept.size()) + " bytes that are not the model's";
            }
            if (fs::exists(installed())) return "an unverified model was installed";
            return "";
        }));
    }
}

TEST_F(SpeechModels, InstallationFailuresBeforeTheDownload) {
    // Differs from the known id "test" only in case.
    auto unknown = install("TEST");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), kUnknownModelText);

    // The model folder cannot be made where a file stands in its way.
    write_file(root_ / "user" / "data" / "com.velquist", "a file");
    auto no_folder = install("test");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "Not a directory (os error 20)");
    // Cleared away so that the next install gets past the folder and fails at starting curl.
    fs::remove(root_ / "user" / "data" / "com.velquist");

    DownloadSettings no_curl = settings_;
    no_curl.curl = root_ / "no-such-curl";
    auto not_started = install_whisper_model(app_, "test", catalogue_, no_curl);
    ASSERT_FALSE(not_started);
    // A curl that cannot be started has its own text with the system's reason, apart from the
    // general download error.
    EXPECT_EQ(not_started.error(), "Could not start the model download: No such file or directory (os error 2)");
    // None of the three failures above got as far as the server.
    EXPECT_TRUE(server_->requests().empty());

}

TEST_F(SpeechModels, ModelFolderIsForThisUserOnly) {
    ASSERT_TRUE(install("test"));
    // The mask drops the set-id and sticky bits, leaving the nine permission bits: all three for
    // the owner and none for group or others.
    EXPECT_EQ(fs::status(installed().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SpeechModels, StatusReportsToolsAndModelWithoutFailing) {
    struct Case {
        const char* name;
        std::optional<std::string> model_file;
        bool whisper_present;
        bool installed;
        std::string message;
    };
    std::string damaged = model_bytes_;
    // Changes one bit and keeps the length, so the status has to come from the digest.
    damaged[7] ^= 0x40;
    // A missing engine decides the message even when the model is there, while the installed flag
    // keeps describing the model alone. A file that is short or changed is reported just like no
    // file.
    const Case cases[] = {
        {"no model", std::nullopt, true, false,
         "Download Whisper test once; transcription then stays on this computer."},
        {"one byte short", model_bytes_.substr(1), true, false,
         "Download Whisper test once; transcription then stays on this computer."},
        {"one byte changed", damaged, true, false,
         "Download Whisper test once; transcription then stays on this computer."},
        {"installed", model_bytes_, true, true, "Whisper test is ready for offline transcription."},
        {"installed, speech tool missing", model_bytes_, false, true,
         "The bundled local transcription engine is missing. Reinstall Orvane."},
        {"nothing at all", std::nullopt, false, false,
         "The bundled local transcription engine is missing. Reinstall Orvane."},
    };
    fs::path whisper = root_ / "app" / "resources" / "whisper" / "whisper-cli";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, since a case without a model file must find none.
        // Removing a file that does not exist is no error here.
        fs::remove(installed());
        if (c.model_file) write_file(installed(), *c.model_file);
        fs::remove(whisper);
        if (c.whisper_present) write_file(whisper, "#!/bin/sh\n");

        auto status = transcription_status(app_, "test", catalogue_);
        ASSERT_TRUE(status) << status.error();
        // Compares the whole object, so an extra or missing field fails too. The path is null
        // unless the model passed its check.
        Json expected = {{"engineAvailable", c.whisper_present},
                         {"modelInstalled", c.installed},
                         {"modelPath", c.installed ? Json(installed().string()) : Json(nullptr)},
                         {"message", c.message}};
        EXPECT_EQ(to_json(*status), expected);

        // Looks at the model only: with the speech tool missing it still succeeds.
        auto ready = installed_model(app_, "test", catalogue_);
        EXPECT_EQ(ready.has_value(), c.installed);
        if (!c.installed) {
            EXPECT_EQ(ready.error(), kModelNotInstalledText);
        }
    }
}

TEST_F(SpeechModels, UnknownIdsAreRefusedByEveryOperation) {
    // The built-in entries with addresses on the loopback server, so the real ids are tested
    // without naming a public host.
    ModelCatalogue built_in = whisper_models(server_->base_address());
    for (const char* id : {"large-v3-TURBO", "", "tiny"}) {
        SCOPED_TRACE(id);
        auto status = transcription_status(app_, id, built_in);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), kUnknownModelText);
        auto ready = installed_model(app_, id, built_in);
        ASSERT_FALSE(ready);
        EXPECT_EQ(ready.error(), kUnknownModelText);
        auto removed = remove_whisper_model(app_, id, built_in);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), kUnknownModelText);
    }
    // A known id without a file is an ordinary status, unlike the refused ids above.
    auto status = transcription_status(app_, "large-v3", built_in);
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status->model_installed);
    EXPECT_FALSE(status->model_path);
    EXPECT_EQ(status->message, "Download Whisper large-v3 once; transcription then stays on this computer.");
}

TEST_F(SpeechModels, RemovalDeletesBothFilesAndToleratesMissingOnes) {
    write_file(installed(), model_bytes_);
    write_file(partial(), "partial");
    EXPECT_TRUE(remove_whisper_model(app_, "test", catalogue_));
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_TRUE(remove_whisper_model(app_, "test", catalogue_));  // never installed: no error

    // A failure stops at once: the partial file is not reached.
    fs::create_directories(installed() / "inside");
    // The model's path is now a directory with something in it, which cannot be deleted as a file.
    // This partial file shows how far the removal gets.
    write_file(partial(), "partial");
    auto blocked = remove_whisper_model(app_, "test", catalogue_);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Could not remove the transcriber model: Is a directory (os error 21)");
    EXPECT_TRUE(fs::exists(partial()));
}

}  // namespace
}  // namespace media
